/*
 * Connects the asset-cache operations to the command registry and turns their results into JSON.
 * Each handler reads its named arguments through ArgRecord and returns the record's rejection when
 * an argument is not accepted. Where needed it resolves the cache folder, then calls the operation
 * and passes its Result to settle, which maps an error to a failed Outcome and a value to its
 * to_json form. migrate_cache_dir also checks the target folder and clears the shared cancel flag
 * before the long copy starts.
 */
#include "commands/asset_cache/register.hpp"

#include "commands/app_settings/cache_dir.hpp"
#include "commands/asset_cache/asset_cache.hpp"
#include "common/args.hpp"
#include "common/cancel_flags.hpp"

namespace trelluna {

namespace asset_cache {

// The camelCase keys are the field names the caller receives.
Json to_json(const CacheSizeInfo& r) { return Json{{"fileCount", r.file_count}, {"totalBytes", r.total_bytes}}; }

Json to_json(const CleanupResult& r) {
    return Json{{"deletedCount", r.deleted_count},
                {"bytesFreed", r.bytes_freed},
                {"remainingCount", r.remaining_count},
                {"remainingBytes", r.remaining_bytes},
                {"skippedRecent", r.skipped_recent}};
}

// Each copied file becomes an object holding its name and both full paths; failed stays a list of
// "name: message" texts.
Json to_json(const MigrateResult& r) {
    Json copied = Json::array();
    for (const MigratedFile& f : r.copied)
        copied.push_back(Json{{"fileName", f.file_name}, {"oldPath", f.old_path}, {"newPath", f.new_path}});
    return Json{{"cancelled", r.cancelled},
                {"copied", std::move(copied)},
                {"skippedExisting", r.skipped_existing},
                {"failed", r.failed},
                {"totalBytes", r.total_bytes}};
}

// Shared by delete_migrated_files and delete_stale_cache_dir, which both return a
// DeleteFilesResult.
Json to_json(const DeleteFilesResult& r) {
    return Json{{"deletedCount", r.deleted_count}, {"bytesFreed", r.bytes_freed}, {"failed", r.failed}};
}

}  // namespace asset_cache

namespace {

using namespace asset_cache;

template <typename T>
Outcome settle(Result<T> r) {
    if (!r.ok()) return Outcome(r.error());
    return Outcome(Json(to_json(*r)));
}

Outcome get_asset_cache_size(const Json&, CommandContext&) {
    // Commands that act on the current cache resolve it with effective_cache_dir, and a failure to
    // resolve it is returned unchanged.
    auto cache = effective_cache_dir();
    if (!cache.ok()) return Outcome(cache.error());
    return settle(measure_asset_cache(*cache));
}

Outcome cleanup_asset_cache(const Json& call_args, CommandContext&) {
    ArgRecord r(call_args, "cleanup_asset_cache", "args", "CleanupArgs");
    auto ids = r.text_list("activeIds");
    if (!r.ok()) return r.rejection();
    auto cache = effective_cache_dir();
    if (!cache.ok()) return Outcome(cache.error());
    // activeIds goes unchanged to cleanup_cached_assets, where a file whose name starts with one
    // of these ids followed by an underscore is kept.
    return settle(cleanup_cached_assets(*cache, ids));
}

Outcome delete_asset_file(const Json& call_args, CommandContext&) {
    ArgRecord r(call_args, "delete_asset_file", "args", "DeleteAssetArgs");
    auto path = r.text("filePath");
    if (!r.ok()) return r.rejection();
    auto cache = effective_cache_dir();
    if (!cache.ok()) return Outcome(cache.error());
    auto deleted = delete_cached_asset(*cache, path);
    if (!deleted.ok()) return Outcome(deleted.error());
    // The boolean from delete_cached_asset is sent as a bare JSON value, false meaning nothing was
    // deleted without an error.
    return Outcome(Json(*deleted));
}

Outcome migrate_cache_dir(const Json& call_args, CommandContext& ctx) {
    ArgRecord r(call_args, "migrate_cache_dir", "args", "MigrateCacheDirArgs");
    auto old_dir = r.text("oldDir");
    auto new_dir = r.text("newDir");
    if (!r.ok()) return r.rejection();
    // The target passes the rule every new cache folder passes, before anything is created; the
    // folder in use is no target either.
    if (auto refused = cache_target_refusal(new_dir)) return Outcome::failure(*refused);
    // Checked here as well as inside migrate_asset_files, so that moving onto the folder in use is
    // reported as a failure instead of an empty result.
    if (same_cache_folder(old_dir, new_dir))
        return Outcome::failure("validation_failed:not allowed as a cache folder: " + new_dir +
                                " (the folder in use)");
    // A cancel counts for the run under way only: one left over from an earlier run (pressed
    // just as it ended) must not stop this one before its first file.
    auto& cancel = migration_cancel_flag();
    cancel.store(false);
    auto result = migrate_asset_files(ctx.events, old_dir, new_dir, cancel);
    return settle(std::move(result));
}

Outcome delete_migrated_files_cmd(const Json& call_args, CommandContext&) {
    ArgRecord r(call_args, "delete_migrated_files", "args", "DeleteMigratedArgs");
    auto old_dir = r.text("oldDir");
    auto names = r.text_list("fileNames");
    if (!r.ok()) return r.rejection();
    // The folder comes from the caller, not from effective_cache_dir; the guard inside the
    // operation refuses the folder in use and any folder not recorded as stale.
    return settle(delete_migrated_files(old_dir, names));
}

Outcome delete_stale_cache_dir_cmd(const Json& call_args, CommandContext&) {
    ArgRecord r(call_args, "delete_stale_cache_dir", "args", "DeleteStaleCacheDirArgs");
    auto dir = r.text("dir");
    if (!r.ok()) return r.rejection();
    return settle(delete_stale_cache_dir(dir));
}

}  // namespace

// Every command is registered as Async under the name callers use.
void register_asset_cache_commands(CommandRegistry& registry) {
    registry.add("get_asset_cache_size", CommandKind::Async, get_asset_cache_size);
    registry.add("cleanup_asset_cache", CommandKind::Async, cleanup_asset_cache);
    registry.add("delete_asset_file", CommandKind::Async, delete_asset_file);
    registry.add("migrate_cache_dir", CommandKind::Async, migrate_cache_dir);
    registry.add("delete_migrated_files", CommandKind::Async, delete_migrated_files_cmd);
    registry.add("delete_stale_cache_dir", CommandKind::Async, delete_stale_cache_dir_cmd);
}

}  // namespace trelluna
