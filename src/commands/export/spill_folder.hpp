// Where the asset pass puts each output as soon as it is encoded, so an export holds no more than
// the pictures its workers have in hand, whatever the number of images. Removed with everything
// in it when the export ends, however it ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "common/result.hpp"

namespace trelluna {

class SpillFolder {
public:
    // A new folder ".tl360-export-" twelve hex digits in `parent` (beside the export's target, so
    // a folder export moves its files instead of copying them), else in the system's temporary
    // folder when `parent` refuses it.
    static Result<std::unique_ptr<SpillFolder>> create(const std::filesystem::path& parent);
    ~SpillFolder();
    SpillFolder(const SpillFolder&) = delete;
    SpillFolder& operator=(const SpillFolder&) = delete;

    // Writes `bytes` to a new file of the folder; safe from several threads at once.
    Result<std::filesystem::path> put(std::string_view bytes);
    const std::filesystem::path& path() const { return path_; }

private:
    explicit SpillFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
    std::atomic<uint64_t> next_{0};
};

}  // namespace trelluna
