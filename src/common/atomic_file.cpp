#include "common/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "common/fd.hpp"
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

namespace {

bool all_of_class(std::string_view s, bool (*in_class)(char)) {
    for (char c : s)
        if (!in_class(c)) return false;
    return true;
}
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An unheld temporary younger than this and still empty may belong to a writer between its
// create and its lock.
constexpr std::chrono::seconds kFreshEmptyTemporary{10};

}  // namespace

bool is_our_temporary_name(std::string_view name) {
    constexpr std::string_view atomic_prefix = ".tl360-", atomic_suffix = ".tmp", service_prefix = ".tl360-tmp-";
    if (name.size() == service_prefix.size() + 6 && name.starts_with(service_prefix))
        return all_of_class(name.substr(service_prefix.size()), is_alnum);
    if (name.size() == atomic_prefix.size() + 12 + atomic_suffix.size() && name.starts_with(atomic_prefix) &&
        name.ends_with(atomic_suffix))
        return all_of_class(name.substr(atomic_prefix.size(), 12), is_hex_digit);
    return false;
}

bool hold_temporary(int fd) {
    // Blocking: a clean-up may hold the lock for the moment it takes to look at a new, empty
    // temporary; giving up then would leave this writer's file unheld for good.
    int rc;
    do rc = ::flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void remove_stale_temporaries(const std::filesystem::path& folder) {
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) return;
    const int listing_fd = ::dup(dir.get());
    if (listing_fd < 0) return;
    DIR* listing = ::fdopendir(listing_fd);
    if (!listing) {
        ::close(listing_fd);
        return;
    }
    const auto now = std::chrono::system_clock::now();
    while (dirent* e = ::readdir(listing)) {
        const std::string_view name = e->d_name;
        if (!is_our_temporary_name(name)) continue;
        Fd f(::openat(dir.get(), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (!f.ok() || ::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::flock(f.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a live writer holds it
        const auto changed = std::chrono::system_clock::time_point(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
        if (st.st_size == 0 && now - changed < kFreshEmptyTemporary) continue;
        // Only the very file that was found unheld: the name may have been reused since.
        struct stat again {};
        if (::fstatat(dir.get(), e->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 && again.st_dev == st.st_dev &&
            again.st_ino == st.st_ino)
            ::unlinkat(dir.get(), e->d_name, 0);
    }
    ::closedir(listing);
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
    remove_stale_temporaries(folder);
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
    (void)hold_temporary(f.fd_);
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
    // Renamed while still open, so the temporary stays held (and safe from another writer's clean-up)
    // until it has its final name.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        Error e = sys_error(errno);
        discard();
        return e;
    }
    done_ = true;
    // The data reached the disk with fsync; a close cannot lose it any more.
    ::close(fd_);
    fd_ = -1;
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
