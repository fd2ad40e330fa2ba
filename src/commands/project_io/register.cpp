#include "commands/project_io/register.hpp"

#include "commands/app_settings/cache_dir.hpp"
#include "commands/project_io/decode_args.hpp"
#include "commands/project_io/project_archive.hpp"

namespace trelluna {

namespace {

using namespace project_io;

Outcome save_project(const Json& call_args, CommandContext& ctx) {
    const Json* raw = nullptr;
    if (auto rejected = args::member(call_args, "args", "save_project", raw)) return *rejected;
    SaveProjectArgs a;
    args::Record r(*raw, "struct SaveProjectArgs");
    r.text("path", a.path) && r.text("projectJson", a.project_json) &&
        r.records("assets", a.assets, "struct ProjectAsset",
                  [](args::Record& e, ProjectAsset& out) {
                      return e.text("id", out.id) && e.text("fileName", out.file_name) &&
                             e.text("dataBase64", out.data_base64);
                  }) &&
        r.records("assetSources", a.asset_sources, "struct AssetSource",
                  [](args::Record& e, AssetSource& out) {
                      return e.text("id", out.id) && e.text("fileName", out.file_name) &&
                             e.text("sourcePath", out.source_path);
                  }) &&
        r.optional_text("thumbnailBase64", a.thumbnail_base64);
    if (!r.ok()) return args::rejection("save_project", "args", r.fault());
    Status st = write_project_archive(ctx.events, a);
    if (!st.ok()) return Outcome(st.error());
    return Outcome(Json(nullptr));
}

Outcome load_project(const Json& call_args, CommandContext& ctx) {
    const Json* raw = nullptr;
    if (auto rejected = args::member(call_args, "path", "load_project", raw)) return *rejected;
    if (!raw->is_string()) return args::rejection("load_project", "path", args::invalid_type(*raw, "a string"));
    auto cache = effective_cache_dir();
    if (!cache.ok()) return Outcome(cache.error());
    auto loaded = read_project_archive(ctx.events, raw->get<std::string>(), *cache);
    if (!loaded.ok()) return Outcome(loaded.error());
    return Outcome(to_json(*loaded));
}

}  // namespace

void register_project_io_commands(CommandRegistry& registry) {
    registry.add("save_project", CommandKind::Blocking, save_project);
    registry.add("load_project", CommandKind::Blocking, load_project);
}

}  // namespace trelluna
