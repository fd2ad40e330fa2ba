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

// Temporary files of ours: ".tl360-" twelve hex digits ".tmp" (AtomicFile) and ".tl360-tmp-" six
// letters or digits (the file-system service). Nothing else ever matches.
bool is_our_temporary_name(std::string_view name);

// Marks the open temporary file as held by a live writer (an exclusive lock on its open file
// description, gone when the writer closes it or dies). False when the file system refuses locks.
bool hold_temporary(int fd);

// Removes from `folder` the temporaries of ours that no live writer holds, left by a writer that
// was killed. A temporary still empty and only just made may be a writer's before it took its
// lock, so it is left until it is older. Links and folders are never touched; failures are ignored.
void remove_stale_temporaries(const std::filesystem::path& folder);

class AtomicFile {
public:
    // Removes stale temporaries of ours in the target's folder, then creates the temporary file,
    // held (hold_temporary) until it is committed or discarded, beside `target`, or beside the file it points to when it is a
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
