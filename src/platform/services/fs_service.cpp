/*
 * Carries out the file-system commands on the path given in the arguments and returns a JSON
 * result, or a plain rejection carrying an OS error text. fs_command chooses the work by command
 * name. Writes go through write_command, which reads the append and create options and then either
 * appends in place or replaces the file through write_file_atomically's temporary-file-and-rename
 * steps. Contents of read_file and write_file travel as Base64, and those of the text variants as
 * plain strings.
 */
#include "platform/services/fs_service.hpp"

#include "common/base64.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/atomic_file.hpp"
#include "common/regular_file.hpp"
#include "platform/services/minisign.hpp"

namespace trelluna {

namespace fs = std::filesystem;

namespace {

// The message reads like "failed to write file /p/x: No such file or directory", with the text
// taken from strerror of the given code.
Error os_error(const std::string& what, const fs::path& p, int err) {
    return Error("failed to " + what + " " + p.string() + ": " + std::strerror(err));
}

// Unlike fs_option_flag, tells an absent or non-boolean option apart from false, so the caller can
// pick its own default.
std::optional<bool> opt_flag(const Json& args, const char* key) {
    auto o = args.find("options");
    if (o == args.end() || !o->is_object()) return std::nullopt;
    auto v = o->find(key);
    if (v == o->end() || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

Result<std::string> read_whole(const fs::path& p) {
    return read_regular_file(p, [&](int err) { return os_error("read file", p, err); });
}

// Append mode sends each write to the current end of the file. Without create, a missing file
// fails with the OS error; a new file gets 0666 less the umask.
Status append_file(const fs::path& p, std::string_view data, bool create) {
    int fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0) return os_error("write file", p, errno);
    size_t done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than asked, so the loop carries on from where it stopped, and
        // an interrupted call is retried.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return os_error("write file", p, e);
        }
        done += static_cast<size_t>(n);
    }
    // A failing close is reported too, since a deferred write error can show up there.
    if (::close(fd) != 0) return os_error("write file", p, errno);
    return {};
}

Outcome write_command(const fs::path& p, const Json& args, std::string_view data) {
    bool append = fs_option_flag(args, "append");
    // create counts as true when the option is absent or not a boolean; append counts as false.
    bool create = opt_flag(args, "create").value_or(true);
    std::error_code ec;
    // With create false, a missing target is rejected up front with the text for ENOENT. Otherwise
    // the atomic replace would create it.
    if (!create && !fs::exists(p, ec)) return Outcome::plain_rejection(os_error("write file", p, ENOENT).message());
    Status st = append ? append_file(p, data, create) : write_file_atomically(p, data);
    if (!st) return Outcome::plain_rejection(st.error().message());
    return Json(nullptr);
}

// For example, tv_sec 2 and tv_nsec 500000000 give 2500.0 milliseconds.
double millis(const timespec& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_nsec / 1e6; }

}  // namespace

bool fs_option_flag(const Json& args, const char* key) {
    auto o = args.find("options");
    if (o == args.end() || !o->is_object()) return false;
    auto v = o->find(key);
    return v != o->end() && v->is_boolean() && v->get<bool>();
}

Status write_file_atomically(const fs::path& path, std::string_view data) {
    fs::path dir = path.parent_path();
    // A short temporary name, so a target whose name is near the file system's limit still works.
    remove_stale_temporaries(dir);
    std::string tmpl = (dir / ".tl360-tmp-XXXXXX").string();
    // mkstemp fills the six X's with a unique suffix and creates the file readable and writable by
    // the owner only, which is why the mode is set explicitly below.
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return os_error("write file", path, errno);
    (void)hold_temporary(fd);
    // Every failure after the temporary file exists closes and removes it, leaving the target
    // untouched.
    auto fail = [&](int err) -> Status {
        ::close(fd);
        ::unlink(tmpl.c_str());
        return os_error("write file", path, err);
    };
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        done += static_cast<size_t>(n);
    }
    // Keep the mode of the file being replaced; a new file gets the usual 0666 less the umask.
    struct stat st {};
    mode_t mode;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set to 0 and restored at once. A
        // umask of 022 gives mode 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // fsync comes before the rename, so the target's name never points at contents that are not
    // yet on disk.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return fail(errno);
    // Renamed while still open and held, so no other writer's clean-up takes it for stale.
    if (::rename(tmpl.c_str(), path.c_str()) != 0) return fail(errno);
    ::close(fd);  // after fsync a close cannot lose the data
    return {};
}

Outcome fs_command(const std::string& command, const Json& args) {
    fs::path p = args.at("path").get<std::string>();
    std::error_code ec;
    // Reports false both for a missing path and when the check itself fails.
    if (command == "exists") return Json(fs::exists(p, ec));
    if (command == "mkdir") {
        if (fs_option_flag(args, "recursive")) {
            // create_directories makes every missing parent and is no error when the folder
            // already exists. Plain mkdir fails on an existing folder and on a missing parent.
            fs::create_directories(p, ec);
            if (ec) return Outcome::plain_rejection(os_error("create folder", p, ec.value()).message());
        } else if (::mkdir(p.c_str(), 0777) != 0) {
            return Outcome::plain_rejection(os_error("create folder", p, errno).message());
        }
        return Json(nullptr);
    }
    if (command == "read_dir") {
        Json entries = Json::array();
        std::vector<fs::directory_entry> list;
        // Entries are gathered first so the listing can be sorted by path, giving the same order
        // on every call. An error while iterating rejects the whole listing.
        for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) list.push_back(*it);
        if (ec) return Outcome::plain_rejection(os_error("read folder", p, ec.value()).message());
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
        for (const auto& e : list) {
            std::error_code e1;
            // Each type check reuses e1, and a failed check reads as false instead of rejecting
            // the listing.
            bool link = e.is_symlink(e1);
            entries.push_back({{"name", e.path().filename().string()},
                               {"isDirectory", e.is_directory(e1)},
                               {"isFile", e.is_regular_file(e1)},
                               {"isSymlink", link}});
        }
        return entries;
    }
    if (command == "read_file" || command == "read_text_file") {
        auto data = read_whole(p);
        if (!data) return Outcome::plain_rejection(data.error().message());
        // read_file hands back Base64 text; read_text_file returns the bytes unchanged as a
        // string.
        return Json(command == "read_file" ? base64_encode(*data) : std::move(*data));
    }
    if (command == "write_file") {
        auto it = args.find("data");
        if (it == args.end() || !it->is_string())
            return Outcome::plain_rejection(invalid_args_text(command, "data", "expected Base64 text"));
        auto data = base64_decode_to_string(it->get_ref<const std::string&>());
        if (!data) return Outcome::plain_rejection(invalid_args_text(command, "data", "invalid Base64"));
        return write_command(p, args, *data);
    }
    if (command == "write_text_file") {
        auto it = args.find("data");
        if (it == args.end() || !it->is_string())
            return Outcome::plain_rejection(invalid_args_text(command, "data", "expected a text"));
        return write_command(p, args, it->get_ref<const std::string&>());
    }
    if (command == "remove") {
        if (fs_option_flag(args, "recursive")) {
            fs::remove_all(p, ec);  // does not follow symlinks inside the tree
            if (ec) return Outcome::plain_rejection(os_error("remove", p, ec.value()).message());
        } else if (!fs::remove(p, ec) || ec) {
            return Outcome::plain_rejection(os_error("remove", p, ec ? ec.value() : ENOENT).message());
        }
        return Json(nullptr);
    }
    if (command == "stat") {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) return Outcome::plain_rejection(os_error("stat", p, errno).message());
        struct stat lst {};
        // stat follows symlinks, so type, size and times describe the target. lstat is needed to
        // see whether the path itself is a link.
        bool link = ::lstat(p.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
        return Json{{"isFile", S_ISREG(st.st_mode)},
                    {"isDirectory", S_ISDIR(st.st_mode)},
                    {"isSymlink", link},
                    {"size", static_cast<uint64_t>(st.st_size)},
                    {"mtime", millis(st.st_mtim)},
                    {"atime", millis(st.st_atim)},
                    {"birthtime", nullptr},
                    {"readonly", ::access(p.c_str(), W_OK) != 0},
                    {"mode", st.st_mode & 07777},
                    {"uid", st.st_uid},
                    {"gid", st.st_gid}};
    }
    // Any command name not handled above ends here.
    return Outcome::plain_rejection("the file-system command " + command + " is not available in this build");
}

}  // namespace trelluna
