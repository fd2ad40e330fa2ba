// The file-system service. Paths reaching these functions have passed the scope check and are the
// resolved paths the check returned.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/command.hpp"
#include "common/json.hpp"
#include "common/result.hpp"

namespace trelluna {

// An option of a file-system call (`options.<key>`), true only when it is given as true.
bool fs_option_flag(const Json& args, const char* key);

// Runs one file-system command; binary contents travel as Base64 text.
Outcome fs_command(const std::string& command, const Json& args);

// Writes through a temporary file beside the target, flushed and renamed, so a failed write leaves
// the previous file intact.
Status write_file_atomically(const std::filesystem::path& path, std::string_view data);

}  // namespace trelluna
