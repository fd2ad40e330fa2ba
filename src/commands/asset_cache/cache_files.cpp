#include <cerrno>
#include <chrono>

#include "commands/asset_cache/asset_cache.hpp"
#include "commands/asset_cache/dir_listing.hpp"
#include "common/os_error.hpp"
#include "common/utf8.hpp"

namespace trelluna::asset_cache {

namespace fs = std::filesystem;

namespace {

// Components with repeated separators and "." dropped; ".." kept so that it can be refused.
std::vector<std::string> components(const fs::path& p) {
    std::vector<std::string> out;
    for (const fs::path& c : p) {
        const std::string s = c.string();
        if (s.empty() || s == ".") continue;
        out.push_back(s);
    }
    return out;
}

int64_t nanos(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

Result<CacheSizeInfo> measure_asset_cache(const fs::path& cache_dir) {
    const fs::path assets = cache_dir / "assets";
    struct stat st {};
    if (::stat(assets.c_str(), &st) != 0) return CacheSizeInfo{};
    Fd dir(::open(assets.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) return os_error(errno);
    auto entries = list_entries(dir.get());
    if (!entries) return os_error(errno);
    CacheSizeInfo info;
    for (const ListedEntry& e : *entries) {
        if (!e.regular_followed) continue;
        ++info.file_count;
        info.total_bytes += static_cast<uint64_t>(e.own.st_size);
    }
    return info;
}

Result<CleanupResult> cleanup_cached_assets(const fs::path& cache_dir, const std::vector<std::string>& active_ids) {
    const fs::path assets = cache_dir / "assets";
    struct stat st {};
    if (::stat(assets.c_str(), &st) != 0) return CleanupResult{};
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t start = nanos(now);
    Fd dir(::open(assets.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    auto entries = dir.ok() ? list_entries(dir.get()) : std::nullopt;
    if (!entries) return os_error(errno).context("failed to read " + path_text(assets));
    // Every stamp was read while listing, so none can be later than this unless it is wrong.
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t listed_at = nanos(now);

    CleanupResult r;
    for (const ListedEntry& e : *entries) {
        if (!e.regular_followed || !is_valid_utf8(e.name)) continue;
        const uint64_t size = static_cast<uint64_t>(e.own.st_size);
        bool claimed = false;
        for (const std::string& id : active_ids) {
            if (e.name.size() > id.size() && e.name.compare(0, id.size(), id) == 0 && e.name[id.size()] == '_') {
                claimed = true;
                break;
            }
        }
        if (claimed) {
            ++r.remaining_count;
            r.remaining_bytes += size;
            continue;
        }
        // A file changed after the run began, or in the minute before, may belong to an asset the
        // page is adding right now: keep it. A time still ahead of the clock is no recent change
        // but a wrong stamp, and does not keep the file.
        const int64_t mtime = nanos(e.own.st_mtim);
        const bool future = mtime > listed_at + 2'000'000'000;
        const bool recent = !future && (mtime > start || (start - mtime) / 1'000'000'000 < kRecentSeconds);
        if (recent) {
            ++r.skipped_recent;
            ++r.remaining_count;
            r.remaining_bytes += size;
            continue;
        }
        if (::unlinkat(dir.get(), e.name.c_str(), 0) == 0) {
            ++r.deleted_count;
            r.bytes_freed += size;
        }
    }
    return r;
}

Result<bool> delete_cached_asset(const fs::path& cache_dir, const std::string& file_path) {
    const std::vector<std::string> parts = components(fs::path(file_path));
    for (const std::string& c : parts)
        if (c == "..") return Error("refused to delete path containing '..': " + file_path);
    const fs::path assets = cache_dir / "assets";
    const std::vector<std::string> base = components(assets);
    const bool absolute_match = fs::path(file_path).is_absolute() == assets.is_absolute();
    if (!absolute_match || parts.size() < base.size() || !std::equal(base.begin(), base.end(), parts.begin()))
        return Error("refused to delete outside assets dir: " + file_path);

    // Walk down from the asset folder without following links, so that a link inside it can
    // never lead the deletion somewhere else.
    Fd dir(::open(assets.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) return false;
    if (parts.size() == base.size()) {
        if (::unlink(assets.c_str()) != 0) return os_error(errno).context("failed to delete " + file_path);
        return true;
    }
    for (size_t i = base.size(); i + 1 < parts.size(); ++i) {
        Fd next(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.ok()) {
            struct stat st {};
            if (::fstatat(dir.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                return Error("refused to delete outside assets dir: " + file_path);
            return false;
        }
        dir = std::move(next);
    }
    const std::string& leaf = parts.back();
    struct stat st {};
    if (::fstatat(dir.get(), leaf.c_str(), &st, 0) != 0) return false;
    if (::unlinkat(dir.get(), leaf.c_str(), 0) != 0) return os_error(errno).context("failed to delete " + file_path);
    return true;
}

}  // namespace trelluna::asset_cache
