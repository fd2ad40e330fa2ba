// Replacing a file so that readers see either the old or the new content, never a torn one:
// the bytes go to a temporary file in the same folder, are flushed to disk, then renamed over.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace trelluna {

// On failure the target is untouched and the temporary file is removed. The error's message is
// the system's error text of the operation that failed.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

}  // namespace trelluna
