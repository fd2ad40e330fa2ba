#include "common/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/os_error.hpp"

namespace trelluna {

namespace {

Error errno_error() { return os_error(errno); }

}  // namespace

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string tmpl = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return errno_error();

    auto fail = [&](Error e) -> Status {
        if (fd >= 0) ::close(fd);
        ::unlink(tmpl.c_str());
        return e;
    };

    // mkstemp creates the file 0600: keep the mode of the file being replaced, else make it
    // an ordinary user file. (Reading the umask would mean changing it, process-wide.)
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) return fail(errno_error());

    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno_error());
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(errno_error());
    if (::close(fd) != 0) {
        fd = -1;
        return fail(errno_error());
    }
    fd = -1;
    if (::rename(tmpl.c_str(), target.c_str()) != 0) return fail(errno_error());

    // Make the rename itself durable; a failure here does not undo the write.
    if (int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

}  // namespace trelluna
