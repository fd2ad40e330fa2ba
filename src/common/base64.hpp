// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding, no line breaks).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trelluna {

std::string base64_encode(std::string_view bytes);
// Strict decoding: padding required, no white space, no characters outside the alphabet.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace trelluna
