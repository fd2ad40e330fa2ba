// Turning bytes from the file system into UTF-8 text for the page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace trelluna {

bool is_valid_utf8(std::string_view bytes);

// Every byte sequence that is not valid UTF-8 becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// A path as text, with invalid sequences replaced.
inline std::string path_text(const std::filesystem::path& p) { return lossy_utf8(p.native()); }

}  // namespace trelluna
