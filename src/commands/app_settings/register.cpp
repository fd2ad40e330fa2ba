// The cache-folder settings commands: read, change and check the asset cache folder, and keep
// the list of former folders.
#include "commands/app_settings/register.hpp"

#include "commands/app_settings/cache_dir.hpp"
#include "commands/app_settings/settings_file.hpp"
#include "common/args.hpp"
#include "common/utf8.hpp"
#include "platform/fs_scope.hpp"

namespace trelluna {

namespace fs = std::filesystem;

namespace {

// customDir is the stored text, null when unset and returned as stored even when empty.
// effectiveDir comes from effective_cache_dir, so it differs from customDir when the custom folder
// failed its checks.
Result<Json> cache_dir_settings() {
    auto def = default_cache_dir();
    if (!def) return std::move(def).error();
    auto effective = effective_cache_dir();
    if (!effective) return std::move(effective).error();
    const AppSettings s = load_app_settings();
    Json out = Json::object();
    out["customDir"] = s.asset_cache_dir ? Json(*s.asset_cache_dir) : Json(nullptr);
    out["effectiveDir"] = path_text(*effective);
    out["defaultDir"] = path_text(*def);
    return out;
}

Outcome get_cache_dir_settings(const Json&, CommandContext&) { return cache_dir_settings(); }

}  // namespace

// The new folder is refused, then created and probed, then scoped, all before the settings are
// read. A failing folder therefore leaves settings.json as it was.
Outcome set_cache_dir_with_read_back(const Json& args,
                                     const std::function<Result<Json>()>& read_back) {
    ArgRecord rec(args, "set_cache_dir", "args", "SetCacheDirArgs");
    // When dir is absent, the custom setting is cleared below and the default folder is used
    // again.
    const std::optional<std::string> dir = rec.optional_text("dir");
    if (!rec.ok()) return rec.rejection();

    if (dir) {
        if (auto refused = cache_target_refusal(*dir)) return Outcome::failure(*refused);
        if (Status check = check_dir_writable(*dir); !check.ok())
            return Outcome::failure("validation_failed:" + check.error().full_chain());
        allow_fs_scope_recursive(*dir);
    }

    AppSettings s = load_app_settings();
    const std::optional<std::string> former = s.asset_cache_dir;
    s.asset_cache_dir = dir;
    // The former folder becomes stale only when it names a different folder. Choosing the same
    // folder under another spelling or through a link adds nothing, and an empty former text is
    // never recorded.
    if (former && !former->empty() && (!dir || !paths_equal(*former, *dir)))
        record_stale_cache_dir(s, *former);
    // When the save fails, the folder has already been created and scoped, but the memo is not
    // reset, so the old answer stays in use.
    if (Status saved = save_app_settings(s); !saved.ok()) return Outcome(saved.error());

    // Reset after the save so the read-back resolves from the saved file rather than the memo.
    reset_effective_cache_dir();
    // The change is saved, but what is in use is known only from the read-back: when that fails,
    // the page is told so rather than shown a folder that was never checked.
    return read_back();
}

namespace {

Outcome set_cache_dir(const Json& args, CommandContext&) {
    return set_cache_dir_with_read_back(args, cache_dir_settings);
}

// Runs the same checks as set_cache_dir, but a probe failure returns the error itself, not a
// validation_failed text. Nothing is saved, though the probe still creates the folder.
Outcome validate_cache_dir(const Json& args, CommandContext&) {
    Outcome rejected;
    auto dir = top_level_text(args, "validate_cache_dir", "dir", rejected);
    if (!dir) return rejected;
    if (auto refused = cache_target_refusal(*dir)) return Outcome::failure(*refused);
    if (Status check = check_dir_writable(*dir); !check.ok()) return Outcome(check.error());
    return Json(nullptr);
}

Outcome list_stale_cache_dirs(const Json&, CommandContext&) {
    Json out = Json::array();
    for (const auto& d : load_app_settings().stale_cache_dirs) out.push_back(d);
    return out;
}

Outcome forget_stale_cache_dir(const Json& args, CommandContext&) {
    ArgRecord rec(args, "forget_stale_cache_dir", "args", "ForgetStaleCacheDirArgs");
    const std::string dir = rec.text("dir");
    if (!rec.ok()) return rec.rejection();

    AppSettings s = load_app_settings();
    const size_t before = s.stale_cache_dirs.size();
    // Removes every entry naming the same folder, not only exact text matches.
    std::erase_if(s.stale_cache_dirs, [&](const std::string& e) { return paths_equal(e, dir); });
    // The file is rewritten only when something was removed; an unknown dir succeeds without
    // writing.
    if (s.stale_cache_dirs.size() != before) {
        if (Status saved = save_app_settings(s); !saved.ok()) return Outcome(saved.error());
    }
    return Json(nullptr);
}

}  // namespace

void register_app_settings_commands(CommandRegistry& registry) {
    registry.add("get_cache_dir_settings", CommandKind::Async, get_cache_dir_settings);
    registry.add("set_cache_dir", CommandKind::Async, set_cache_dir);
    registry.add("validate_cache_dir", CommandKind::Async, validate_cache_dir);
    registry.add("list_stale_cache_dirs", CommandKind::Async, list_stale_cache_dirs);
    registry.add("forget_stale_cache_dir", CommandKind::Async, forget_stale_cache_dir);
}

}  // namespace trelluna
