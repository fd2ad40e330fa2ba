/*
 * Writes ZIP archives as a stream to an Output that must also support writes at an earlier offset.
 * begin_entry emits a local header with a zero CRC and placeholder sizes. write feeds data through
 * the CRC and the chosen method (stored, raw deflate or zstd) to emit. end_entry then overwrites
 * the header's CRC and sizes in place, either in the memory buffer or with pwrite, and queues a
 * central record. finish closes any open entry, writes the central directory from those records,
 * adds ZIP64 end records when counts, sizes or offsets need them, and flushes. Any output or
 * compressor failure calls abandon, after which every later call returns an error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/regular_file.hpp"
#include "common/zip/zip.hpp"
#include "common/zip/zip_format.hpp"

namespace trelluna::zip {

using namespace detail;

namespace {

// Turns an errno value into an Error carrying its strerror text, such as "No space left on
// device".
Error sys_error(int err) { return Error(std::strerror(err)); }

// Any byte at or above 0x80 makes begin_entry set flag 0x0800, declaring the name as UTF-8.
bool has_non_ascii(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The method sets the base version, and any entry with a ZIP64 field needs at least 45.
uint16_t version_needed(Method m, bool zip64) {
    uint16_t v = m == Method::Zstd ? 63 : m == Method::Deflate ? 20 : 10;
    return zip64 ? std::max<uint16_t>(v, 45) : v;
}

constexpr uint16_t kMadeBy = (3 << 8) | 63;           // Unix, format 6.3
constexpr uint32_t kRegularFileAttr = 0100644u << 16;  // -rw-r--r--
constexpr uint64_t kLargeFileLimit = kMax32;           // 0xFFFFFFFF is the ZIP64 sentinel

}  // namespace

// zlib's crc32 takes a uInt length, so input is fed in pieces of at most 1 GiB; the CRC of empty
// input is `crc` unchanged. Passing a previous result continues the checksum, which is how write
// accumulates it across calls.
uint32_t crc32(uint32_t crc, const void* data, size_t size) {
    const auto* p = static_cast<const Bytef*>(data);
    while (size > 0) {
        uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        crc = static_cast<uint32_t>(::crc32(crc, p, chunk));
        p += chunk;
        size -= chunk;
    }
    return crc;
}

// Packs hour, minute and seconds/2 into the time word, and years since 1980, month and day into
// the date word. 13:45:30, for example, gives (13<<11)|(45<<5)|15 = 28079. Years outside
// 1980..2107 clamp to the smallest or largest encodable value; other fields are not range-checked.
DosTime to_dos_time(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980) return kEarliestDosTime;
    if (year > 2107) return DosTime{uint16_t((23 << 11) | (59 << 5) | 29), uint16_t((127 << 9) | (12 << 5) | 31)};
    return DosTime{uint16_t((hour << 11) | (minute << 5) | (second / 2)),
                   uint16_t(((year - 1980) << 9) | (month << 5) | day)};
}

// Retries on EINTR and loops over short writes until every byte is written, or the first other
// error is returned.
Status FdOutput::write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return sys_error(errno);
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return {};
}

// Same loop as write, but uses pwrite at an absolute offset, so the descriptor's own position
// (where write appends) is left untouched.
Status FdOutput::write_at(uint64_t offset, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return sys_error(errno);
        }
        p += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return {};
}

// State of the one entry currently open: where its header lies, the running CRC and byte counts
// that end_entry patches in, and the compressor for its method.
struct Writer::Pending {
    std::string name;
    EntryOptions options;
    uint16_t flags = 0;
    uint64_t local_offset = 0;
    bool zip64_local = false;
    uint32_t crc = 0;
    uint64_t uncompressed = 0;
    uint64_t compressed = 0;
    z_stream z{};
    // Records whether deflateInit2 succeeded, so the destructor calls deflateEnd only on an
    // initialised stream.
    bool z_live = false;
    ZSTD_CCtx* zstd = nullptr;
    // Scratch space for compressed output, 256 KiB for deflate and zstd and left empty for stored
    // entries.
    std::vector<uint8_t> out;

    ~Pending() {
        if (z_live) deflateEnd(&z);
        if (zstd) ZSTD_freeCCtx(zstd);
    }
};

// `out` is held by reference and must outlive the Writer.
Writer::Writer(Output& out, WriterOptions options) : out_(out), options_(options) {
    buffer_.reserve(options_.buffer_size);
}
Writer::~Writer() = default;

// Dropping pending_ also frees its compressor. failed_ makes begin_entry, write, end_entry and
// finish refuse to run afterwards.
void Writer::abandon() {
    failed_ = true;
    pending_.reset();
}

// Small writes (headers, small entries) are gathered in `buffer_`; headers still in it are
// patched in memory, which keeps archives of many small files at a few system calls.
Status Writer::emit(const void* data, size_t size) {
    // Keeps the invariant that buffer_start_ + buffer_.size() == offset_. A write at least as
    // large as the buffer goes straight out, and by then the buffer is always empty, so file order
    // is kept.
    if (buffer_.size() + size > options_.buffer_size) TRY_STATUS(flush_buffer());
    if (size >= options_.buffer_size) {
        Status st = out_.write(data, size);
        if (!st.ok()) {
            abandon();
            return st;
        }
        buffer_start_ += size;
    } else {
        const auto* p = static_cast<const uint8_t*>(data);
        buffer_.insert(buffer_.end(), p, p + size);
    }
    offset_ += size;
    return {};
}

// Only flush failures abandon the writer; an empty buffer returns success without a system call.
Status Writer::flush_buffer() {
    if (buffer_.empty()) return {};
    Status st = out_.write(buffer_.data(), buffer_.size());
    if (!st.ok()) {
        abandon();
        return st;
    }
    buffer_start_ += buffer_.size();
    buffer_.clear();
    return {};
}

// Bytes at or past buffer_start_ are still in memory and are overwritten there. A patch straddling
// the boundary flushes first, so the whole range is on disk before pwrite. Patched ranges always
// lie before offset_.
Status Writer::patch(uint64_t offset, const void* data, size_t size) {
    if (offset >= buffer_start_) {
        std::memcpy(buffer_.data() + (offset - buffer_start_), data, size);
        return {};
    }
    if (offset + size > buffer_start_) TRY_STATUS(flush_buffer());
    return out_.write_at(offset, data, size);
}

// Requires no earlier failure and no finish, and closes any open entry first. Names longer than
// 65535 bytes, repeated names and unknown methods are refused before any byte is emitted.
Status Writer::begin_entry(const std::string& name, const EntryOptions& options) {
    if (failed_ || finished_) return Error("i/o error");
    if (pending_) TRY_STATUS(end_entry());
    if (name.size() > kMax16) return Error("file name too long").context("invalid Zip archive");
    if (names_.count(name)) return Error("invalid Zip archive: Duplicate filename");
    if (options.method != Method::Stored && options.method != Method::Deflate &&
        options.method != Method::Zstd)
        return Error("unsupported Zip archive: compression method");

    auto p = std::make_unique<Pending>();
    p->name = name;
    p->options = options;
    // end_entry patches the header at this offset once the CRC and sizes are known.
    p->local_offset = offset_;
    // Deflate can grow incompressible data slightly, so reserve ZIP64 a little below the limit.
    if (options_.force_zip64 ||
        (options.size_hint && *options.size_hint + *options.size_hint / 256 + (1 << 16) >= kLargeFileLimit))
        p->zip64_local = true;
    if (has_non_ascii(name)) p->flags |= 0x0800;
    // General-purpose bits 1 and 2 record the deflate level class: levels 8 and above set 0x2,
    // levels 1 and 2 set 0x4, and others set neither.
    if (options.method == Method::Deflate) {
        if (options.level >= 8) p->flags |= 0x2;
        else if (options.level >= 1 && options.level <= 2) p->flags |= 0x4;
        // A negative window size makes zlib emit raw deflate without its own header or checksum,
        // which is the form ZIP entries hold.
        if (deflateInit2(&p->z, std::clamp(options.level, 0, 9), Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            return Error("deflate init failed").context("i/o error");
        p->z_live = true;
    } else if (options.method == Method::Zstd) {
        p->zstd = ZSTD_createCCtx();
        if (!p->zstd) return Error("zstd init failed").context("i/o error");
        ZSTD_CCtx_setParameter(p->zstd, ZSTD_c_compressionLevel, options.level);
        // The zstd frame checksum is off because the entry's CRC-32 already covers the data.
        ZSTD_CCtx_setParameter(p->zstd, ZSTD_c_checksumFlag, 0);
    }
    if (options.method != Method::Stored) p->out.resize(256 * 1024);

    // CRC and sizes are written as zero, or as 0xFFFFFFFF to point at the ZIP64 extra, and
    // end_entry fills them in later.
    Bytes h;
    h.u32(kLocalSig)
        .u16(version_needed(options.method, p->zip64_local))
        .u16(p->flags)
        .u16(static_cast<uint16_t>(options.method))
        .u16(options.mtime.time)
        .u16(options.mtime.date)
        .u32(0)
        .u32(p->zip64_local ? kMax32 : 0)
        .u32(p->zip64_local ? kMax32 : 0)
        .u16(static_cast<uint16_t>(name.size()))
        .u16(p->zip64_local ? 20 : 0)
        .raw(name);
    // A 16-byte body of two zeroed u64 sizes, uncompressed then compressed, which end_entry
    // overwrites.
    if (p->zip64_local) h.u16(kZip64ExtraId).u16(16).u64(0).u64(0);
    Status st = emit(h.s.data(), h.s.size());
    if (!st.ok()) return std::move(st).error().context("i/o error");
    // The name is recorded only after its header is out, so a failed begin_entry does not block
    // reusing the name.
    names_.insert(name);
    pending_ = std::move(p);
    return {};
}

// Runs deflate until it returns with room left in `out`, which means all given input was taken.
// With `final` it also runs until Z_STREAM_END. Each produced chunk is counted and emitted.
// Entries that are not deflated return success unchanged.
Status Writer::flush_compressed(bool final) {
    Pending& p = *pending_;
    if (p.z_live) {
        int ret;
        do {
            p.z.next_out = p.out.data();
            p.z.avail_out = static_cast<uInt>(p.out.size());
            ret = deflate(&p.z, final ? Z_FINISH : Z_NO_FLUSH);
            if (ret == Z_STREAM_ERROR) {
                abandon();
                return Error("deflate failed");
            }
            size_t produced = p.out.size() - p.z.avail_out;
            if (produced) {
                p.compressed += produced;
                TRY_STATUS(emit(p.out.data(), produced));
            }
        } while (p.z.avail_out == 0 || (final && ret != Z_STREAM_END));
        return {};
    }
    return {};
}

// Requires an open entry. Without a reserved ZIP64 header, reaching 0xFFFFFFFF uncompressed bytes
// abandons the whole writer, because the classic header fields cannot hold the size.
Status Writer::write(const void* data, size_t size) {
    if (failed_ || !pending_) return Error("no entry is open");
    Pending& p = *pending_;
    if (!p.zip64_local && p.uncompressed + size >= kLargeFileLimit) {
        abandon();
        return Error("Large file option has not been set");
    }
    p.crc = crc32(p.crc, data, size);
    p.uncompressed += size;
    switch (p.options.method) {
        case Method::Stored:
            p.compressed += size;
            return emit(data, size);
        case Method::Deflate: {
            const auto* in = static_cast<const Bytef*>(data);
            while (size > 0) {
                // avail_in is a uInt, so huge inputs are handed to deflate in pieces of at most 1
                // GiB.
                uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
                p.z.next_in = const_cast<Bytef*>(in);
                p.z.avail_in = chunk;
                TRY_STATUS(flush_compressed(false));
                in += chunk;
                size -= chunk;
            }
            return {};
        }
        case Method::Zstd: {
            ZSTD_inBuffer in{data, size, 0};
            // zstd may buffer input without producing output; the loop ends once all input is
            // consumed, and end_entry drains whatever is left.
            while (in.pos < in.size) {
                ZSTD_outBuffer out{p.out.data(), p.out.size(), 0};
                size_t r = ZSTD_compressStream2(p.zstd, &out, &in, ZSTD_e_continue);
                if (ZSTD_isError(r)) {
                    abandon();
                    return Error(ZSTD_getErrorName(r));
                }
                if (out.pos) {
                    p.compressed += out.pos;
                    TRY_STATUS(emit(p.out.data(), out.pos));
                }
            }
            return {};
        }
    }
    return {};
}

// Drains the compressor, then patches the local header. A zstd ZSTD_e_end call returns how many
// bytes are still to flush, so that loop repeats until it returns 0.
Status Writer::end_entry() {
    if (failed_ || !pending_) return Error("i/o error");
    Pending& p = *pending_;
    if (p.z_live) {
        p.z.next_in = nullptr;
        p.z.avail_in = 0;
        TRY_STATUS(flush_compressed(true));
    } else if (p.zstd) {
        ZSTD_inBuffer in{nullptr, 0, 0};
        size_t remaining;
        do {
            ZSTD_outBuffer out{p.out.data(), p.out.size(), 0};
            remaining = ZSTD_compressStream2(p.zstd, &out, &in, ZSTD_e_end);
            if (ZSTD_isError(remaining)) {
                abandon();
                return Error(ZSTD_getErrorName(remaining));
            }
            if (out.pos) {
                p.compressed += out.pos;
                TRY_STATUS(emit(p.out.data(), out.pos));
            }
        } while (remaining != 0);
    }
    // Even a stored entry whose uncompressed size fit can fail here when compression grew the data
    // past 0xFFFFFFFF without a ZIP64 reservation.
    if (!p.zip64_local && p.compressed >= kLargeFileLimit) {
        abandon();
        return Error("Large file option has not been set");
    }
    Bytes patch;
    patch.u32(p.crc);
    Status st;
    // With ZIP64 only the CRC at offset 14 goes in the fixed header; the sizes go 4 bytes into the
    // extra, past its id and length, while the header fields stay 0xFFFFFFFF. Otherwise CRC,
    // compressed and uncompressed sizes fill 12 consecutive bytes from offset 14.
    if (p.zip64_local) {
        st = this->patch(p.local_offset + 14, patch.s.data(), 4);
        if (st.ok()) {
            Bytes sizes;
            sizes.u64(p.uncompressed).u64(p.compressed);
            st = this->patch(p.local_offset + kLocalHeaderSize + p.name.size() + 4, sizes.s.data(),
                               sizes.s.size());
        }
    } else {
        patch.u32(static_cast<uint32_t>(p.compressed)).u32(static_cast<uint32_t>(p.uncompressed));
        st = this->patch(p.local_offset + 14, patch.s.data(), patch.s.size());
    }
    if (!st.ok()) {
        abandon();
        return std::move(st).error().context("i/o error");
    }
    // Kept for finish; zip64_local carries over so the central record's version needed matches the
    // local header.
    central_.push_back(CentralRecord{p.name, p.options.method, p.flags, p.options.mtime, p.crc,
                                     p.compressed, p.uncompressed, p.local_offset, p.zip64_local});
    pending_.reset();
    return {};
}

// When no hint is given, the data's size is used as the hint, so an in-memory entry near 4 GiB
// gets its ZIP64 reservation automatically.
Status Writer::add_entry(const std::string& name, std::span<const uint8_t> data,
                         const EntryOptions& options) {
    EntryOptions o = options;
    if (!o.size_hint) o.size_hint = data.size();
    TRY_STATUS(begin_entry(name, o));
    TRY_STATUS(write(data.data(), data.size()));
    return end_entry();
}

Status Writer::add_entry(const std::string& name, std::string_view text, const EntryOptions& options) {
    return add_entry(name, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                     options);
}

// The hint defaults to the opened file's st_size. The descriptor is released before the result is
// checked, so it is closed on failure as well as success.
Status Writer::add_file(const std::string& name, const std::filesystem::path& path,
                        const EntryOptions& options) {
    auto file = open_regular_file(path, 0, [&](int err) {
        return sys_error(err).context("failed to open " + path.string());
    });
    if (!file) return std::move(file).error();
    EntryOptions o = options;
    if (!o.size_hint) o.size_hint = static_cast<uint64_t>(file->st.st_size);
    Status result = begin_entry(name, o);
    if (result.ok()) result = write_from_fd(file->fd.get());
    file->fd.reset();
    TRY_STATUS(result);
    return end_entry();
}

// Reads in blocks of buffer_size until EOF (read returns 0), retrying on EINTR and passing each
// block to write.
Status Writer::write_from_fd(int fd) {
    std::vector<uint8_t> buf(options_.buffer_size);
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return sys_error(errno);
        }
        if (n == 0) return {};
        TRY_STATUS(write(buf.data(), static_cast<size_t>(n)));
    }
}

// Callable once. The central directory is built in one buffer and emitted whenever it reaches
// buffer_size, so archives with many entries do not hold the whole directory.
Status Writer::finish() {
    if (failed_ || finished_) return Error("i/o error");
    if (pending_) TRY_STATUS(end_entry());
    const bool force = options_.force_zip64;
    const uint64_t cd_offset = offset_;
    Bytes cd;
    for (const CentralRecord& r : central_) {
        // Each flag puts its value in the ZIP64 extra and 0xFFFFFFFF in the classic field. Present
        // values keep the order uncompressed, compressed, offset, and a forced archive carries all
        // three.
        const bool big_u = force || r.uncompressed >= kMax32;
        const bool big_c = force || r.compressed >= kMax32;
        const bool big_o = force || r.local_offset >= kMax32;
        Bytes extra;
        if (big_u || big_c || big_o) {
            Bytes body;
            if (big_u) body.u64(r.uncompressed);
            if (big_c) body.u64(r.compressed);
            if (big_o) body.u64(r.local_offset);
            extra.u16(kZip64ExtraId).u16(static_cast<uint16_t>(body.s.size())).raw(body.s);
        }
        const bool zip64 = !extra.s.empty() || force;
        cd.u32(kCentralSig)
            .u16(kMadeBy)
            .u16(version_needed(r.method, zip64 || r.zip64_local))
            .u16(r.flags)
            .u16(static_cast<uint16_t>(r.method))
            .u16(r.mtime.time)
            .u16(r.mtime.date)
            .u32(r.crc)
            .u32(big_c ? kMax32 : static_cast<uint32_t>(r.compressed))
            .u32(big_u ? kMax32 : static_cast<uint32_t>(r.uncompressed))
            .u16(static_cast<uint16_t>(r.name.size()))
            .u16(static_cast<uint16_t>(extra.s.size()))
            .u16(0)
            .u16(0)
            .u16(0)
            .u32(kRegularFileAttr)
            .u32(big_o ? kMax32 : static_cast<uint32_t>(r.local_offset))
            .raw(r.name)
            .raw(extra.s);
        if (cd.s.size() >= options_.buffer_size) {
            Status st = emit(cd.s.data(), cd.s.size());
            if (!st.ok()) return std::move(st).error().context("i/o error");
            cd.s.clear();
        }
    }
    if (!cd.s.empty()) {
        Status st = emit(cd.s.data(), cd.s.size());
        if (!st.ok()) return std::move(st).error().context("i/o error");
    }
    // Because emit advances offset_ even while bytes sit in the buffer, this difference is the
    // directory's exact size.
    const uint64_t cd_size = offset_ - cd_offset;
    const uint64_t count = central_.size();
    // A count of exactly 65535 also needs ZIP64, since 0xFFFF in the classic record means "see the
    // ZIP64 record". With 70000 entries, for example, both count fields below become 0xFFFF.
    const bool zip64_end = force || count >= kMax16 || cd_size >= kMax32 || cd_offset >= kMax32;
    Bytes end;
    if (zip64_end) {
        const uint64_t z64_offset = offset_;
        // The record's size field excludes its own 12 bytes of signature and size. Both disk
        // numbers are 0, and entry counts appear once for this disk and once in total.
        end.u32(kZip64EndSig)
            .u64(kZip64EndSize - 12)
            .u16(kMadeBy)
            .u16(45)
            .u32(0)
            .u32(0)
            .u64(count)
            .u64(count)
            .u64(cd_size)
            .u64(cd_offset);
        // The locator points readers from the fixed end area to the ZIP64 end record: disk 0, that
        // record's offset, and one disk in total.
        end.u32(kZip64LocatorSig).u32(0).u64(z64_offset).u32(1);
    }
    // Only the fields that actually overflowed, or all of them when forced, hold sentinels; the
    // rest keep their real values. The comment length is 0, so a reader finds this record as the
    // file's last 22 bytes.
    end.u32(kEndSig)
        .u16(0)
        .u16(0)
        .u16(zip64_end && (force || count >= kMax16) ? kMax16 : static_cast<uint16_t>(count))
        .u16(zip64_end && (force || count >= kMax16) ? kMax16 : static_cast<uint16_t>(count))
        .u32(zip64_end && (force || cd_size >= kMax32) ? kMax32 : static_cast<uint32_t>(cd_size))
        .u32(zip64_end && (force || cd_offset >= kMax32) ? kMax32 : static_cast<uint32_t>(cd_offset))
        .u16(0);
    Status st = emit(end.s.data(), end.s.size());
    if (st.ok()) st = flush_buffer();
    if (!st.ok()) return std::move(st).error().context("i/o error");
    // Set only after the end records are flushed, so a failed finish leaves the writer abandoned
    // rather than finished.
    finished_ = true;
    return {};
}

}  // namespace trelluna::zip
