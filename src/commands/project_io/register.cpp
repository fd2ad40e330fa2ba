/*
 * Registers the two blocking project commands, save_project and load_project, with the command
 * registry. Each handler decodes its JSON arguments first, returns the rejection on bad input,
 * then calls the archive writer or reader and turns its Status or Result into an Outcome.
 */
#include "commands/project_io/register.hpp"

#include "commands/app_settings/cache_dir.hpp"
#include "commands/project_io/project_archive.hpp"
#include "common/args.hpp"

namespace trelluna {

namespace {

using namespace project_io;

Outcome save_project(const Json& call_args, CommandContext& ctx) {
    // The arguments live under the "args" key. Both asset lists default to empty when absent. The
    // first problem wins, and later reads return empty values, so ok() is checked once after every
    // field has been read.
    ArgRecord r(call_args, "save_project", "args", "SaveProjectArgs");
    SaveProjectArgs a;
    a.path = r.text("path");
    a.project_json = r.text("projectJson");
    for (ArgRecord& e : r.record_list("assets", "ProjectAsset", true)) {
        ProjectAsset item;
        item.id = e.text("id");
        item.file_name = e.text("fileName");
        item.data_base64 = e.text("dataBase64");
        a.assets.push_back(std::move(item));
    }
    for (ArgRecord& e : r.record_list("assetSources", "AssetSource", true)) {
        AssetSource item;
        item.id = e.text("id");
        item.file_name = e.text("fileName");
        item.source_path = e.text("sourcePath");
        a.asset_sources.push_back(std::move(item));
    }
    a.thumbnail_base64 = r.optional_text("thumbnailBase64");
    if (!r.ok()) return r.rejection();
    Status st = write_project_archive(ctx.events, a);
    if (!st.ok()) return Outcome(st.error());
    // Success carries a JSON null and no payload.
    return Outcome(Json(nullptr));
}

Outcome load_project(const Json& call_args, CommandContext& ctx) {
    Outcome rejected;
    // The path is a top-level string, not a field of a record.
    auto path = top_level_text(call_args, "load_project", "path", rejected);
    if (!path) return rejected;
    // The cache folder is resolved before the archive is opened, and a failure here ends the
    // command before anything is read.
    auto cache = effective_cache_dir();
    if (!cache.ok()) return Outcome(cache.error());
    auto loaded = read_project_archive(ctx.events, *path, *cache);
    if (!loaded.ok()) return Outcome(loaded.error());
    return Outcome(to_json(*loaded));
}

}  // namespace

void register_project_io_commands(CommandRegistry& registry) {
    registry.add("save_project", CommandKind::Blocking, save_project);
    registry.add("load_project", CommandKind::Blocking, load_project);
}

}  // namespace trelluna
