/*
 * Creates a hidden folder with a random name under a given parent, or under the system temporary
 * folder when the parent refuses it, and writes the bytes of each put() call to a new numbered
 * file inside it. The destructor deletes the folder and everything in it. An atomic counter
 * numbers the files, so concurrent callers get distinct names.
 */
#include "commands/export/spill_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "common/atomic_file.hpp"
#include "common/fd.hpp"
#include "common/os_error.hpp"

namespace trelluna {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> make_folder_in(const fs::path& parent) {
    // Up to eight random names are tried. create_directory returns false without an error code
    // when the name already exists, so only a taken name leads to another attempt.
    for (int attempt = 0; attempt < 8; ++attempt) {
        fs::path p = parent / (".tl360-export-" + random_file_suffix());
        std::error_code ec;
        if (fs::create_directory(p, ec)) return p;
        if (ec) return std::nullopt;  // refused (missing, read-only…), not a name taken
    }
    return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<SpillFolder>> SpillFolder::create(const fs::path& parent) {
    // An empty parent means the current directory.
    auto made = make_folder_in(parent.empty() ? fs::path(".") : parent);
    if (!made) {
        std::error_code ec;
        const fs::path tmp = fs::temp_directory_path(ec);
        if (!ec) made = make_folder_in(tmp);
    }
    if (!made) return Error("failed to create the export's temporary folder beside " + parent.string());
    return std::unique_ptr<SpillFolder>(new SpillFolder(std::move(*made)));
}

// Errors are swallowed because a destructor cannot report them.
SpillFolder::~SpillFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

Result<fs::path> SpillFolder::put(std::string_view bytes) {
    // fetch_add gives each call its own number (0, 1, 2…). O_EXCL makes the open fail rather than
    // overwrite an existing file.
    fs::path p = path_ / std::to_string(next_.fetch_add(1));
    Fd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    auto failed = [&](int err) { return os_error(err).context("failed to write " + p.string()); };
    if (!fd.ok()) return failed(errno);
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd.get(), bytes.data() + at, bytes.size() - at);
        // An interrupted write is retried. A short write advances `at`, and the loop continues
        // until every byte is written.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(errno);
        at += size_t(n);
    }
    return p;
}

}  // namespace trelluna
