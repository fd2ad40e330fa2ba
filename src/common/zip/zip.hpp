// Our own ZIP reader and writer (single-disk archives; Stored, Deflate and Zstandard entries).
//
// Writing: a `Writer` streams entries one after the other into an `Output`. Each entry is started
// with `begin_entry`, fed with `write` and closed with `end_entry` (or added whole with
// `add_entry` / `add_file`); `finish` writes the central directory. CRC-32 and sizes are patched
// into the local header once an entry ends, so archives need no data descriptors. ZIP64 records
// appear only when an entry, an offset or the entry count passes the 32-bit limits (or when
// `WriterOptions::force_zip64` asks for them), so ordinary archives stay classic ZIP.
//
// Reading: `Archive::open` parses the central directory once and refuses archives whose names
// could escape an extraction folder (absolute paths, "..", backslashes, drive prefixes, NUL), are
// not UTF-8, are not written plainly ("./a", "a//b", "a/."), differ from the name in the entry's
// local header or Unicode path field, or appear twice, and entries marked as folders by their
// attributes under a file's name. Other readers resolve such names each in their own way, so any
// of these could make one archive read as two different ones.
// Entries are handed out by index; `Archive` may be shared between threads (all reads are
// positional). Every extraction checks that the data stays within the declared size and
// that CRC-32 and actual size match the directory: a mismatch is an error, never silent output.
// A compressed entry declaring far more than its stored data can hold is refused before it is
// inflated (`check_inflation`), so a small archive cannot fill a disk.
//
// Typical use:
//   auto file = AtomicFile::create(target);            // common/atomic_file.hpp
//   zip::FdOutput out(file->fd());
//   zip::Writer w(out);
//   w.add_entry("index.html", html, {zip::Method::Deflate, 6});
//   w.add_file("media/a.jpg", path, {zip::Method::Stored});
//   w.finish(); file->commit();
//
//   auto a = zip::Archive::open(path);                 // parses the directory once
//   for (size_t i = 0; i < (*a)->size(); ++i) (*a)->extract_to_fd(i, fd);   // any thread
//
// Error texts: "i/o error" for the layer's own file steps, "invalid Zip archive: …" for damaged
// data, "unsupported Zip archive: …" for features we do not read, "specified file not found in
// archive" for a missing name. The system's error travels as the cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/result.hpp"

namespace trelluna::zip {

enum class Method : uint16_t { Stored = 0, Deflate = 8, Zstd = 93 };

// MS-DOS time stamp words as stored in the headers.
struct DosTime {
    uint16_t time = 0x0000;
    uint16_t date = 0x0021;  // 1980-01-01, the earliest the format can hold
    bool operator==(const DosTime&) const = default;
};
inline constexpr DosTime kEarliestDosTime{};
// Local civil time → DOS words; years outside 1980..2107 clamp to the nearest end.
DosTime to_dos_time(int year, int month, int day, int hour, int minute, int second);

uint32_t crc32(uint32_t crc, const void* data, size_t size);

// Where the writer's bytes go. `write_at` overwrites bytes already written (header patching).
class Output {
public:
    virtual ~Output() = default;
    virtual Status write(const void* data, size_t size) = 0;
    virtual Status write_at(uint64_t offset, const void* data, size_t size) = 0;
};

// An Output on an open file descriptor (not owned), positioned at its current end.
class FdOutput final : public Output {
public:
    explicit FdOutput(int fd) : fd_(fd) {}
    Status write(const void* data, size_t size) override;
    Status write_at(uint64_t offset, const void* data, size_t size) override;

private:
    int fd_;
};

struct EntryOptions {
    Method method = Method::Deflate;
    int level = 6;  // Deflate 0..9, Zstandard 1..22
    DosTime mtime = kEarliestDosTime;
    // Expected uncompressed size, when known: an entry expected to pass 4 GiB gets ZIP64 fields
    // reserved in its local header. Without it, such an entry fails with
    // "Large file option has not been set".
    std::optional<uint64_t> size_hint;
};

struct WriterOptions {
    bool force_zip64 = false;  // ZIP64 records on every entry and the end (for interoperability tests)
    size_t buffer_size = 1 << 20;
};

class Writer {
public:
    explicit Writer(Output& out, WriterOptions options = {});
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Names are stored as given ('/' separates folders; UTF-8 flag set for non-ASCII names).
    // A name already in the archive fails with "invalid Zip archive: Duplicate filename".
    Status begin_entry(const std::string& name, const EntryOptions& options = {});
    Status write(const void* data, size_t size);
    Status write(std::span<const uint8_t> data) { return write(data.data(), data.size()); }
    Status end_entry();

    Status add_entry(const std::string& name, std::span<const uint8_t> data,
                     const EntryOptions& options = {});
    Status add_entry(const std::string& name, std::string_view text,
                     const EntryOptions& options = {});

    // Adds the file at `path` as one entry, streamed through the writer's buffer. An unreadable
    // file fails with "failed to open <path>" before the entry is started.
    Status add_file(const std::string& name, const std::filesystem::path& path,
                    const EntryOptions& options = {});
    // Copies everything readable from `fd` into the open entry (the system's error on failure).
    Status write_from_fd(int fd);

    // Writes the central directory and end records; an entry still open is ended first.
    Status finish();

    // Bytes of the archive so far (some may still sit in the writer's buffer until `finish`).
    uint64_t bytes_written() const { return offset_; }
    size_t entry_count() const { return central_.size(); }

private:
    struct Pending;
    struct CentralRecord {
        std::string name;
        Method method;
        uint16_t flags;
        DosTime mtime;
        uint32_t crc;
        uint64_t compressed;
        uint64_t uncompressed;
        uint64_t local_offset;
        bool zip64_local;
    };
    Status emit(const void* data, size_t size);
    Status flush_buffer();
    Status patch(uint64_t offset, const void* data, size_t size);
    Status flush_compressed(bool final);
    void abandon();

    Output& out_;
    WriterOptions options_;
    uint64_t offset_ = 0;
    std::vector<uint8_t> buffer_;
    uint64_t buffer_start_ = 0;  // archive offset of buffer_[0]
    bool failed_ = false;
    bool finished_ = false;
    std::vector<CentralRecord> central_;
    std::unordered_set<std::string> names_;
    std::unique_ptr<Pending> pending_;
};

struct Entry {
    std::string name;
    Method method = Method::Stored;  // raw value may be any u16; see `method_supported`
    uint16_t raw_method = 0;
    uint16_t flags = 0;
    DosTime mtime;
    uint32_t crc = 0;
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;
    uint64_t local_offset = 0;
    uint16_t made_by = 0;
    uint32_t external_attr = 0;

    // A name ending with '/', the MS-DOS directory attribute, or a Unix directory mode.
    bool is_directory() const;
    // A Unix symbolic link (its data would be the link target): never extracted as a file.
    bool is_symlink() const;
    bool encrypted() const { return flags & 0x1; }
};

struct ReaderLimits {
    uint64_t max_entries = 1'000'000;
};

// Compression-bomb rule. Real media is stored or barely shrinks (a flat black 8K JPEG deflates
// about 500:1), project documents about 30:1; only degenerate data reaches Deflate's ceiling of
// about 1030:1. So data that would inflate to more than `kMaxInflateRatio` times its stored size
// is refused once it passes `kInflateRatioFloor`, which keeps small degenerate files readable.
inline constexpr uint64_t kMaxInflateRatio = 1000;
inline constexpr uint64_t kInflateRatioFloor = 64ull << 20;
// Fails with "invalid Zip archive: <what> would inflate …" when `inflated` bytes from `stored`
// bytes break the rule. `what` names the data ("entry \"x\"", "the assets").
Status check_inflation(uint64_t stored, uint64_t inflated, const std::string& what);

// Receives decompressed data; returning an error stops the extraction with that error.
using ChunkSink = std::function<Status(const uint8_t* data, size_t size)>;

class Archive {
public:
    // Opens and parses the archive at `path` (kept open until destruction).
    static Result<std::unique_ptr<Archive>> open(const std::filesystem::path& path,
                                                 ReaderLimits limits = {});
    // Same, on a file descriptor that the archive takes over (closed on failure too).
    static Result<std::unique_ptr<Archive>> from_fd(int fd, ReaderLimits limits = {});
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }
    const Entry& entry(size_t index) const { return entries_.at(index); }
    std::optional<size_t> find(std::string_view name) const;
    uint64_t file_size() const { return file_size_; }

    // Streams entry `index`, decompressed and verified, into `sink`. Safe to call from several
    // threads at once. Fails when a compressed entry's declared size breaks `check_inflation`,
    // when the data runs past its declared size (as soon as it does, while inflating), falls short
    // of it, or its CRC-32 differs; a sink error is passed through unchanged.
    Status extract(size_t index, const ChunkSink& sink) const;
    // Reads a whole entry into memory, refusing one whose declared size exceeds `max_size`.
    Result<std::string> read(size_t index, uint64_t max_size) const;
    // Extracts entry `index` into the open file `fd` (written from its current position).
    Status extract_to_fd(size_t index, int fd) const;

private:
    Archive() = default;
    Status parse(ReaderLimits limits);
    Status check_local_name(const Entry& e) const;
    Status pread_exact(uint64_t offset, void* data, size_t size) const;
    Result<uint64_t> data_offset(const Entry& e) const;

    int fd_ = -1;
    uint64_t file_size_ = 0;
    uint64_t cd_offset_ = 0;  // data of entries must end before the central directory
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> by_name_;
};

// True when `name`, taken as a relative path, stays inside any folder it is extracted into and
// reads as the same path everywhere: not empty, no leading '/', no backslash, no drive prefix, no
// NUL, no "." or ".." component, no empty component but a folder's trailing '/', valid UTF-8.
bool is_safe_entry_name(std::string_view name);

}  // namespace trelluna::zip
