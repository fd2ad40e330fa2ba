/*
 * Reads ZIP archives: open or from_fd takes a descriptor, and parse finds the end record (or the
 * ZIP64 end record when a locator precedes it), then walks the central directory once, checking
 * each entry's name, bounds and local-header name while filling entries_ and by_name_. After parse
 * no member changes. extract re-reads the local header to find the data, reads it with pread in
 * chunks, inflates Deflate or Zstandard data, and passes each piece through a size and CRC gate to
 * the caller's sink. read and extract_to_fd are sinks built on extract, and positional reads let
 * extractions run concurrently.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/utf8.hpp"
#include "common/zip/zip.hpp"
#include "common/zip/zip_format.hpp"

namespace trelluna::zip {

using namespace detail;

namespace {

// The text of an errno value alone; parse and open add "i/o error" as the outer context.
Error sys_error(int err) { return Error(std::strerror(err)); }
Error invalid(const std::string& what) { return Error("invalid Zip archive: " + what); }
Error unsupported(const std::string& what) { return Error("unsupported Zip archive: " + what); }

std::string quote_name(const std::string& name) { return "\"" + name + "\""; }

// Largest single pread of compressed data in extract: 1 MiB.
constexpr size_t kChunk = 1 << 20;

// Info-ZIP's Unicode path field: version byte, CRC-32 of the header's name, the name in UTF-8.
constexpr uint16_t kUnicodePathExtraId = 0x7075;

}  // namespace

bool Entry::is_symlink() const {
    // The host system is the high byte of made_by; 0170000 masks the st_mode file-type bits and
    // 0120000 is the symbolic-link type.
    const uint16_t host = made_by >> 8;
    // Unix (3) and OS X (19) keep the st_mode bits in the upper half of the attributes.
    if (host != 3 && host != 19) return false;
    return ((external_attr >> 16) & 0170000u) == 0120000u;
}

bool Entry::is_directory() const {
    if (!name.empty() && name.back() == '/') return true;
    if (external_attr & 0x10) return true;  // MS-DOS attribute, set by writers of every system
    const uint16_t host = made_by >> 8;
    // The mode's directory bit. Readers test that bit alone, so the device and socket types that
    // carry it count as folders too; none of them is a file.
    return (host == 3 || host == 19) && ((external_attr >> 16) & 0040000u);
}

bool is_safe_entry_name(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    // Refuses any name whose second character is ':', such as "a:b", not only drive letters.
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive prefix such as C:
    // Splits on '/'; start reaches name.size() after a trailing '/', giving one empty last part.
    // E.g. "a//b" yields "a", "", "b" and fails on the empty middle part, while "dir/" yields
    // "dir", "" and passes.
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find('/', start);
        const bool last = end == std::string_view::npos;
        if (last) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        // Readers that resolve names drop "." and empty components, and the name becomes another.
        // A folder's trailing '/' leaves the one empty component allowed.
        if (part == ".." || part == "." || (part.empty() && !last)) return false;
        start = end + 1;
    }
    return is_valid_utf8(name);
}

Status check_inflation(uint64_t stored, uint64_t inflated, const std::string& what) {
    // Dividing instead of multiplying stored by 1000 cannot overflow. E.g. 104,857,600 bytes from
    // 50,000 stored: 104,857,600 / 1000 = 104,857 > 50,000, so it is refused; from 200,000 stored
    // it passes. Any size up to 64 MiB passes.
    if (inflated <= kInflateRatioFloor || inflated / kMaxInflateRatio <= stored) return {};
    return invalid(what + " would inflate to " + std::to_string(inflated) + " bytes from " + std::to_string(stored) +
                   " stored bytes, more than " + std::to_string(kMaxInflateRatio) +
                   " times the stored size: refused as a compression bomb");
}

Archive::~Archive() {
    if (fd_ >= 0) ::close(fd_);
}

Result<std::unique_ptr<Archive>> Archive::open(const std::filesystem::path& path, ReaderLimits limits) {
    // The descriptor moves to from_fd, which owns it from here, so this function never closes it
    // itself.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return sys_error(errno).context("i/o error");
    return from_fd(fd, limits);
}

Result<std::unique_ptr<Archive>> Archive::from_fd(int fd, ReaderLimits limits) {
    // Giving the descriptor to the Archive at once makes every early return below close it through
    // the destructor.
    std::unique_ptr<Archive> a(new Archive());
    a->fd_ = fd;
    struct stat st {};
    if (::fstat(a->fd_, &st) != 0) return sys_error(errno).context("i/o error");
    // A FIFO, device or folder is refused with EISDIR's text under "i/o error", before st_size is
    // trusted as a length.
    if (!S_ISREG(st.st_mode)) return sys_error(EISDIR).context("i/o error");
    a->file_size_ = static_cast<uint64_t>(st.st_size);
    TRY_STATUS(a->parse(limits));
    return a;
}

// Loops because pread may return fewer bytes than asked. EINTR is retried, and a zero return means
// the file ends before offset + size, which is reported as damaged data.
Status Archive::pread_exact(uint64_t offset, void* data, size_t size) const {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return sys_error(errno);
        }
        if (n == 0) return invalid("unexpected end of file");
        p += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return {};
}

Status Archive::parse(ReaderLimits limits) {
    // Shorter than a bare 22-byte end record, so no end record can be present.
    if (file_size_ < kEndSize) return invalid("no end of central directory record");
    // The end record sits in the last 22 bytes plus at most a 65,535-byte comment.
    const uint64_t tail_size = std::min<uint64_t>(file_size_, kEndSize + kMax16);
    std::vector<uint8_t> tail(tail_size);
    if (Status st = pread_exact(file_size_ - tail_size, tail.data(), tail.size()); !st.ok())
        return std::move(st).error().context("i/o error");
    std::optional<size_t> end_at;
    // Scans backward from the last place a 22-byte record fits, so the candidate nearest the end
    // wins. It is taken only if its comment length at +20 fits in the tail; e.g. a 100-byte file
    // gives tail_size 100 and starts at i = 78.
    for (size_t i = tail_size - kEndSize + 1; i-- > 0;) {
        if (get32(&tail[i]) == kEndSig && i + kEndSize + get16(&tail[i + 20]) <= tail_size) {
            end_at = i;
            break;
        }
    }
    if (!end_at) return invalid("no end of central directory record");
    const uint8_t* e = &tail[*end_at];
    // Archive offset of the end record, since the tail starts at file_size_ - tail_size.
    const uint64_t end_offset = file_size_ - tail_size + *end_at;
    // Disk numbers at +4 and +6, entry counts at +8 and +10, directory size and offset at +12 and
    // +16; a ZIP64 end record replaces them all.
    uint32_t disk = get16(e + 4), cd_disk = get16(e + 6);
    uint64_t count_disk = get16(e + 8), count = get16(e + 10);
    uint64_t cd_size = get32(e + 12), cd_offset = get32(e + 16);
    // The central directory must end at or before this offset: the end record, or the ZIP64 end
    // record when one is found.
    uint64_t directory_end = end_offset;

    // A ZIP64 locator directly before the end record points at the ZIP64 end record.
    if (end_offset >= kZip64LocatorSize) {
        uint8_t loc[kZip64LocatorSize];
        if (Status st = pread_exact(end_offset - kZip64LocatorSize, loc, sizeof loc); !st.ok())
            return std::move(st).error().context("i/o error");
        if (get32(loc) == kZip64LocatorSig) {
            // The locator's field at +16 holds the total number of disks; more than one is
            // refused.
            if (get32(loc + 16) > 1) return unsupported("multi-disk archives are not supported");
            const uint64_t z64 = get64(loc + 8);
            // The whole 56-byte ZIP64 end record must fit between z64 and the locator; comparing
            // without adding to z64 keeps a huge offset from wrapping.
            if (z64 > end_offset - kZip64LocatorSize || end_offset - kZip64LocatorSize - z64 < kZip64EndSize)
                return invalid("ZIP64 end record out of bounds");
            uint8_t r[kZip64EndSize];
            if (Status st = pread_exact(z64, r, sizeof r); !st.ok()) return std::move(st).error().context("i/o error");
            if (get32(r) != kZip64EndSig) return invalid("bad ZIP64 end record signature");
            disk = get32(r + 16);
            cd_disk = get32(r + 20);
            count_disk = get64(r + 24);
            count = get64(r + 32);
            cd_size = get64(r + 40);
            cd_offset = get64(r + 48);
            directory_end = z64;
        }
    }
    // Single-disk only: both disk numbers zero and the count on this disk equal to the total.
    if (disk != 0 || cd_disk != 0 || count_disk != count)
        return unsupported("multi-disk archives are not supported");
    // The subtraction form keeps cd_offset + cd_size from overflowing.
    if (cd_offset > directory_end || cd_size > directory_end - cd_offset)
        return invalid("central directory out of bounds");
    if (count > limits.max_entries) return invalid("too many entries (" + std::to_string(count) + ")");
    // Each central header takes at least 46 bytes, so a count that needs more than cd_size is
    // refused before any allocation for it.
    if (count * kCentralHeaderSize > cd_size) return invalid("central directory is truncated");
    cd_offset_ = cd_offset;

    // The whole directory is read at once; the bounds check above limits it to the file's size.
    std::vector<uint8_t> cd(cd_size);
    if (Status st = pread_exact(cd_offset, cd.data(), cd.size()); !st.ok())
        return std::move(st).error().context("i/o error");
    entries_.reserve(count);
    by_name_.reserve(count);
    size_t pos = 0;
    for (uint64_t i = 0; i < count; ++i) {
        // cd.size() - pos cannot wrap, because pos only advances by lengths already checked to
        // fit.
        if (cd.size() - pos < kCentralHeaderSize || get32(&cd[pos]) != kCentralSig)
            return invalid("central directory is truncated or damaged");
        const uint8_t* h = &cd[pos];
        Entry en;
        en.made_by = get16(h + 4);
        en.flags = get16(h + 8);
        en.raw_method = get16(h + 10);
        en.method = static_cast<Method>(en.raw_method);
        en.mtime = DosTime{get16(h + 12), get16(h + 14)};
        en.crc = get32(h + 16);
        en.compressed_size = get32(h + 20);
        en.uncompressed_size = get32(h + 24);
        const size_t name_len = get16(h + 28), extra_len = get16(h + 30), comment_len = get16(h + 32);
        const uint32_t start_disk = get16(h + 34);
        en.external_attr = get32(h + 38);
        en.local_offset = get32(h + 42);
        // Name, extra and comment must lie inside the directory; each is at most 65,535 bytes, so
        // their sum cannot overflow.
        if (cd.size() - pos - kCentralHeaderSize < name_len + extra_len + comment_len)
            return invalid("central directory is truncated or damaged");
        en.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), name_len);
        // ZIP64 extra: only the fields saturated in the fixed header are present, in this order.
        const uint8_t* x = h + kCentralHeaderSize + name_len;
        // Walks extra blocks of id and length; a trailing fragment under 4 bytes is ignored, but a
        // block whose length runs past the extra area is an error.
        for (size_t xp = 0; xp + 4 <= extra_len;) {
            const uint16_t id = get16(x + xp), len = get16(x + xp + 2);
            if (xp + 4 + len > extra_len) return invalid("damaged extra field in " + quote_name(en.name));
            if (id == kZip64ExtraId) {
                const uint8_t* f = x + xp + 4;
                size_t left = len;
                // Consumes the next 8-byte value, failing when the block holds fewer bytes than
                // the saturated fields need.
                auto take = [&](uint64_t& v) -> bool {
                    if (left < 8) return false;
                    v = get64(f);
                    f += 8;
                    left -= 8;
                    return true;
                };
                // E.g. when only compressed_size is 0xFFFFFFFF, its value comes from the first 8
                // bytes of the block, since uncompressed_size was not saturated.
                if (en.uncompressed_size == kMax32 && !take(en.uncompressed_size))
                    return invalid("damaged ZIP64 field in " + quote_name(en.name));
                if (en.compressed_size == kMax32 && !take(en.compressed_size))
                    return invalid("damaged ZIP64 field in " + quote_name(en.name));
                if (en.local_offset == kMax32 && !take(en.local_offset))
                    return invalid("damaged ZIP64 field in " + quote_name(en.name));
            }
            // Some readers take this name in place of the header's: it must be the same one.
            if (id == kUnicodePathExtraId && len >= 5 && x[xp + 4] == 1 &&
                std::string_view(reinterpret_cast<const char*>(x + xp + 9), len - 5) != en.name)
                return invalid("unsafe entry name " + quote_name(en.name) + " (named " +
                               quote_name(std::string(reinterpret_cast<const char*>(x + xp + 9), len - 5)) +
                               " in its Unicode path field)");
            xp += 4 + len;
        }
        pos += kCentralHeaderSize + name_len + extra_len + comment_len;

        // Disk 0 and the saturated value 0xFFFF are accepted; any other start disk is refused.
        if (start_disk != 0 && start_disk != kMax16) return unsupported("multi-disk archives are not supported");
        if (!is_safe_entry_name(en.name)) return invalid("unsafe entry name " + quote_name(en.name));
        // A first bound: the local header and compressed data must fit before the central
        // directory. The local name and extra lengths are known only from the local header, so
        // data_offset checks again at extraction.
        if (en.local_offset > cd_offset || cd_offset - en.local_offset < kLocalHeaderSize ||
            en.compressed_size > cd_offset - en.local_offset - kLocalHeaderSize)
            return invalid("entry " + quote_name(en.name) + " lies outside the archive data");
        // Reads every entry's local header during parse, so opening costs one small pread per
        // entry.
        TRY_STATUS(check_local_name(en));
        // emplace keeps the first index and reports the clash, and the whole archive is refused.
        if (!by_name_.emplace(en.name, entries_.size()).second)
            return invalid("duplicate entry name " + quote_name(en.name));
        // Readers that go by the attributes would take it for the folder "name/".
        if (en.name.back() != '/' && en.is_directory())
            return invalid("entry " + quote_name(en.name) + " is marked as a folder but named as a file");
        // Pushed after the emplace that used entries_.size(), so by_name_ values index entries_.
        entries_.push_back(std::move(en));
    }
    return {};
}

std::optional<size_t> Archive::find(std::string_view name) const {
    // A std::string is built for the lookup; names match byte for byte.
    auto it = by_name_.find(std::string(name));
    if (it == by_name_.end()) return std::nullopt;
    return it->second;
}

// Readers that take an entry's name from its local header must find the directory's name there.
Status Archive::check_local_name(const Entry& e) const {
    const uint64_t room = cd_offset_ - e.local_offset;  // at least a local header, checked by the caller
    // Reads the fixed header plus as many bytes as the directory's name needs, never past
    // cd_offset_; when the local name has the same length, this one read holds it whole.
    std::vector<uint8_t> h(static_cast<size_t>(std::min<uint64_t>(room, kLocalHeaderSize + e.name.size())));
    if (Status st = pread_exact(e.local_offset, h.data(), h.size()); !st.ok()) return std::move(st).error();
    if (get32(h.data()) != kLocalSig) return invalid("bad local header of " + quote_name(e.name));
    const size_t length = get16(h.data() + 26);
    // The local name must end before the central directory; e.g. room 40 allows a name of at most
    // 10 bytes.
    if (length > room - kLocalHeaderSize)
        return invalid("entry " + quote_name(e.name) + " lies outside the archive data");
    std::string local(reinterpret_cast<const char*>(h.data()) + kLocalHeaderSize, h.size() - kLocalHeaderSize);
    // A name of another length cannot match; it is still read so the error can show it.
    if (length != e.name.size()) {
        local.resize(length);
        if (Status st = pread_exact(e.local_offset + kLocalHeaderSize, local.data(), length); !st.ok())
            return std::move(st).error();
    }
    if (local != e.name)
        return invalid("unsafe entry name " + quote_name(e.name) + " (named " + quote_name(local) +
                       " in its local header)");
    return {};
}

Result<uint64_t> Archive::data_offset(const Entry& e) const {
    uint8_t h[kLocalHeaderSize];
    if (Status st = pread_exact(e.local_offset, h, sizeof h); !st.ok()) return std::move(st).error();
    if (get32(h) != kLocalSig) return invalid("bad local header of " + quote_name(e.name));
    // The local header's own name and extra lengths at +26 and +28 place the data; e.g.
    // local_offset 100, a 9-byte name and 20 bytes of extra give 100 + 30 + 9 + 20 = 159.
    const uint64_t data = e.local_offset + kLocalHeaderSize + get16(h + 26) + get16(h + 28);
    // Data start plus compressed size must end at or before cd_offset_, written without adding so
    // it cannot wrap.
    if (data > cd_offset_ || e.compressed_size > cd_offset_ - data)
        return invalid("entry " + quote_name(e.name) + " lies outside the archive data");
    return data;
}

Status Archive::extract(size_t index, const ChunkSink& sink) const {
    if (index >= entries_.size()) return Error("specified file not found in archive");
    const Entry& e = entries_[index];
    // These refusals come before any data is read.
    if (e.encrypted()) return unsupported("encrypted entry " + quote_name(e.name));
    if (e.is_symlink()) return unsupported("link entry " + quote_name(e.name));
    // Tests raw_method because the cast to Method keeps any 16-bit value, so method alone does not
    // show an unknown one.
    if (e.raw_method != 0 && e.raw_method != 8 && e.raw_method != 93)
        return unsupported("compression method " + std::to_string(e.raw_method) + " of " + quote_name(e.name));
    if (e.method == Method::Stored && e.compressed_size != e.uncompressed_size)
        return invalid("stored entry " + quote_name(e.name) + " has inconsistent sizes");
    // The bomb check uses declared sizes, before any byte is inflated; stored entries skip it
    // since their output equals their input.
    if (e.method != Method::Stored)
        TRY_STATUS(check_inflation(e.compressed_size, e.uncompressed_size, "entry " + quote_name(e.name)));
    auto data = data_offset(e);
    if (!data.ok()) return data.error();

    const uint64_t declared = e.uncompressed_size;
    uint64_t produced = 0;
    uint32_t crc = 0;
    // The only path to the sink: it refuses bytes beyond the declared size before the sink sees
    // them and keeps the running size and CRC. E.g. declared 10, produced 8, and a 4-byte chunk
    // fails since 4 > 2; produced never exceeds declared, so the subtraction cannot wrap.
    auto deliver = [&](const uint8_t* p, size_t n) -> Status {
        if (n > declared - produced)
            return invalid("entry " + quote_name(e.name) + " holds more data than its declared size");
        produced += n;
        crc = crc32(crc, p, n);
        return sink(p, n);
    };

    // The compressed size capped at 1 MiB, and at least 1 byte so an empty entry still gets a
    // usable buffer.
    std::vector<uint8_t> in(static_cast<size_t>(std::min<uint64_t>(kChunk, std::max<uint64_t>(e.compressed_size, 1))));
    std::vector<uint8_t> out;
    z_stream z{};
    bool z_live = false;
    ZSTD_DCtx* zstd = nullptr;
    // Releases the zlib and Zstandard state on every return path below, including each TRY_STATUS.
    struct Cleanup {
        z_stream* z;
        bool* live;
        ZSTD_DCtx** d;
        ~Cleanup() {
            if (*live) inflateEnd(z);
            if (*d) ZSTD_freeDCtx(*d);
        }
    } cleanup{&z, &z_live, &zstd};
    if (e.method == Method::Deflate) {
        // Negative window bits select raw Deflate, without the zlib header and trailer, which is
        // how ZIP stores it.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Error("inflate init failed");
        z_live = true;
        out.resize(256 * 1024);
    } else if (e.method == Method::Zstd) {
        zstd = ZSTD_createDCtx();
        if (!zstd) return Error("zstd init failed");
        // A bounded window keeps a hostile frame from asking for gigabytes of memory.
        ZSTD_DCtx_setParameter(zstd, ZSTD_d_windowLogMax, 27);
        // With windowLogMax 27, a frame needing a window over 2^27 bytes (128 MiB) fails as a
        // Zstandard error.
        out.resize(ZSTD_DStreamOutSize());
    }

    // Stored data has no end marker, so it counts as complete; compressed methods must reach their
    // stream's end.
    bool stream_end = e.method == Method::Stored;
    // Starts non-zero so the first inner loop runs; afterward 0 means a frame has just ended.
    size_t zstd_hint = 1;
    uint64_t offset = *data, left = e.compressed_size;
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, in.size()));
        TRY_STATUS(pread_exact(offset, in.data(), n));
        offset += n;
        left -= n;
        if (e.method == Method::Stored) {
            TRY_STATUS(deliver(in.data(), n));
            continue;
        }
        if (e.method == Method::Deflate) {
            // Compressed bytes in a later chunk after Z_STREAM_END are trailing data and are
            // refused.
            if (stream_end) return invalid("entry " + quote_name(e.name) + " has data after its end");
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(n);
            // Inflates until this chunk is used up; a completely filled output buffer may mean
            // more output is pending, so the loop runs again.
            for (;;) {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                const int r = inflate(&z, Z_NO_FLUSH);
                // Z_BUF_ERROR only means no progress was possible with the input given; the
                // truncation check after the loop catches a stream that never ends.
                if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
                    return invalid("damaged compressed data in " + quote_name(e.name));
                const size_t got = out.size() - z.avail_out;
                if (got) TRY_STATUS(deliver(out.data(), got));
                if (r == Z_STREAM_END) {
                    stream_end = true;
                    // Leftover input in this chunk after the stream's end is trailing data.
                    if (z.avail_in > 0) return invalid("entry " + quote_name(e.name) + " has data after its end");
                    break;
                }
                if (z.avail_out != 0 || got == 0) break;  // input used up, all output flushed
            }
        } else {
            ZSTD_inBuffer zin{in.data(), n, 0};
            // Continues while input remains or the decoder reports more to flush; it stops once
            // this chunk is consumed and the output buffer was not filled, so nothing is pending.
            while (zin.pos < zin.size || zstd_hint != 0) {
                ZSTD_outBuffer zout{out.data(), out.size(), 0};
                zstd_hint = ZSTD_decompressStream(zstd, &zout, &zin);
                if (ZSTD_isError(zstd_hint))
                    return invalid("damaged compressed data in " + quote_name(e.name) + " (" +
                                   ZSTD_getErrorName(zstd_hint) + ")");
                if (zout.pos) TRY_STATUS(deliver(out.data(), zout.pos));
                if (zin.pos == zin.size && zout.pos < zout.size) break;
            }
            // A chunk boundary inside a frame leaves this false until a later chunk completes the
            // frame.
            stream_end = zstd_hint == 0;
        }
    }
    // An empty Zstandard entry holds no frame, so it is reported as truncated.
    if (e.method == Method::Zstd && e.compressed_size == 0) stream_end = false;
    if (!stream_end) return invalid("compressed data of " + quote_name(e.name) + " is truncated");
    // Output short of the declared size fails here; output beyond it was already refused in
    // deliver.
    if (produced != declared)
        return invalid("entry " + quote_name(e.name) + " is shorter than its declared size");
    // The CRC covers exactly the bytes handed to the sink.
    if (crc != e.crc) return invalid("checksum mismatch in " + quote_name(e.name));
    return {};
}

Result<std::string> Archive::read(size_t index, uint64_t max_size) const {
    if (index >= entries_.size()) return Error("specified file not found in archive");
    const Entry& e = entries_[index];
    // The declared size is checked before reserving, so the reservation stays within max_size, and
    // deliver keeps the output from exceeding the declared size.
    if (e.uncompressed_size > max_size)
        return invalid("entry " + quote_name(e.name) + " is too large (" + std::to_string(e.uncompressed_size) +
                       " bytes, limit " + std::to_string(max_size) + ")");
    std::string text;
    text.reserve(static_cast<size_t>(e.uncompressed_size));
    TRY_STATUS(extract(index, [&](const uint8_t* p, size_t n) -> Status {
        text.append(reinterpret_cast<const char*>(p), n);
        return {};
    }));
    return text;
}

Status Archive::extract_to_fd(size_t index, int fd) const {
    // Writes each chunk fully, continuing after short writes and retrying on EINTR; a write error
    // stops extract and returns the system's text.
    return extract(index, [fd](const uint8_t* p, size_t n) -> Status {
        while (n > 0) {
            ssize_t w = ::write(fd, p, n);
            if (w < 0) {
                if (errno == EINTR) continue;
                return sys_error(errno);
            }
            p += w;
            n -= static_cast<size_t>(w);
        }
        return {};
    });
}

}  // namespace trelluna::zip
