// The per-user settings file, settings.json in the configuration folder: the custom asset cache
// folder and the former cache folders that may still hold cached files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace trelluna {

struct AppSettings {
    // The custom cache folder exactly as the user chose it; none = the default folder.
    std::optional<std::string> asset_cache_dir;
    // Former custom folders, in the order they were replaced.
    std::vector<std::string> stale_cache_dirs;

    bool operator==(const AppSettings&) const = default;
};

// The configuration folder, created with its parents when missing.
Result<std::filesystem::path> ensure_app_dir();

// Reads settings.json afresh; any failure (missing, unreadable, malformed) gives the defaults.
AppSettings load_app_settings();

// Writes the whole record. The file is replaced atomically: a failed save keeps the old file.
Status save_app_settings(const AppSettings& settings);

// Whether `dir` is on the list of former folders of the file as it stands now.
bool is_stale_cache_dir(const std::string& dir);

// Appends `dir` unless an equal entry is listed already; the caller saves.
void record_stale_cache_dir(AppSettings& settings, const std::string& dir);

// The text two folder paths are compared by: the canonical path when it exists, else the
// lexically normalised absolute path.
std::string normalize_for_compare(const std::filesystem::path& path);

// Whether two paths name the same folder (by device and inode when both exist).
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// The file format, exposed for the start-up pre-read and for tests.
std::optional<AppSettings> parse_app_settings(std::string_view text);
std::string serialize_app_settings(const AppSettings& settings);
// What the start-up step reads before anything else: only `assetCacheDir` (text or null; a
// missing key is null), every other key skipped. None when the file does not parse.
std::optional<std::optional<std::string>> parse_startup_cache_dir(std::string_view text);

}  // namespace trelluna
