// Standard Base64 (RFC 4648, "+" and "/", "=" padding, no line breaks), strict on input:
// canonical text only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace trelluna {

std::string base64_encode(const uint8_t* data, size_t size);
// Appends the encoding to `out`; pieces whose sizes are multiples of three join into the
// encoding of the whole.
void base64_encode_append(std::string& out, const uint8_t* data, size_t size);
inline std::string base64_encode(const std::vector<uint8_t>& bytes) {
    return base64_encode(bytes.data(), bytes.size());
}
inline std::string base64_encode(std::string_view bytes) {
    return base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Accepts only canonical text: padding to a multiple of four, no white space, zero spare bits.
// The error describes the fault: "Invalid symbol 10, offset 3.", "Invalid input length: 5",
// "Invalid last symbol 66, offset 2." or "Invalid padding".
Result<std::vector<uint8_t>> base64_decode(std::string_view text);
// The same, into a byte string.
Result<std::string> base64_decode_to_string(std::string_view text);

}  // namespace trelluna
