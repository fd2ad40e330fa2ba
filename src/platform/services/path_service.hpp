// The path service: POSIX path arithmetic and the per-user folders the page may ask for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command.hpp"
#include "common/json.hpp"
#include "common/result.hpp"

namespace trelluna {

// Folder keys as the permission catalogue names them ("appcache", "home", "temp", …); nullopt when
// the system does not define that folder (no XDG user directory configured for it, for example).
std::optional<std::filesystem::path> base_directory(std::string_view key, std::string_view identifier);
// "$HOME/**" → "/home/u/**"; nullopt when the variable is unknown or undefined here.
std::optional<std::string> expand_path_variable(std::string_view pattern, std::string_view identifier);

std::string path_normalize(std::string_view path);
std::string path_join(const std::vector<std::string>& parts);
std::string path_resolve(const std::vector<std::string>& parts);
std::string path_dirname(std::string_view path);
std::string path_basename(std::string_view path, std::string_view ext = {});
std::string path_extname(std::string_view path);

// The commands of the path service: (command, args) → result.
Outcome path_command(const std::string& command, const Json& args, std::string_view identifier);

}  // namespace trelluna
