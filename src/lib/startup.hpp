// What the entry point does before any GTK or WebKit object exists.
#pragma once

#include <filesystem>
#include <optional>

namespace trelluna {

// Reads the custom cache folder from `settings_file` (its own lenient reader) and, when the
// folder's webview-temp can be created and written, points TMPDIR, TEMP and TMP there, so the
// temporary files of this process, its children and the web view land in the user's cache
// folder. Every failure is silent and leaves the variables alone. Returns the folder used.
std::optional<std::filesystem::path> point_temp_dir_into_cache(
    const std::filesystem::path& settings_file);

// The same, for the configuration folder's settings.json.
void prepare_process_environment();


}  // namespace trelluna
