// Strict Base64 (RFC 4648 standard alphabet, canonical '=' padding): white space, line breaks,
// data-URL prefixes and non-zero trailing bits are refused.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace trelluna::project_io {

Result<std::vector<uint8_t>> decode_base64_strict(std::string_view text);

}  // namespace trelluna::project_io
