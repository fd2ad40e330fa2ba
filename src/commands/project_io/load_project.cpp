/*
 * Extracts a project archive into the cache's assets folder. It reads and validates project.json,
 * then makes one job per distinct cached file name among the asset entries. check_jobs vets every
 * job before anything is written and marks the ones whose cached copy already matches. A small
 * thread pool then writes each remaining entry to a unique temporary file beside its target,
 * sharing a progress counter. Only after every job has succeeded are the temporaries renamed over
 * their targets in job order. Any failure unlinks the temporaries, and a failed rename also
 * unlinks the targets that this call newly created.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "commands/project_io/archive_names.hpp"
#include "commands/project_io/project_archive.hpp"
#include "common/atomic_file.hpp"
#include "common/regular_file.hpp"
#include "common/zip/zip.hpp"

namespace trelluna::project_io {

namespace fs = std::filesystem;

namespace {

Error sys_error(int err) { return Error(std::strerror(err)); }

// The index of the archive entry, its split name, its final path in the assets folder, and a
// temporary path that stays empty until this job has created a file.
struct Job {
    size_t entry = 0;
    AssetEntryParts parts;
    fs::path target;
    fs::path temp;       // set once the job created it
    bool reuse = false;  // the cached file already holds exactly this entry's bytes
};

// Shared by all worker threads. done is the only field they change, and total is set before any
// thread starts.
struct Shared {
    EventSink& events;
    const zip::Archive& archive;
    std::atomic<uint64_t> done{0};
    uint64_t total = 0;
};

// Whether `path` is a regular file (not a link) with the entry's size and CRC-32: the cached copy
// from an earlier opening of the same project, which then needs neither extracting nor space.
bool holds_entry(const fs::path& path, const zip::Entry& e) {
    // O_NOFOLLOW means a link at the target never counts as a cached copy, so it is extracted and
    // renamed over.
    auto file = open_regular_file(path, O_NOFOLLOW);
    if (!file) return false;
    const int fd = file->fd.get();
    bool same = static_cast<uint64_t>(file->st.st_size) == e.uncompressed_size;
    uint32_t crc = 0;
    // When the sizes differ, the buffer is empty and the loop is skipped, so a mismatched file is
    // never read.
    std::vector<char> buf(same ? 1u << 20 : 0);
    while (same) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        // End of file (n == 0) keeps the match. A read error turns it into "not the same".
        if (n <= 0) {
            same = n == 0;
            break;
        }
        crc = zip::crc32(crc, buf.data(), static_cast<size_t>(n));
    }
    return same && crc == e.crc;
}

// The MIME type comes from the cached name, which is derived from the sanitised file name. The
// reported file name is the entry's own name after lossy_utf8, and the size is the declared
// uncompressed size.
LoadedAsset loaded_asset(const Shared& shared, const Job& job) {
    const std::string cached = job.target.filename().string();
    return LoadedAsset{sanitize_file_name(job.parts.id), lossy_utf8(job.parts.file_name), mime_for_file_name(cached),
                       job.target.string(), shared.archive.entry(job.entry).uncompressed_size};
}

void count_done(Shared& shared) {
    // fetch_add gives each finished job a distinct ordinal. With 25 jobs, events are emitted at
    // 10, 20 and 25, in whatever order the threads reach them.
    const uint64_t k = shared.done.fetch_add(1) + 1;
    if (k % 10 == 0 || k == shared.total) emit_progress(shared.events, "load-progress", "reading", k, shared.total);
}

// Extracts one entry to a fresh temporary name beside its target. O_EXCL|O_NOFOLLOW means a link
// planted in the folder is never followed; the later rename replaces a link, not its target.
Result<LoadedAsset> extract_project_asset(Shared& shared, Job& job) {
    struct stat st {};
    // A folder at the target is refused even for a reused job, because the rename at the end could
    // not replace it.
    if (::lstat(job.target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return sys_error(EISDIR).context("failed to create " + job.target.string());
    if (job.reuse) {
        count_done(shared);
        return loaded_asset(shared, job);
    }
    int fd = -1;
    // Retries only on EEXIST, for up to eight random names. Any other errno stops at once.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        // Short and fixed in length: a cached name near the file system's limit must still fit.
        job.temp = job.target.parent_path() / (".tl360load-" + random_file_suffix());
        fd = ::open(job.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        Error e = sys_error(errno).context("failed to create " + job.target.string());
        // Cleared so that remove_temps never unlinks a name that this job did not create.
        job.temp.clear();
        return e;
    }
    Status st_extract = shared.archive.extract_to_fd(job.entry, fd);
    // A close failure is reported only when extraction itself succeeded, so the first error is the
    // one kept.
    if (::close(fd) != 0 && st_extract.ok()) st_extract = sys_error(errno);
    // The temporary stays recorded in job.temp, and the caller's remove_temps deletes it.
    if (!st_extract.ok()) return std::move(st_extract).error();

    count_done(shared);
    return loaded_asset(shared, job);
}

void remove_temps(const std::vector<Job>& jobs) {
    for (const Job& j : jobs)
        if (!j.temp.empty()) ::unlink(j.temp.c_str());
}

// Refuses before anything is written what extraction would refuse midway.
Status check_jobs(const zip::Archive& archive, std::vector<Job>& jobs, const fs::path& assets_dir,
                  const LoadOptions& options) {
    // If pathconf gives no positive limit, the compile-time NAME_MAX is used instead.
    const long name_max = ::pathconf(assets_dir.c_str(), _PC_NAME_MAX);
    // needed counts bytes still to be written, excluding reused entries. stored and inflated sum
    // the compressed and declared sizes of the compressed entries only, for the whole-archive bomb
    // check.
    uint64_t needed = 0, stored = 0, inflated = 0;
    for (Job& j : jobs) {
        const zip::Entry& e = archive.entry(j.entry);
        if (e.encrypted()) return Error("unsupported Zip archive: encrypted entry \"" + e.name + "\"");
        if (e.is_symlink()) return Error("unsupported Zip archive: link entry \"" + e.name + "\"");
        // Raw methods 0, 8 and 93 are the ZIP numbers for stored, deflate and Zstandard.
        if (e.raw_method != 0 && e.raw_method != 8 && e.raw_method != 93)
            return Error("unsupported Zip archive: compression method " + std::to_string(e.raw_method) + " of \"" +
                         e.name + "\"");
        if (e.method != zip::Method::Stored) {
            TRY_STATUS(zip::check_inflation(e.compressed_size, e.uncompressed_size, "entry \"" + e.name + "\""));
            stored += e.compressed_size;
            // The sums saturate at UINT64_MAX instead of wrapping. Two declared sizes of 2^63
            // would otherwise add up to 0 and pass every later check.
            inflated = e.uncompressed_size > UINT64_MAX - inflated ? UINT64_MAX : inflated + e.uncompressed_size;
        }
        // The renames come last, after other targets were replaced: a name they would refuse is refused here.
        if (j.target.filename().native().size() > static_cast<size_t>(name_max > 0 ? name_max : NAME_MAX))
            return sys_error(ENAMETOOLONG).context("failed to create " + j.target.string());
        // Reuse is decided here, before any write, so a matching cached copy needs no free space.
        j.reuse = holds_entry(j.target, e);
        if (!j.reuse) needed = e.uncompressed_size > UINT64_MAX - needed ? UINT64_MAX : needed + e.uncompressed_size;
    }
    // Many entries each under the bomb rule's floor must not add up to a bomb either.
    TRY_STATUS(zip::check_inflation(stored, inflated, "the archive's compressed assets"));
    uint64_t available;
    if (options.free_space) {
        available = *options.free_space;
    } else {
        struct statvfs vfs {};
        // If the file system cannot report its free space, the space check is not made.
        if (::statvfs(assets_dir.c_str(), &vfs) != 0) return {};
        // f_bavail counts the blocks available to an unprivileged process, in units of f_frsize.
        available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    }
    if (needed > available)
        return Error("not enough free space in the cache folder: the archive's assets need " + std::to_string(needed) +
                     " bytes, " + std::to_string(available) + " bytes are free");
    return {};
}

}  // namespace

// tempDir is always empty, because extracted files live in the cache folder.
Json to_json(const LoadProjectResult& r) {
    Json assets = Json::array();
    for (const LoadedAsset& a : r.assets)
        assets.push_back(Json{{"id", a.id},
                              {"fileName", a.file_name},
                              {"mime", a.mime},
                              {"sourcePath", a.source_path},
                              {"fileSize", a.file_size}});
    return Json{{"projectJson", r.project_json}, {"assets", std::move(assets)}, {"tempDir", ""}};
}

Result<LoadProjectResult> read_project_archive(EventSink& events, const fs::path& archive_path,
                                               const fs::path& cache_dir, const LoadOptions& options) {
    const fs::path assets_dir = cache_dir / "assets";
    std::error_code ec;
    // create_directories fails if a file blocks the path. is_directory also covers a path that
    // exists but is not a folder.
    fs::create_directories(assets_dir, ec);
    if (ec || !fs::is_directory(assets_dir))
        return Error(ec ? ec.message() : std::strerror(ENOTDIR)).context("failed to create assets dir " + assets_dir.string());

    auto file = open_regular_file(archive_path, 0, [&](int err) {
        return sys_error(err).context("failed to open " + archive_path.string());
    });
    if (!file) return std::move(file).error();
    // The archive takes ownership of the descriptor, which is released from the opened-file holder
    // so it is closed only once.
    auto opened = zip::Archive::from_fd(file->fd.release());
    if (!opened.ok()) return opened.error();
    const zip::Archive& archive = **opened;

    auto json_index = archive.find("project.json");
    if (!json_index) return Error("project.json not found in archive");
    // The declared size is checked before reading, and the read is capped at the same limit in
    // case the data holds more.
    if (archive.entry(*json_index).uncompressed_size > kProjectJsonLimit)
        return Error("project.json is too large (" + std::to_string(archive.entry(*json_index).uncompressed_size) +
                     " bytes, limit " + std::to_string(kProjectJsonLimit) + " bytes)");
    auto json = archive.read(*json_index, kProjectJsonLimit);
    if (!json.ok()) return json.error();
    if (!is_valid_utf8(*json)) return Error("project.json is not valid UTF-8");

    // One job per cached file name; a later entry replaces an earlier one with the same name.
    std::map<std::string, size_t> by_cached_name;
    for (size_t i = 0; i < archive.size(); ++i) {
        const std::string& name = archive.entry(i).name;
        // The shared filter is applied to one name at a time, so folders and non-asset entries are
        // skipped here exactly as in a listing.
        if (list_archive_asset_entries({name}).empty()) continue;
        by_cached_name[cached_file_name(split_asset_entry_name(name))] = i;
    }
    std::vector<Job> jobs;
    jobs.reserve(by_cached_name.size());
    for (const auto& [cached, index] : by_cached_name)
        jobs.push_back(Job{index, split_asset_entry_name(archive.entry(index).name), assets_dir / cached, {}});
    TRY_STATUS(check_jobs(archive, jobs, assets_dir, options));

    Shared shared{events, archive};
    shared.total = jobs.size();
    // Each job owns one slot, and only the worker that claimed index j writes slot j, so no lock
    // is needed.
    std::vector<std::optional<Result<LoadedAsset>>> results(jobs.size());
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // Each thread claims the next unclaimed index until all jobs are taken. The claim is the
        // only ordering between threads.
        for (size_t j; (j = next.fetch_add(1)) < jobs.size();) results[j].emplace(extract_project_asset(shared, jobs[j]));
    };
    const size_t hw = std::max<size_t>(1, std::thread::hardware_concurrency());
    // hardware_concurrency may return 0, hence the floor of 1. With no jobs, a single worker
    // starts and finds nothing to do.
    const size_t workers = std::min({hw, std::max<size_t>(1, options.max_workers), std::max<size_t>(1, jobs.size())});
    std::vector<std::thread> pool;
    bool pool_failed = false;
    try {
        for (size_t w = 0; w < workers; ++w) pool.emplace_back(worker);
    } catch (const std::system_error&) {
        pool_failed = true;
        // Makes any already-started workers stop claiming, so the join below returns. Jobs left
        // unclaimed have no temporary to remove.
        next.store(jobs.size());
    }
    for (auto& t : pool) t.join();
    if (pool_failed) {
        remove_temps(jobs);
        return Error("failed to build load thread pool");
    }

    LoadProjectResult out;
    out.project_json = std::move(*json);
    // With the pool built, every slot was filled. The first failure in job order is returned after
    // all temporaries are removed.
    for (auto& r : results) {
        if (!r->ok()) {
            remove_temps(jobs);
            return r->error();
        }
    }
    // A refused open takes back the files it put in place; a file it replaced stays replaced.
    std::vector<const fs::path*> created;
    for (size_t j = 0; j < jobs.size(); ++j) {
        if (jobs[j].reuse) {
            out.assets.push_back(std::move(results[j]->value()));
            continue;
        }
        struct stat st {};
        // Whether the target existed is taken just before the rename, so that only files this call
        // brought into being are removed on failure.
        const bool existed = ::lstat(jobs[j].target.c_str(), &st) == 0;
        // rename replaces the target name in one step. A link at the target is itself replaced and
        // its destination is left untouched.
        if (::rename(jobs[j].temp.c_str(), jobs[j].target.c_str()) != 0) {
            Error e = sys_error(errno).context("failed to create " + jobs[j].target.string());
            // Temporaries of earlier jobs have already been renamed, so only this job's and the
            // later ones are still on disk.
            for (size_t k = j; k < jobs.size(); ++k)
                if (!jobs[k].temp.empty()) ::unlink(jobs[k].temp.c_str());
            for (const fs::path* p : created) ::unlink(p->c_str());
            return e;
        }
        if (!existed) created.push_back(&jobs[j].target);
        out.assets.push_back(std::move(results[j]->value()));
    }
    emit_progress_done(events, "load-progress", jobs.size());
    return out;
}

}  // namespace trelluna::project_io
