// Opening a path the page named, for reading, only when it is a regular file. A FIFO would block
// the open until a writer comes, a device or socket would feed a read without end: each is
// refused on the opened descriptor before any byte is read.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/fd.hpp"
#include "common/os_error.hpp"
#include "common/result.hpp"

namespace trelluna {

struct RegularFile {
    Fd fd;
    struct stat st {};
};

// Renders the system's error of a failed open, fstat or read, so each caller keeps its own texts.
using SystemErrorText = std::function<Error(int err)>;
inline Error plain_os_error(int err) { return os_error(err); }

// Opens `path` read-only (O_CLOEXEC and O_NOCTTY, plus `extra_flags`, e.g. O_NOFOLLOW) without
// waiting: the open is non-blocking, the type is checked with fstat on the descriptor, and only a
// regular file gets its blocking mode back. Errors: "<path> is not a regular file" for a FIFO,
// socket or device; `system_error(EISDIR)` for a folder; else `system_error(errno)`.
Result<RegularFile> open_regular_file(const std::filesystem::path& path, int extra_flags = 0,
                                      const SystemErrorText& system_error = plain_os_error);

// The whole content of the regular file at `path`, read through open_regular_file.
Result<std::string> read_regular_file(const std::filesystem::path& path, const SystemErrorText& system_error = plain_os_error);

// "<path> is not a regular file".
Error not_regular_file_error(const std::filesystem::path& path);

}  // namespace trelluna
