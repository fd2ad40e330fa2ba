// Per-user folders, resolved the same way for the host and for the page's path service.
#pragma once

#include <filesystem>
#include <string_view>

namespace trelluna {

// $XDG_CONFIG_HOME/<identifier>: settings.json and startup.log.
std::filesystem::path app_config_dir(std::string_view identifier);
// $XDG_DATA_HOME/<identifier>: recent projects, templates, user library, default web-view profile.
std::filesystem::path app_data_dir(std::string_view identifier);
// $XDG_CACHE_HOME/<identifier>: the default asset cache.
std::filesystem::path app_cache_dir(std::string_view identifier);

// The user's home and the XDG base folders (each falls back to its documented default).
std::filesystem::path home_dir();
// The program's own file as it was when first asked (ask early: once an update replaces the file,
// the kernel's link names the old, deleted one). Empty when it cannot be read.
const std::filesystem::path& program_file();
std::filesystem::path xdg_config_home();
std::filesystem::path xdg_data_home();
std::filesystem::path xdg_cache_home();

}  // namespace trelluna
