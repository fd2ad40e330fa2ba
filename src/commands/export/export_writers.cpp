/*
 * Writes a finished export in one of three forms from the export's arguments and the asset pass's
 * ExportedFile list: a single HTML page with every referenced file inlined as a data: address
 * (optionally sealed in an envelope), a ZIP archive or viewer package, or a plain folder. The
 * single page is streamed: for_each_template_piece walks the template, put_document splits the
 * tour document at each file reference, put_data_uri Base64-encodes each file slice by slice, and
 * PageWriter batches it all into large writes. The page and the archive go through an AtomicFile
 * that is discarded on failure and committed only after a last cancel check. The folder is written
 * in place.
 */
#include "commands/export/export_writers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <unordered_map>

#include "commands/export/encryption.hpp"
#include "commands/export/page.hpp"
#include "common/atomic_file.hpp"
#include "common/base64.hpp"
#include "common/cancel_flags.hpp"
#include "common/regular_file.hpp"
#include "common/zip/zip.hpp"

namespace trelluna {

namespace fs = std::filesystem;

namespace {

// Each byte is cast to unsigned char before std::tolower, which is defined only for unsigned char
// values and EOF; bytes above 127, such as UTF-8 pieces, would otherwise be negative.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The size check comes first, so substr never gets a start past the end; an empty suffix matches
// any string.
bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The process-wide cancel flag; the writers poll it only between units of work, so a cancel takes
// effect at the next check.
bool cancelled() { return export_cancel_flag().load(); }

// Creates or truncates the file; unlike the AtomicFile writers, a failure can leave a partly
// written file at `path`. The stream is checked again after close, because a failed flush of
// buffered bytes shows up only there.
Status write_plain_file(const fs::path& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return Error(std::strerror(errno) + std::string(": ") + path.string());
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) return Error(std::strerror(errno) + std::string(": ") + path.string());
    return {};
}

// The page for the archive and folder forms: `false` keeps the runtime out of the page, so the
// template gets kExternalRuntimeTag, which loads the runtime file written beside index.html.
std::string page_html(const ExportArgs& r) {
    return build_export_html(r.html_template, r.tour_json, r.skin_css, r.runtime_js, false);
}

// Throttles progress to every fifth file plus the last: with n = 12, events go out for i = 5, 10
// and 12. Callers count i from 1.
void report_writing(EventSink& events, size_t i, size_t n, const std::string& name) {
    if (i % 5 == 0 || i == n) emit_export_progress(events, "writing", i, n, name);
}

}  // namespace

// The lambda turns the errno that read_regular_file reports into an Error carrying the strerror
// text and the path.
Result<std::string> read_export_source(const fs::path& path) {
    return read_regular_file(path, [&](int err) { return Error(std::strerror(err) + std::string(": ") + path.string()); });
}

// A ':' as the second character counts as a drive letter, whatever the first character is.
std::optional<std::string> validate_extra_file_path(std::string_view path) {
    std::string p(path);
    if (!p.empty() && (p[0] == '/' || p[0] == '\\'))
        return "invalid extra_files path (absolute path not allowed): " + p;
    if (p.size() >= 2 && p[1] == ':') return "invalid extra_files path (drive letter not allowed): " + p;
    size_t start = 0;
    // Components are split on both '/' and '\\', so a traversal written with either separator is
    // caught. i runs one past the end, so the last component is compared too. "a/../b" is refused;
    // "a/..b" passes, since only a whole ".." component counts.
    for (size_t i = 0; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/' || p[i] == '\\') {
            if (std::string_view(p).substr(start, i - start) == "..")
                return "invalid extra_files path (path traversal not allowed): " + p;
            start = i + 1;
        }
    }
    return std::nullopt;
}

// The name is lowered and its ending compared with the table in order; the first match wins. Names
// shorter than 4 bytes cannot hold any listed extension. "Photo.JPG" becomes "photo.jpg" and gets
// image/jpeg; unlisted endings get application/octet-stream.
std::string data_uri_mime_type(std::string_view file_name) {
    std::string n = lower(file_name);
    if (n.size() < 4) return "application/octet-stream";
    static const std::pair<const char*, const char*> kTypes[] = {
        {".png", "image/png"},
        {".webp", "image/webp"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".pdf", "application/pdf"},
        {".mp4", "video/mp4"},
        {".webm", "video/webm"},
        {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},
        {".ogg", "audio/ogg"},
        {".m4a", "audio/mp4"},
        {".txt", "text/plain"},
        {".html", "text/html"},
        {".htm", "text/html"},
        {".json", "application/json"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    };
    for (const auto& [ext, type] : kTypes)
        if (ends_with(n, ext)) return type;
    return "application/octet-stream";
}

// write_export_archive stores files with these endings uncompressed. Case is ignored, so
// "CLIP.MP4" counts.
bool is_stored_media(std::string_view file_name) {
    std::string n = lower(file_name);
    for (const char* ext : {".jpg", ".jpeg", ".png", ".webp", ".mp4", ".webm", ".mp3", ".wav",
                            ".ogg", ".pdf"})
        if (ends_with(n, ext)) return true;
    return false;
}

// Only the last path component is looked at, and a dot counts only from index 1. "tour.v2" is left
// alone, while ".hidden" becomes ".hidden.html". A path ending in a separator has an empty file
// name and is returned unchanged.
std::string with_default_extension(const std::string& path, const char* ext) {
    fs::path p(path);
    std::string name = p.filename().string();
    if (name.size() > 1 && name.find('.', 1) != std::string::npos) return path;
    if (name.empty()) return path;
    return path + "." + ext;
}

namespace {

// Collects small pieces of the page and hands them to the file in large writes.
class PageWriter {
public:
    // The reserve leaves room for one encoded slice on top of a buffer just under the threshold. 3
    // MiB of bytes becomes 4 MiB of Base64.
    explicit PageWriter(AtomicFile& file) : file_(file) { buffer_.reserve(kFlushAt + kSlice * 2); }
    // A large put, such as a whole style sheet or runtime, is appended whole before the size
    // check, so the buffer can briefly grow past its reserve.
    Status put(std::string_view text) {
        buffer_.append(text);
        return buffer_.size() >= kFlushAt ? flush() : Status{};
    }
    // The buffer is cleared even when the write fails; the caller then discards the file. Nothing
    // flushes on destruction, so the caller must call flush before commit.
    Status flush() {
        Status st = file_.write(buffer_);
        buffer_.clear();
        return st;
    }
    // Bytes are read and Base64-encoded a slice at a time (a multiple of 3, so the slices'
    // encodings join into the encoding of the whole).
    static constexpr size_t kSlice = 3 << 20;

private:
    // 4 MiB, which is exactly one full slice's Base64. Each full encoded slice therefore triggers
    // a write, roughly one write per slice.
    static constexpr size_t kFlushAt = 4 << 20;
    // Borrowed: the AtomicFile must outlive the writer, and PageWriter never commits or discards
    // it.
    AtomicFile& file_;
    std::string buffer_;
};

using Sink = std::function<Status(std::string_view)>;

// `f` as a data: address, its bytes read from its source (or memory) and encoded slice by slice.
Status put_data_uri(const Sink& out, const ExportedFile& f) {
    // own_name, when set, supplies the type. A file stored under another name still gets the type
    // of its real name.
    TRY_STATUS(out("data:" + data_uri_mime_type(f.own_name.empty() ? f.file_name : f.own_name) + ";base64,"));
    std::string encoded;  // one slice's Base64, its buffer kept from slice to slice
    // Every slice except the last is a multiple of 3 bytes, so only the last encoding can end in
    // '=' padding.
    auto put_slice = [&](const char* p, size_t n) {
        encoded.clear();
        base64_encode_append(encoded, reinterpret_cast<const uint8_t*>(p), n);
        return out(encoded);
    };
    // Data held in memory is cut into kSlice pieces: 7 MiB of data goes out as slices of 3, 3 and
    // 1 MiB.
    if (!f.source) {
        for (size_t at = 0; at < f.data.size(); at += PageWriter::kSlice)
            TRY_STATUS(
                put_slice(f.data.data() + at, std::min(PageWriter::kSlice, f.data.size() - at)));
        return {};
    }
    auto system_error = [&](int err) {
        return Error(std::strerror(err) + std::string(": ") + f.source->string());
    };
    // Opened as the asset pass checked it: a source swapped for a FIFO since must not block.
    auto in = open_regular_file(*f.source, 0, system_error);
    if (!in) return in.error();
    // One 3 MiB read buffer serves the whole file, so memory stays bounded however large the
    // source is.
    std::string slice(PageWriter::kSlice, '\0');
    for (;;) {
        // Whole slices (short reads filled up), so only the last one may leave Base64 padding.
        size_t got = 0;
        while (got < slice.size()) {
            const ssize_t n = ::read(in->fd.get(), slice.data() + got, slice.size() - got);
            // A read interrupted by a signal is retried; any other error ends the page with the
            // errno and the source path.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return system_error(errno);
            // End of file: the partial slice gathered so far is encoded below.
            if (n == 0) break;
            got += size_t(n);
        }
        // A short slice means the file has ended. A 6 MiB file gives slices of 3 and 3 MiB, then a
        // read of 0 bytes, so got is 0, nothing is written, and the function returns.
        if (got) TRY_STATUS(put_slice(slice.data(), got));
        if (got < slice.size()) return {};
    }
}

// The document with every "images/<id>_<fileName>" reference as a data: address (the longest
// reference at each position; the first file of a name wins), piece by piece into `out`; the
// document's own text passes through `text` first (the page escapes it for its script element).
Status put_document(const Sink& out, const std::function<std::string(std::string_view)>& text,
                    const std::string& doc, const std::vector<ExportedFile>& files) {
    // emplace keeps the first index when two files share an entry name. The distinct name lengths,
    // sorted longest first, mean each hit needs at most one lookup per length, and the longest
    // matching name wins.
    std::unordered_map<std::string, size_t> by_ref;
    std::vector<size_t> lengths;
    for (size_t i = 0; i < files.size(); ++i) {
        by_ref.emplace(files[i].entry_name(), i);
        lengths.push_back(files[i].entry_name().size());
    }
    std::sort(lengths.begin(), lengths.end(), std::greater<>());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    size_t pos = 0;
    // Text is split only before "images/", never inside a multi-byte character.
    for (size_t hit; (hit = doc.find("images/", pos)) != std::string::npos;) {
        std::optional<size_t> match;
        for (size_t len : lengths) {
            // A candidate length that would run past the document's end is skipped rather than cut
            // short.
            if (hit + len > doc.size()) continue;
            if (auto it = by_ref.find(doc.substr(hit, len)); it != by_ref.end()) {
                match = it->second;
                break;
            }
        }
        // No name starts at this hit. The text up to and including the 'i' goes out, and the
        // search resumes one byte on, so an "images/" inside this one can still match. In
        // "images/images/1_a.jpg" the hit at 0 fails and the one at 7 matches.
        if (!match) {
            TRY_STATUS(out(text(std::string_view(doc).substr(pos, hit + 1 - pos))));
            pos = hit + 1;
            continue;
        }
        // Cancellation is checked only before inlining a file, the costly step; a document without
        // references is never interrupted here.
        if (cancelled()) return Error(kExportCancelled);
        TRY_STATUS(out(text(std::string_view(doc).substr(pos, hit - pos))));
        TRY_STATUS(put_data_uri(out, files[*match]));
        // The reference's own text is skipped. The entry_name rebuilt here is the key that
        // matched, so its length is the matched length.
        pos = hit + files[*match].entry_name().size();
    }
    // The remainder after the last hit, or the whole document when there was none.
    return out(text(std::string_view(doc).substr(pos)));
}

}  // namespace

// A failure while writing, or a cancel after the template pass, discards the file. A
// key-derivation failure returns before the file is created.
Result<std::string> write_singlefile_export(const ExportArgs& record,
                                            const std::vector<ExportedFile>& files) {
    std::string output = with_default_extension(record.output_path, "html");
    if (cancelled()) return Error(kExportCancelled);
    // The key is derived once (its cost is the point of it); each envelope of the page draws its
    // own nonce.
    std::optional<TourKey> key;
    if (record.has_password()) {
        auto derived = TourKey::derive(*record.password);
        if (!derived) return derived.error();
        key = std::move(*derived);
    }
    auto file = AtomicFile::create(output);
    if (!file) return file.error();
    auto fail = [&](Error e) -> Result<std::string> {
        file->discard();
        return e;
    };
    PageWriter page(*file);
    const Sink out = [&](std::string_view text) { return page.put(text); };
    // Both forms stream, asset by asset: the envelope is AES-GCM, whose ciphertext comes out as
    // the document goes in, with the tag at the end, and Base64 needs no escaping in the page.
    auto put_tour = [&]() -> Status {
        // Without a key, each document piece is escaped on its own. This equals escaping the
        // whole, because pieces break only before an ASCII 'i', never inside an escaped character.
        if (!key) return put_document(out, escape_tour_json_for_script, record.tour_json, files);
        auto envelope = EnvelopeWriter::begin(*key, out);
        if (!envelope) return envelope.error();
        // The identity text function feeds the plain document into the envelope unescaped.
        TRY_STATUS(put_document([&](std::string_view plain) { return envelope->add(plain); },
                                [](std::string_view plain) { return std::string(plain); },
                                record.tour_json, files));
        return envelope->finish();
    };
    // Only the three kPageSlots reach here, so any slot other than the two named is {{TOUR_JSON}}.
    // A template holding that slot twice runs put_tour, and so the envelope, once per occurrence.
    auto put_slot = [&](std::string_view placeholder) -> Status {
        if (placeholder == "{{SKIN_CSS}}") return out(record.skin_css);
        if (placeholder == "{{RUNTIME_TAG}}")
            return out("<script>" + record.runtime_js + "</script>");
        return put_tour();
    };
    // The flush runs only when every piece succeeded; it pushes out the last buffered bytes, which
    // put alone may have left below the threshold.
    Status st = for_each_template_piece(record.html_template, out, put_slot);
    if (st) st = page.flush();
    if (!st) return fail(std::move(st).error());
    // Catches a cancel that arrived after put_document's last check, before the file replaces its
    // target.
    if (cancelled()) return fail(Error(kExportCancelled));
    TRY_STATUS(file->commit());
    return output;
}

// Viewer packages get the "tltour" extension and Zstd at level 19; plain archives get "zip" and
// Deflate at level 9. In both, files matching is_stored_media are stored at level 0.
Result<std::string> write_export_archive(const ExportArgs& record,
                                         const std::vector<ExportedFile>& files, EventSink& events) {
    std::string output = with_default_extension(record.output_path,
                                                record.viewer_package ? "tltour" : "zip");
    auto file = AtomicFile::create(output);
    if (!file) return file.error();
    zip::FdOutput sink(file->fd());
    zip::Writer writer(sink);
    zip::EntryOptions packed;
    packed.method = record.viewer_package ? zip::Method::Zstd : zip::Method::Deflate;
    packed.level = record.viewer_package ? 19 : 9;
    zip::EntryOptions stored;
    stored.method = zip::Method::Stored;
    stored.level = 0;

    // Any failure drops the temporary file: a previous export of the same name stays.
    auto fail = [&](Error e) -> Result<std::string> {
        file->discard();
        return e;
    };
    const size_t n = files.size();
    for (size_t i = 0; i < n; ++i) {
        if (cancelled()) return fail(Error(kExportCancelled));
        const ExportedFile& f = files[i];
        const zip::EntryOptions& opts = is_stored_media(f.file_name) ? stored : packed;
        // A file with a source is read from disk by the ZIP writer; a file held in memory is added
        // from its bytes.
        Status st = f.source ? writer.add_file(f.entry_name(), *f.source, opts)
                             : writer.add_entry(f.entry_name(), std::string_view(f.data), opts);
        if (!st) return fail(std::move(st).error());
        report_writing(events, i + 1, n, f.file_name);
    }
    auto add = [&](const std::string& name, std::string_view text) {
        return writer.add_entry(name, text, packed);
    };
    // The non-image entries always use the packed options, whatever their names.
    if (Status st = add("tour.json", record.tour_json); !st) return fail(std::move(st).error());
    // The runtime file is written only when there is a runtime; index.html's external tag names it
    // either way.
    if (!record.runtime_js.empty())
        if (Status st = add("skyweavejs.bundle.umd.js", record.runtime_js); !st)
            return fail(std::move(st).error());
    if (Status st = add("index.html", page_html(record)); !st) return fail(std::move(st).error());
    if (record.include_embed_snippet)
        if (Status st = add("embed.html", kEmbedSnippet); !st) return fail(std::move(st).error());
    for (const auto& extra : record.extra_files) {
        if (cancelled()) return fail(Error(kExportCancelled));
        // Paths are checked one by one, so an unsafe path fails the export after earlier entries
        // were written; fail then discards the temporary file.
        if (auto refused = validate_extra_file_path(extra.path)) return fail(Error(*refused));
        if (Status st = add(extra.path, extra.content); !st) return fail(std::move(st).error());
    }
    if (Status st = writer.finish(); !st) return fail(std::move(st).error());
    if (cancelled()) return fail(Error(kExportCancelled));
    if (Status st = file->commit(); !st) return std::move(st).error();
    return output;
}

// Writes straight into output_path with no temporary folder, so a failure or cancel leaves the
// files already written. The path is returned as given, without a default extension.
Result<std::string> write_export_folder(const ExportArgs& record,
                                        const std::vector<ExportedFile>& files, EventSink& events) {
    const fs::path root(record.output_path);
    std::error_code ec;
    // Creating images/ also creates the root; an error here stops the export before any file is
    // written.
    fs::create_directories(root / "images", ec);
    if (ec) return Error(ec.message() + ": " + (root / "images").string());
    const size_t n = files.size();
    for (size_t i = 0; i < n; ++i) {
        if (cancelled()) return Error(kExportCancelled);
        const ExportedFile& f = files[i];
        fs::path target = root / f.entry_name();
        fs::create_directories(target.parent_path(), ec);
        // An output the asset pass spilled beside the folder is moved into place; a copy is
        // left for when the two are on different file systems.
        if (f.spilled) fs::rename(*f.source, target, ec);
        // A copy is made when the file was not spilled, or when the rename failed and set ec. A
        // successful rename clears ec and leaves nothing more to do. A file without a source is
        // written from memory below.
        if (f.source && (!f.spilled || ec)) {
            // Streamed by the kernel; never read whole into memory.
            ec.clear();
            // overwrite_existing replaces a file left at the same place by an earlier export.
            fs::copy_file(*f.source, target, fs::copy_options::overwrite_existing, ec);
            if (ec) return Error(ec.message() + ": " + target.string());
        } else if (!f.source) {
            TRY_STATUS(write_plain_file(target, f.data));
        }
        report_writing(events, i + 1, n, f.file_name);
    }
    // tour.json gets the document unescaped; index.html carries its own escaped copy through
    // page_html.
    TRY_STATUS(write_plain_file(root / "tour.json", record.tour_json));
    if (!record.runtime_js.empty())
        TRY_STATUS(write_plain_file(root / "skyweavejs.bundle.umd.js", record.runtime_js));
    TRY_STATUS(write_plain_file(root / "index.html", page_html(record)));
    if (record.include_embed_snippet) TRY_STATUS(write_plain_file(root / "embed.html", kEmbedSnippet));
    return record.output_path;
}

// Each path is validated before its file is written, so files before a refused one are already on
// disk. Backslashes become '/' so that a Windows-style relative path makes subfolders.
Status write_extra_files(const std::string& output_path, const std::vector<ExtraFile>& files) {
    for (const auto& f : files) {
        if (auto refused = validate_extra_file_path(f.path)) return Error(*refused);
        std::string relative = f.path;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        fs::path target = fs::path(output_path) / relative;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) return Error(ec.message() + ": " + target.parent_path().string());
        TRY_STATUS(write_plain_file(target, f.content));
    }
    return {};
}

}  // namespace trelluna
