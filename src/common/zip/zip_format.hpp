// Little-endian field helpers and record constants shared by the reader and the writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace trelluna::zip::detail {

// Each record is recognised by comparing get32 of its first four bytes with one of these
// signatures.
inline constexpr uint32_t kLocalSig = 0x04034b50;
inline constexpr uint32_t kCentralSig = 0x02014b50;
inline constexpr uint32_t kEndSig = 0x06054b50;
inline constexpr uint32_t kZip64EndSig = 0x06064b50;
inline constexpr uint32_t kZip64LocatorSig = 0x07064b50;
inline constexpr uint16_t kZip64ExtraId = 0x0001;

// Fixed part of each record, before its variable-length name, extra and comment fields.
inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kEndSize = 22;
inline constexpr size_t kZip64EndSize = 56;
inline constexpr size_t kZip64LocatorSize = 20;

// A 32-bit or 16-bit field holding its maximum means the real value is in the ZIP64 extra field or
// the ZIP64 end record.
inline constexpr uint32_t kMax32 = 0xFFFFFFFFu;
inline constexpr uint16_t kMax16 = 0xFFFFu;

// The caller must supply at least 2, 4 or 8 readable bytes; p[0] is the low byte.
inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }

// Appends little-endian fields to a byte string.
struct Bytes {
    std::string s;
    Bytes& u16(uint16_t v) {
        s.push_back(char(v & 0xFF));
        s.push_back(char(v >> 8));
        return *this;
    }
    // Built from the smaller writers, low half first, so Bytes{}.u32(0x01020304).s holds the bytes
    // 04 03 02 01.
    Bytes& u32(uint32_t v) { return u16(uint16_t(v & 0xFFFF)).u16(uint16_t(v >> 16)); }
    Bytes& u64(uint64_t v) { return u32(uint32_t(v & kMax32)).u32(uint32_t(v >> 32)); }
    Bytes& raw(const std::string& v) {
        s += v;
        return *this;
    }
};

}  // namespace trelluna::zip::detail
