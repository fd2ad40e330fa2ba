// The asset cache folder: measuring it, cleaning it of files no asset claims, deleting single
// files, moving it to another folder, and emptying former cache folders.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/command.hpp"
#include "common/result.hpp"

namespace trelluna::asset_cache {

struct CacheSizeInfo {
    uint64_t file_count = 0;
    uint64_t total_bytes = 0;
};

struct CleanupResult {
    uint64_t deleted_count = 0;
    uint64_t bytes_freed = 0;
    uint64_t remaining_count = 0;
    uint64_t remaining_bytes = 0;
    uint64_t skipped_recent = 0;
};

// Files written this recently are never cleaned up, claimed or not.
inline constexpr int64_t kRecentSeconds = 60;

Result<CacheSizeInfo> measure_asset_cache(const std::filesystem::path& cache_dir);
Result<CleanupResult> cleanup_cached_assets(const std::filesystem::path& cache_dir,
                                            const std::vector<std::string>& active_ids);
// true when a file was deleted, false when nothing was there.
Result<bool> delete_cached_asset(const std::filesystem::path& cache_dir, const std::string& file_path);

struct MigratedFile {
    std::string file_name;
    std::string old_path;
    std::string new_path;
};

struct MigrateResult {
    bool cancelled = false;
    std::vector<MigratedFile> copied;
    uint64_t skipped_existing = 0;
    std::vector<std::string> failed;
    uint64_t total_bytes = 0;
};

// Whether two cache folders are one: equal under paths_equal, or their asset folders are one
// folder (also through a link).
bool same_cache_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Copies the cached files of `<old_dir>/assets` into `<new_dir>/assets` with
// `cache_migrate_progress` events. Stops before the next file once `cancel` is set, removing
// what it wrote and restoring any file it had replaced.
Result<MigrateResult> migrate_asset_files(EventSink& events, const std::filesystem::path& old_dir,
                                          const std::filesystem::path& new_dir, std::atomic<bool>& cancel);

struct DeleteFilesResult {
    uint64_t deleted_count = 0;
    uint64_t bytes_freed = 0;
    std::vector<std::string> failed;
};

Result<DeleteFilesResult> delete_migrated_files(const std::string& old_dir, const std::vector<std::string>& names);
Result<DeleteFilesResult> delete_stale_cache_dir(const std::string& dir);

Json to_json(const CacheSizeInfo& r);
Json to_json(const CleanupResult& r);
Json to_json(const MigrateResult& r);
Json to_json(const DeleteFilesResult& r);

}  // namespace trelluna::asset_cache
