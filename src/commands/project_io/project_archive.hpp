// Writing and reading `.trelluna` project archives.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/command.hpp"
#include "common/result.hpp"

namespace trelluna::project_io {

struct ProjectAsset {
    std::string id;
    std::string file_name;
    std::string data_base64;
};

struct AssetSource {
    std::string id;
    std::string file_name;
    std::string source_path;
};

struct SaveProjectArgs {
    std::string path;
    std::string project_json;
    std::vector<ProjectAsset> assets;
    std::vector<AssetSource> asset_sources;
    std::optional<std::string> thumbnail_base64;
};

inline constexpr size_t kThumbnailBase64Limit = 1'000'000;
inline constexpr uint64_t kProjectJsonLimit = 256ull << 20;

// Writes the archive beside `path` and renames it into place only once it is complete: any
// failure leaves an earlier file at `path` untouched. Emits `save-progress`.
Status write_project_archive(EventSink& events, const SaveProjectArgs& args);

struct LoadedAsset {
    std::string id;
    std::string file_name;
    std::string mime;
    std::string source_path;
    uint64_t file_size = 0;
};

struct LoadProjectResult {
    std::string project_json;
    std::vector<LoadedAsset> assets;
};

Json to_json(const LoadProjectResult& r);

struct LoadOptions {
    size_t max_workers = 8;
    // Free bytes of the cache folder; the file system's own figure when unset (tests inject it).
    std::optional<uint64_t> free_space;
};

// Reads `project.json` and extracts every asset entry into `<cache_dir>/assets` on a pool of at
// most `max_workers` threads sharing one parsed directory. Every file is written under a temporary
// name and renamed into place only when all entries passed their size and CRC checks, so a broken
// archive leaves the cache as it was. What can be judged from the directory (a compression bomb, a
// name too long for the file system, too little free space) is refused before anything is written.
// Emits `load-progress`.
Result<LoadProjectResult> read_project_archive(EventSink& events, const std::filesystem::path& archive,
                                               const std::filesystem::path& cache_dir,
                                               const LoadOptions& options = {});

void emit_progress_done(EventSink& events, const std::string& event, uint64_t n);

}  // namespace trelluna::project_io
