/*
 * Writes a project archive through a zip writer onto an AtomicFile, so the target file is replaced
 * only when commit succeeds. The entries are added in a fixed order: project.json, an optional
 * thumbnail, then the assets. When asset sources are given, each one is streamed from its file and
 * the inline base64 assets are ignored; otherwise the inline assets are decoded and added.
 * Progress events go out while assets are written, and a final "done" event follows the commit.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "commands/project_io/archive_names.hpp"
#include "common/base64.hpp"
#include "commands/project_io/project_archive.hpp"
#include "common/atomic_file.hpp"
#include "common/regular_file.hpp"
#include "common/zip/zip.hpp"

namespace trelluna::project_io {

namespace {

Error sys_error(int err) { return Error(std::strerror(err)); }

zip::EntryOptions entry_options(std::string_view file_name, std::optional<uint64_t> size = {}) {
    zip::EntryOptions o;
    // Names judged already compressed are stored, and everything else is deflated at level 6.
    // Every entry gets the same fixed modification time.
    o.method = is_precompressed_name(file_name) ? zip::Method::Stored : zip::Method::Deflate;
    o.level = 6;
    o.mtime = zip::kEarliestDosTime;
    o.size_hint = size;
    return o;
}

void report_writing(EventSink& events, size_t i, size_t n, const std::string& file_name) {
    // i counts from 1. With n = 25, events go out at 10, 20 and 25.
    if (i % 10 == 0 || i == n) emit_progress(events, "save-progress", "writing", i, n, file_name);
}

Status write_entries(EventSink& events, zip::Writer& zip, const SaveProjectArgs& args) {
    zip::EntryOptions json_options;
    json_options.method = zip::Method::Deflate;
    json_options.level = 6;
    TRY_STATUS(zip.add_entry("project.json", args.project_json, json_options));

    if (args.thumbnail_base64) {
        const std::string& text = *args.thumbnail_base64;
        // An oversized or undecodable thumbnail is only logged and left out; the save goes on
        // without it.
        if (text.size() > kThumbnailBase64Limit) {
            std::cerr << "[save_project] thumbnail base64 too large (" << text.size() << " bytes > "
                      << kThumbnailBase64Limit << " limit), skipping" << std::endl;
        } else if (auto bytes = base64_decode(text); !bytes.ok()) {
            std::cerr << "[save_project] thumbnail base64 decode failed: " << bytes.error().message() << std::endl;
        } else {
            zip::EntryOptions o;
            o.method = zip::Method::Stored;
            // The decoded bytes are stored without compression.
            TRY_STATUS(zip.add_entry("thumbnail.jpg", std::span<const uint8_t>(*bytes), o));
        }
    }

    if (!args.asset_sources.empty()) {
        const size_t n = args.asset_sources.size();
        for (size_t i = 1; i <= n; ++i) {
            const AssetSource& a = args.asset_sources[i - 1];
            // Opened before the entry starts so that its size can reserve ZIP64 fields when needed;
            // a failure to open is still reported after a failure to start the entry.
            auto source = open_regular_file(a.source_path, 0, [&](int err) {
                // A folder opens but cannot be read, which is how it has always been reported.
                if (err == EISDIR) return sys_error(err).context("failed to write asset " + a.id);
                return sys_error(err).context("failed to open asset " + a.id + " at " + a.source_path);
            });
            // size stays empty when the open failed, so begin_entry still runs, and the open error
            // is returned just after it.
            std::optional<uint64_t> size;
            if (source) size = static_cast<uint64_t>(source->st.st_size);
            TRY_STATUS(zip.begin_entry(asset_entry_name(a.id, a.file_name), entry_options(a.file_name, size)));
            if (!source) return std::move(source).error();
            // The file's bytes are copied straight from its descriptor into the open entry.
            if (Status st2 = zip.write_from_fd(source->fd.get()); !st2.ok())
                return std::move(st2).error().context("failed to write asset " + a.id);
            TRY_STATUS(zip.end_entry());
            report_writing(events, i, n, a.file_name);
        }
    } else {
        const size_t n = args.assets.size();
        for (size_t i = 1; i <= n; ++i) {
            const ProjectAsset& a = args.assets[i - 1];
            auto bytes = base64_decode(a.data_base64);
            // An invalid asset ends the save. The archive is never committed, so the target keeps
            // its previous content.
            if (!bytes.ok()) return bytes.error().context("invalid base64 for asset " + a.id);
            TRY_STATUS(zip.add_entry(asset_entry_name(a.id, a.file_name), std::span<const uint8_t>(*bytes),
                                     entry_options(a.file_name, bytes->size())));
            report_writing(events, i, n, a.file_name);
        }
    }
    return zip.finish();
}

}  // namespace

void emit_progress_done(EventSink& events, const std::string& event, uint64_t n) {
    emit_progress(events, event, "done", n, n);
}

Status write_project_archive(EventSink& events, const SaveProjectArgs& args) {
    const std::filesystem::path path(args.path);
    // Errors here are ignored. A missing folder shows up as the failure of AtomicFile::create
    // below.
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    auto file = AtomicFile::create(path);
    if (!file.ok()) return file.error().context("failed to create " + args.path);
    {
        zip::FdOutput out(file->fd());
        zip::Writer zip(out);
        TRY_STATUS(write_entries(events, zip, args));  // the AtomicFile removes its temp file
    }
    if (Status st = file->commit(); !st.ok()) return std::move(st).error().context("failed to create " + args.path);
    // The count matches the list that write_entries used: the sources when there are any, else the
    // inline assets.
    const size_t n = args.asset_sources.empty() ? args.assets.size() : args.asset_sources.size();
    emit_progress_done(events, "save-progress", n);
    return {};
}

}  // namespace trelluna::project_io
