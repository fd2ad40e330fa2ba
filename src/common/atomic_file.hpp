// Replacing a file without ever leaving it half-written: the new content goes to a temporary file
// beside the target (same folder, so the rename stays on one file system), is flushed to disk, and
// only then renamed over the target. Until `commit` succeeds the target is untouched; a discarded
// or destroyed AtomicFile removes its temporary file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace trelluna {

// Twelve random hex digits, for temporary names that must not collide with a neighbour's.
std::string random_file_suffix();

class AtomicFile {
public:
    // Creates the temporary file beside `target`, or beside the file it points to when it is a
    // link (the link stays). Fails with the system's error (e.g. when the folder is missing or not
    // writable). A target that exists keeps its permission bits.
    static Result<AtomicFile> create(const std::filesystem::path& target);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    int fd() const { return fd_; }
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temp_path() const { return temp_; }

    Status write(std::string_view data);
    // fsync, close, rename over the target, fsync the folder. On failure the temporary file is
    // removed and the target is left as it was.
    Status commit();
    // Closes and removes the temporary file; the target stays as it was.
    void discard();

private:
    AtomicFile() = default;
    int fd_ = -1;
    bool done_ = false;
    std::filesystem::path target_;
    std::filesystem::path temp_;
};

// Writes `bytes` to `target` through an AtomicFile. On failure the target is untouched and the
// temporary file is removed; the error's message is the system's text of the step that failed.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

}  // namespace trelluna
