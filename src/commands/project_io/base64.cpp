/*
 * Decodes standard-alphabet Base64 in four-character groups through a 256-entry lookup table built
 * at compile time. '=' is accepted only as the last one or two characters of the final group, and
 * the bits that padding leaves unused must be zero. The decoder refuses anything else with an
 * error that names the offending offset.
 */
#include "commands/project_io/base64.hpp"

#include <array>
#include <string>

namespace trelluna::project_io {

namespace {

// Every byte outside the 64-symbol alphabet maps to -1, so '=', white space and non-ASCII bytes
// all fail the lookup unless the padding branch takes them first.
constexpr std::array<int8_t, 256> make_table() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr auto kTable = make_table();

}  // namespace

// A length that is not a multiple of four is refused at once. Empty text passes the check and
// yields an empty vector.
Result<std::vector<uint8_t>> decode_base64_strict(std::string_view text) {
    if (text.size() % 4 != 0) return Error("invalid length " + std::to_string(text.size()));
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        // Padding is allowed only in the final group, so "TQ==TWFu" fails at its first '='.
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            // Once a '=' has been seen, any later data symbol is refused, so a group such as
            // "TQ=u" fails.
            if (pad) return Error("invalid symbol at offset " + std::to_string(i + k));
            v[k] = kTable[static_cast<unsigned char>(c)];
            if (v[k] < 0) return Error("invalid symbol at offset " + std::to_string(i + k));
        }
        if (pad == 1 && text[i + 2] == '=') return Error("invalid padding");
        // Four 6-bit values form 24 bits, and the output takes the top one, two or three bytes of
        // them.
        const uint32_t n = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
        // The bits that padding drops must be zero. "TQ==" gives n & 0xFFFF == 0 and decodes to
        // one byte, while "TR==" leaves 0x1000 set and is refused at the offset of 'R'.
        if ((pad == 1 && (n & 0xFF)) || (pad == 2 && (n & 0xFFFF)))
            return Error("invalid last symbol at offset " + std::to_string(i + 3 - pad));
        out.push_back(static_cast<uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

}  // namespace trelluna::project_io
