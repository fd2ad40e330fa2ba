/*
 * Removes files left in an old cache folder after a migration, either files named by the caller or
 * every regular file of its assets folder. Both entry points first pass guard, which refuses the
 * cache folder in use and any folder not recorded as stale. They then open assets without
 * following a link and act through that descriptor, so each unlinkat stays inside the opened
 * folder. A missing assets folder yields an empty result. Failures for single files are collected
 * in failed while the rest continue, and the assets folder is removed at the end if it is left
 * empty.
 */
#include <cerrno>

#include "commands/app_settings/cache_dir.hpp"
#include "commands/app_settings/settings_file.hpp"
#include "commands/asset_cache/asset_cache.hpp"
#include "commands/asset_cache/dir_listing.hpp"
#include "common/os_error.hpp"
#include "common/utf8.hpp"

namespace trelluna::asset_cache {

namespace fs = std::filesystem;

namespace {

// Only a folder that is recorded as stale and is not the one in use may be emptied.
Status guard(const std::string& folder) {
    // A cache folder that cannot be resolved refuses every deletion, since the folder in use then
    // cannot be ruled out.
    auto effective = effective_cache_dir();
    if (!effective.ok()) return Error(effective.error().message());
    if (paths_equal(folder, *effective))
        return Error("refused to delete files from the currently active cache directory");
    if (!is_stale_cache_dir(folder))
        return Error("refused to delete files from a directory that was not recorded via record_stale_cache_dir");
    return {};
}

// The `assets` folder of `folder`, opened without following a link: a link there could lead the
// deletion into another folder (even the cache in use). None when it does not exist.
Result<std::optional<Fd>> open_assets(const fs::path& assets) {
    // O_NOFOLLOW makes the open fail on a link; errno is saved before lstat can overwrite it.
    Fd fd(::open(assets.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.ok()) return std::optional<Fd>(std::move(fd));
    const int err = errno;
    struct stat st {};
    // When lstat also fails, nothing is at that path; this is taken as "no assets folder", and the
    // caller returns an empty result.
    if (::lstat(assets.c_str(), &st) != 0) return std::optional<Fd>();
    if (S_ISLNK(st.st_mode)) return Error("refused to delete files through a link: " + path_text(assets));
    return os_error(err).context("failed to read " + path_text(assets));
}

void remove_if_empty(const fs::path& assets, int dir_fd) {
    // rmdir runs only when the listing succeeded and was empty. Its result is ignored; rmdir
    // refuses a folder that is no longer empty, so such a folder simply stays.
    if (folder_is_empty(dir_fd)) ::rmdir(assets.c_str());
}

}  // namespace

Result<DeleteFilesResult> delete_migrated_files(const std::string& old_dir, const std::vector<std::string>& names) {
    TRY_STATUS(guard(old_dir));
    const fs::path assets = fs::path(old_dir) / "assets";
    auto opened = open_assets(assets);
    if (!opened.ok()) return opened.error();
    DeleteFilesResult r;
    if (!*opened) return r;
    const int dir = (*opened)->get();
    for (const std::string& name : names) {
        // The check looks for ".." anywhere in the name, so "a..b" is refused too, before any path
        // is joined.
        if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
            name.find("..") != std::string::npos) {
            r.failed.push_back(name + ": invalid file name");
            continue;
        }
        const fs::path joined = assets / name;
        if (joined.parent_path() != assets && !name.empty()) {
            r.failed.push_back(name + ": refused to delete outside assets dir");
            continue;
        }
        struct stat st {};
        const char* at = name.empty() ? "." : name.c_str();
        // A name that cannot be stat'ed, such as one already gone, is skipped silently: it is
        // neither counted nor reported as failed. stat follows links, so a link counts its
        // target's size.
        if (::fstatat(dir, at, &st, 0) != 0) continue;
        // unlinkat removes a link itself, never the file it points to.
        const int rc = name.empty() ? ::unlink(assets.c_str()) : ::unlinkat(dir, name.c_str(), 0);
        if (rc != 0) {
            r.failed.push_back(name + ": " + os_error_text(errno));
            continue;
        }
        ++r.deleted_count;
        r.bytes_freed += static_cast<uint64_t>(st.st_size);
    }
    remove_if_empty(assets, dir);
    return r;
}

Result<DeleteFilesResult> delete_stale_cache_dir(const std::string& dir_text) {
    TRY_STATUS(guard(dir_text));
    const fs::path assets = fs::path(dir_text) / "assets";
    auto opened = open_assets(assets);
    if (!opened.ok()) return opened.error();
    DeleteFilesResult r;
    if (!*opened) return r;
    const int dir = (*opened)->get();
    auto entries = list_entries(dir);
    if (!entries) return os_error(errno).context("failed to read " + path_text(assets));
    for (const ListedEntry& e : *entries) {
        if (!e.regular_followed) continue;
        if (::unlinkat(dir, e.name.c_str(), 0) != 0) {
            // A name that is not valid UTF-8 is reported as empty, leaving only the error text
            // after the colon.
            r.failed.push_back((is_valid_utf8(e.name) ? e.name : std::string()) + ": " + os_error_text(errno));
            continue;
        }
        ++r.deleted_count;
        // own is the entry's own metadata, so for a link this adds the link's size, not its
        // target's.
        r.bytes_freed += static_cast<uint64_t>(e.own.st_size);
    }
    remove_if_empty(assets, dir);
    return r;
}

}  // namespace trelluna::asset_cache
