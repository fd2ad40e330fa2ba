#include "common/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "common/os_error.hpp"

namespace trelluna {

namespace {

Error sys_error(int err) { return os_error(err); }

}  // namespace

std::string random_file_suffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char* digits = "0123456789abcdef";
    std::string s;
    uint64_t v = rng();
    for (int i = 0; i < 12; ++i, v >>= 4) s.push_back(digits[v & 0xF]);
    return s;
}

Result<AtomicFile> AtomicFile::create(const std::filesystem::path& path) {
    AtomicFile f;
    // Writing through a link updates the file it points to; renaming over the link itself would
    // leave that file as it was and turn the link into a copy.
    std::filesystem::path target = path;
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        std::error_code ec;
        std::filesystem::path resolved = std::filesystem::canonical(path, ec);
        if (!ec) target = resolved;
    }
    f.target_ = target;
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    mode_t mode = 0666;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return sys_error(EISDIR);
        mode = st.st_mode & 07777;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Short and fixed in length, so a target whose name is near the file system's limit
        // can still be written.
        f.temp_ = folder / (".tl360-" + random_file_suffix() + ".tmp");
        f.fd_ = ::open(f.temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (f.fd_ >= 0) break;
        if (errno != EEXIST) return sys_error(errno);
    }
    if (f.fd_ < 0) return sys_error(EEXIST);
    if (mode != 0666) (void)::fchmod(f.fd_, mode);
    return f;
}

AtomicFile::AtomicFile(AtomicFile&& o) noexcept
    : fd_(o.fd_), done_(o.done_), target_(std::move(o.target_)), temp_(std::move(o.temp_)) {
    o.fd_ = -1;
    o.done_ = true;
}

AtomicFile& AtomicFile::operator=(AtomicFile&& o) noexcept {
    if (this != &o) {
        discard();
        fd_ = o.fd_;
        done_ = o.done_;
        target_ = std::move(o.target_);
        temp_ = std::move(o.temp_);
        o.fd_ = -1;
        o.done_ = true;
    }
    return *this;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!done_) {
        ::unlink(temp_.c_str());
        done_ = true;
    }
}

Status AtomicFile::write(std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return sys_error(errno);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

Status AtomicFile::commit() {
    if (done_ || fd_ < 0) return Error("file already finished");
    if (::fsync(fd_) != 0) {
        Error e = sys_error(errno);
        discard();
        return e;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        Error e = sys_error(errno);
        discard();
        return e;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        Error e = sys_error(errno);
        discard();
        return e;
    }
    done_ = true;
    // Make the rename itself durable; a failure here cannot undo it, so it is not reported.
    const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view data) {
    auto f = AtomicFile::create(target);
    if (!f.ok()) return f.error();
    TRY_STATUS(f->write(data));
    return f->commit();
}

}  // namespace trelluna
