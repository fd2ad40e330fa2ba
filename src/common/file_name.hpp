// The one rule by which a user's file name becomes a safe file-name part (host and page agree).
#pragma once

#include <string>
#include <string_view>

namespace trelluna {

// Every code point other than an ASCII letter, digit, '-', '.' or '_' becomes exactly one '_'.
// Nothing else changes: "", "." and ".." come back as they are, so callers add a prefix.
std::string sanitize_file_name(std::string_view name);

}  // namespace trelluna
