/*
 * Copies the regular files of an old cache folder's assets folder into a new one, sends progress
 * events, and stops between files once the shared cancel flag is set. migrate_asset_files lists
 * the old folder once and sums the sizes. For each file it either skips it, when the target
 * already holds identical bytes, or hands it to copy_one, which writes a part file, flushes it,
 * keeps any differing previous target under a backup name, and renames the part into place. The
 * run keeps lists of the names it wrote and the names that got a backup. A cancel uses them to
 * remove its own files and put the previous ones back; a finished run drops the backups. Leaving
 * the default folder records that folder as stale in the app settings, which the stale-deletion
 * commands require before they delete anything.
 */
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>

#include "commands/app_settings/cache_dir.hpp"
#include "commands/app_settings/settings_file.hpp"
#include "commands/asset_cache/asset_cache.hpp"
#include "commands/asset_cache/dir_listing.hpp"
#include "common/os_error.hpp"
#include "common/utf8.hpp"

namespace trelluna::asset_cache {

namespace fs = std::filesystem;

namespace {

// Event name used by every progress message of a migration, at the scanning, copying and done
// stages.
constexpr const char* kEvent = "cache_migrate_progress";
// Appended to a file name inside the new folder: the part name holds a copy still being written,
// and the backup name keeps a previous target until the run ends.
constexpr const char* kPartSuffix = ".tl360part";
constexpr const char* kBackupSuffix = ".tl360prev";

// One file chosen for copying, with the size of the file a link leads to, which is later compared
// with an existing target.
struct ScanEntry {
    std::string name;
    uint64_t size;
};

// Copies in 1 MiB chunks until read returns 0. Reads and writes interrupted by a signal are
// retried, and any other error ends the copy with that errno.
Status copy_contents(int from, int to) {
    std::vector<char> buf(1 << 20);
    for (;;) {
        ssize_t n = ::read(from, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        if (n == 0) return {};
        // A write may take fewer bytes than asked, so off advances until the whole chunk is out;
        // for example, n = 1048576 with a first write of 65536 leaves 983040 bytes for the next
        // call.
        for (ssize_t off = 0; off < n;) {
            ssize_t w = ::write(to, buf.data() + off, static_cast<size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR) continue;
                return os_error(errno);
            }
            off += w;
        }
    }
}

// Any open or read error, or a difference in length, counts as different content. Each chunk of up
// to 256 KiB read from a is matched by reading exactly as many bytes from b.
bool same_content(int a_dir, int b_dir, const std::string& name) {
    Fd a(::openat(a_dir, name.c_str(), O_RDONLY | O_CLOEXEC));
    Fd b(::openat(b_dir, name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!a.ok() || !b.ok()) return false;
    std::vector<char> x(1 << 18), y(1 << 18);
    for (;;) {
        ssize_t n = ::read(a.get(), x.data(), x.size());
        if (n < 0) return false;
        size_t got = 0;
        while (got < static_cast<size_t>(n)) {
            ssize_t m = ::read(b.get(), y.data() + got, static_cast<size_t>(n) - got);
            // If b ends or fails before giving n bytes, it is shorter or unreadable, and so not
            // the same.
            if (m <= 0) return false;
            got += static_cast<size_t>(m);
        }
        // At the end of a, the files match only if b has no byte left either.
        if (n == 0) {
            char extra;
            return ::read(b.get(), &extra, 1) == 0;
        }
        if (std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0) return false;
    }
}

// Copies `name` from the old folder to a part file in the new one, flushes it, and renames it into
// place. A target of other content is first kept under a backup name (a hard link, so the target
// never goes missing), which a cancelled run puts back.
Status copy_one(int old_dir, int new_dir, const std::string& name, bool& made_backup) {
    // Cleared first so that an early return never leaves the caller believing a backup exists.
    made_backup = false;
    const std::string part = name + kPartSuffix;
    const std::string backup = name + kBackupSuffix;
    Fd src(::openat(old_dir, name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!src.ok()) return os_error(errno);
    ::unlinkat(new_dir, part.c_str(), 0);
    // O_EXCL together with O_NOFOLLOW creates a fresh file and refuses a link placed under the
    // part name.
    Fd dst(::openat(new_dir, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!dst.ok()) return os_error(errno);
    Status st = copy_contents(src.get(), dst.get());
    // Flushed before the rename so that the name never points at a copy whose bytes are not yet on
    // disk.
    if (st.ok() && ::fsync(dst.get()) != 0) st = os_error(errno);
    dst.reset();
    if (st.ok()) {
        struct stat existing {};
        // A directory of the same name gets no backup; the later rename onto it fails, and that
        // error is returned.
        if (::fstatat(new_dir, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(existing.st_mode)) {
            ::unlinkat(new_dir, backup.c_str(), 0);
            // The hard link adds the backup name while the target stays in place. Only when
            // linking fails is the target moved away, which leaves the name missing until the part
            // is renamed in.
            if (::linkat(new_dir, name.c_str(), new_dir, backup.c_str(), 0) == 0) made_backup = true;
            else if (::renameat(new_dir, name.c_str(), new_dir, backup.c_str()) == 0) made_backup = true;
            else st = os_error(errno);
        }
    }
    // renameat replaces the target in one step, so the name shows either the previous file or the
    // complete copy.
    if (st.ok() && ::renameat(new_dir, part.c_str(), new_dir, name.c_str()) != 0) {
        st = os_error(errno);
        if (made_backup) {
            // Put the previous target back if the rename-based backup moved it away.
            struct stat t {};
            // If the name is gone, the backup came from the rename fallback and is moved back. If
            // the name is still there, the backup is only a second link, so just that extra name
            // is removed.
            if (::fstatat(new_dir, name.c_str(), &t, AT_SYMLINK_NOFOLLOW) != 0)
                ::renameat(new_dir, backup.c_str(), new_dir, name.c_str());
            else
                ::unlinkat(new_dir, backup.c_str(), 0);
            made_backup = false;
        }
    }
    // On any failure the part file is removed, so nothing half-written stays in the new folder.
    if (!st.ok()) ::unlinkat(new_dir, part.c_str(), 0);
    return st;
}

}  // namespace

// Two cache folders are the same when their assets folders are one inode on one device, which also
// catches links and different spellings of one path. Otherwise, including when either assets
// folder is missing, the paths are compared as text by paths_equal.
bool same_cache_folder(const fs::path& a, const fs::path& b) {
    struct stat sa {}, sb {};
    if (::stat((a / "assets").c_str(), &sa) == 0 && ::stat((b / "assets").c_str(), &sb) == 0 &&
        sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    return paths_equal(a, b);
}

Result<MigrateResult> migrate_asset_files(EventSink& events, const fs::path& old_dir, const fs::path& new_dir,
                                          std::atomic<bool>& cancel) {
    const fs::path old_assets = old_dir / "assets";
    const fs::path new_assets = new_dir / "assets";
    // Moving into the same folder, or from a folder without assets, has nothing to do and returns
    // an empty result, not an error.
    if (same_cache_folder(old_dir, new_dir)) return MigrateResult{};
    struct stat so {};
    if (::stat(old_assets.c_str(), &so) != 0) return MigrateResult{};

    std::error_code ec;
    fs::create_directories(new_assets, ec);
    // create_directories reports no error when the path already exists, so is_directory confirms
    // it is a folder; a plain file there gives not_a_directory.
    if (ec || !fs::is_directory(new_assets))
        return os_error(ec ? ec : std::make_error_code(std::errc::not_a_directory))
            .context("failed to create dir: " + path_text(new_assets));
    Fd odir(::open(old_assets.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failed open yields nullopt just like a failed listing, so both report errno under one
    // message.
    auto listed = odir.ok() ? list_entries(odir.get()) : std::nullopt;
    if (!listed) return os_error(errno).context("failed to read " + path_text(old_assets));
    Fd ndir(::open(new_assets.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!ndir.ok()) return os_error(errno).context("failed to create dir: " + path_text(new_assets));

    MigrateResult result;
    std::vector<ScanEntry> scan;
    // Only entries that are regular files once links are followed, and whose names are valid
    // UTF-8, are copied. Other entries are neither counted nor reported.
    for (const ListedEntry& e : *listed) {
        if (!e.regular_followed || !is_valid_utf8(e.name)) continue;
        // The bytes that will be copied: the file's own size, also behind a link.
        scan.push_back({e.name, static_cast<uint64_t>(e.followed.st_size)});
        result.total_bytes += static_cast<uint64_t>(e.followed.st_size);
    }
    const uint64_t n = scan.size();
    // Sent with n as both count and total, because the scan is already complete.
    emit_progress(events, kEvent, "scanning", n, n);

    std::vector<std::string> written;  // names this run put in place, in order
    std::vector<std::string> backups;  // names whose previous file is kept under the backup name
    // On cancel, names copied by this run leave result.copied. Files skipped as already identical
    // stay listed, because they are still present in the new folder.
    std::set<std::string> copied_by_run;
    // With restore, each backup is renamed back over its name, replacing the copy. Without
    // restore, the backups are removed once the run has finished.
    auto finish_backups = [&](bool restore) {
        for (const std::string& name : backups) {
            const std::string backup = name + kBackupSuffix;
            if (restore) ::renameat(ndir.get(), backup.c_str(), ndir.get(), name.c_str());
            else ::unlinkat(ndir.get(), backup.c_str(), 0);
        }
    };

    // k counts from 1, so each progress event reports k of n files handled.
    for (uint64_t k = 1; k <= n; ++k) {
        const ScanEntry& s = scan[k - 1];
        // Checked before each file only, so a copy that has started is always completed before the
        // run stops.
        if (cancel.load()) {
            std::set<std::string> restored(backups.begin(), backups.end());
            // Names that have a backup are left alone here, because restoring the backup replaces
            // them. Every other written name had nothing at that path before the run, so it is
            // unlinked.
            for (const std::string& name : written)
                if (!restored.count(name)) ::unlinkat(ndir.get(), name.c_str(), 0);
            finish_backups(true);
            std::erase_if(result.copied, [&](const MigratedFile& f) { return copied_by_run.count(f.file_name) > 0; });
            result.cancelled = true;
            return result;
        }
        MigratedFile file{s.name, path_text(old_assets / s.name), path_text(new_assets / s.name)};
        struct stat target {};
        // Links in the new folder are followed. A regular file with the same size and the same
        // bytes counts as migrated without being copied.
        if (::fstatat(ndir.get(), s.name.c_str(), &target, 0) == 0 && S_ISREG(target.st_mode) &&
            static_cast<uint64_t>(target.st_size) == s.size && same_content(odir.get(), ndir.get(), s.name)) {
            ++result.skipped_existing;
            result.copied.push_back(std::move(file));
        } else {
            bool made_backup = false;
            Status st = copy_one(odir.get(), ndir.get(), s.name, made_backup);
            if (st.ok()) {
                written.push_back(s.name);
                if (made_backup) backups.push_back(s.name);
                copied_by_run.insert(s.name);
                result.copied.push_back(std::move(file));
            } else {
                // Recorded as "name: message", and the loop goes on with the next file.
                result.failed.push_back(s.name + ": " + st.error().message());
            }
        }
        // Progress goes out on every tenth file and after the last; for example, n = 25 gives
        // reports at 10, 20 and 25.
        if (k == n || k % 10 == 0) emit_progress(events, kEvent, "copying", k, n, s.name);
    }
    finish_backups(false);
    emit_progress(events, kEvent, "done", n, n);

    // Leaving the default folder: admit it to the deletion of migrated files.
    if (auto def = default_cache_dir(); def.ok() && paths_equal(*def, old_dir)) {
        // Settings are written only when record_stale_cache_dir actually grew the list. The save
        // result is discarded, so a settings write failure does not fail the migration.
        AppSettings settings = load_app_settings();
        const size_t before = settings.stale_cache_dirs.size();
        record_stale_cache_dir(settings, path_text(old_dir));
        if (settings.stale_cache_dirs.size() != before) (void)save_app_settings(settings);
    }
    return result;
}

}  // namespace trelluna::asset_cache
