/*
 * Encodes and decodes base64 with the standard alphabet and "=" padding. Decoding is strict. It
 * rejects any byte outside the alphabet, any data after a "=", a length or padding that cannot
 * occur, and nonzero leftover bits in the last symbol. Each error message gives the byte value and
 * its offset.
 */
#include "common/base64.hpp"

#include <algorithm>
#include <array>

namespace trelluna {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each byte to its 6-bit value, with -1 for bytes outside the alphabet.
constexpr std::array<int8_t, 256> make_table() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr auto kTable = make_table();

Error invalid_symbol(uint8_t byte, size_t offset) {
    return Error("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) +
                 ".");
}

}  // namespace

void base64_encode_append(std::string& out, const uint8_t* data, size_t size) {
    // Four characters for every three bytes, rounded up: 10 bytes reserve 16.
    out.reserve(out.size() + (size + 2) / 3 * 4);
    // Encoded into a small buffer that stays in cache, then appended: no per-character growth
    // checks and no zero-filling of the output.
    char chunk[16384];
    size_t i = 0;
    while (i + 3 <= size) {
        char* w = chunk;
        // Each pass covers only whole triples and at most 12288 bytes, whose 16384 characters fill
        // the chunk exactly.
        const size_t end = std::min(size - size % 3, i + sizeof chunk / 4 * 3);
        for (; i < end; i += 3, w += 4) {
            uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
            w[0] = kAlphabet[v >> 18];
            w[1] = kAlphabet[(v >> 12) & 63];
            w[2] = kAlphabet[(v >> 6) & 63];
            w[3] = kAlphabet[v & 63];
        }
        out.append(chunk, size_t(w - chunk));
    }
    // One or two trailing bytes become two or three symbols plus padding.
    if (size - i == 1) {
        uint32_t v = uint32_t(data[i]) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (size - i == 2) {
        uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
}

std::string base64_encode(const uint8_t* data, size_t size) {
    std::string out;
    base64_encode_append(out, data, size);
    return out;
}

Result<std::vector<uint8_t>> base64_decode(std::string_view text) {
    // Symbols first: the first byte outside the alphabet (or a "=" followed by data) is the fault.
    size_t symbols = text.size();
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (c == '=') {
            // symbols records the offset of the first "="; any non-"=" byte after it fails below.
            if (symbols == text.size()) symbols = i;
            continue;
        }
        if (kTable[c] < 0 || symbols != text.size()) return invalid_symbol(c, i);
    }
    // A single leftover symbol holds only 6 bits and cannot make a byte.
    if (symbols % 4 == 1) return Error("Invalid input length: " + std::to_string(symbols));
    size_t padding = text.size() - symbols;
    // Example: 6 symbols leave 2 over, so exactly 2 "=" are required and the text must be 8 long.
    if (text.size() % 4 != 0 || padding != (4 - symbols % 4) % 4) return Error("Invalid padding");

    std::vector<uint8_t> out;
    out.reserve(symbols / 4 * 3 + 2);
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < symbols; ++i) {
        acc = (acc << 6) | static_cast<uint32_t>(kTable[static_cast<uint8_t>(text[i])]);
        bits += 6;
        // Each full 8 bits form a byte, and only the bits left over stay in acc.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    // Example: 2 final symbols give 12 bits, one byte, and 4 leftover bits, which must all be
    // zero.
    if (bits > 0 && acc != 0)
        return Error("Invalid last symbol " + std::to_string(static_cast<uint8_t>(text[symbols - 1])) +
                     ", offset " + std::to_string(symbols - 1) + ".");
    return out;
}

Result<std::string> base64_decode_to_string(std::string_view text) {
    auto bytes = base64_decode(text);
    // The decode error is passed on unchanged.
    if (!bytes) return std::move(bytes).error();
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace trelluna
