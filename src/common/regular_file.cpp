/*
 * Opens a path read-only and accepts it only when it is a regular file, reporting any other kind
 * by name. read_regular_file builds on this to read the whole file into a string.
 */
#include "common/regular_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/utf8.hpp"

namespace trelluna {

Error not_regular_file_error(const std::filesystem::path& path) {
    return Error(path_text(path) + " is not a regular file");
}

Result<RegularFile> open_regular_file(const std::filesystem::path& path, int extra_flags,
                                      const SystemErrorText& system_error) {
    RegularFile file;
    // O_NONBLOCK keeps the open itself from waiting, as it would for a FIFO with no writer. The
    // flag is cleared once the file is known to be regular.
    file.fd = Fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extra_flags));
    if (!file.fd.ok()) {
        const int err = errno;
        // A socket cannot be opened at all (ENXIO); name it for what it is all the same.
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return not_regular_file_error(path);
        return system_error(err);
    }
    if (::fstat(file.fd.get(), &file.st) != 0) return system_error(errno);
    // A directory can be opened read-only, so it is caught here and reported as EISDIR through the
    // caller's error text.
    if (S_ISDIR(file.st.st_mode)) return system_error(EISDIR);
    if (!S_ISREG(file.st.st_mode)) return not_regular_file_error(path);
    const int flags = ::fcntl(file.fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return system_error(errno);
    return file;
}

Result<std::string> read_regular_file(const std::filesystem::path& path, const SystemErrorText& system_error) {
    auto file = open_regular_file(path, 0, system_error);
    if (!file) return std::move(file).error();
    std::string data;
    // The size only sets the first allocation. Reading continues until end of file, with
    // interrupted reads retried, so a file that changes size meanwhile is read as it stands.
    if (file->st.st_size > 0) data.reserve(static_cast<size_t>(file->st.st_size));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file->fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return system_error(errno);
        if (n == 0) return data;
        data.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace trelluna
