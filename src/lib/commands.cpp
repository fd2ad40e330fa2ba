/*
 * Registers every command the page can call: a few small ones defined here, then each feature
 * area's own set. path_exists reads a top-level "path" text and reports whether stat succeeds. The
 * cancel commands only raise or lower process-wide flags and answer null. Dispatcher::add assigns
 * by name, so a later registration of the same name replaces an earlier one.
 */
#include "lib/commands.hpp"

#include <sys/stat.h>

#include "commands/app_settings/register.hpp"
#include "commands/project_io/register.hpp"
#include "commands/export/export_tour.hpp"
#include "commands/preview_server/preview_server.hpp"
#include "common/args.hpp"
#include "common/cancel_flags.hpp"
#include "lib/fonts.hpp"
#include "commands/convert_office/register.hpp"
#include "commands/image_ops/register.hpp"
#include "commands/mosaic_bake/register.hpp"

namespace trelluna {

namespace {

Outcome path_exists(const Json& args, CommandContext&) {
    Outcome rejected;
    // On a missing or non-text "path", top_level_text fills `rejected` with the decoding message
    // and yields nothing, and that rejection is returned as is.
    auto path = top_level_text(args, "path_exists", "path", rejected);
    if (!path) return rejected;
    // Whether the metadata can be read, following links: a dangling link or no access is false.
    struct stat st {};
    // An empty path answers false without a system call.
    return Json(!path->empty() && ::stat(path->c_str(), &st) == 0);
}

Outcome list_system_fonts(const Json&, CommandContext&) {
    Json out = Json::array();
    for (auto& f : list_system_font_families()) out.push_back(std::move(f));
    return out;
}

Outcome cancel_export(const Json&, CommandContext&) {
    export_cancel_flag().store(true);
    return Json(nullptr);
}

Outcome cancel_export_reset(const Json&, CommandContext&) {
    export_cancel_flag().store(false);
    return Json(nullptr);
}

Outcome cancel_cache_migration(const Json&, CommandContext&) {
    migration_cancel_flag().store(true);
    return Json(nullptr);
}

}  // namespace

// Names are case-sensitive keys. Sync commands answer inside dispatch; Async ones answer on a
// runtime thread.
void register_commands(Dispatcher& d) {
    d.add("path_exists", CommandKind::Sync, path_exists);
    d.add("list_system_fonts", CommandKind::Sync, list_system_fonts);
    d.add("cancel_export", CommandKind::Async, cancel_export);
    d.add("cancel_export_reset", CommandKind::Async, cancel_export_reset);
    d.add("cancel_cache_migration", CommandKind::Async, cancel_cache_migration);
    register_app_settings_commands(d);
    register_project_io_commands(d);
    register_preview_server_commands(d);
    register_export_commands(d);
    register_image_ops_commands(d);
    register_mosaic_bake_commands(d);
    register_convert_office_commands(d);
}

}  // namespace trelluna
