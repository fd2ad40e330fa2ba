// The effective asset cache folder: the usable custom folder of settings.json, else the per-user
// local cache folder. Resolved once and remembered (under a lock) until the cache folder changes.
#pragma once

#include <filesystem>
#include <optional>

#include "common/result.hpp"

namespace trelluna {

inline constexpr const char* kAppIdentifier = "com.trelluna360.studio";

Result<std::filesystem::path> effective_cache_dir();

// The usable custom folder, or none.
std::optional<std::filesystem::path> custom_cache_dir();

// Forgets the remembered folder, so the next call resolves it again.
void reset_effective_cache_dir();

// $XDG_CACHE_HOME/com.trelluna360.studio (not created here).
Result<std::filesystem::path> default_cache_dir();

// Creates the folder with its parents and proves that a file can be written into it.
// Errors: "failed to create dir: <dir>" or "directory not writable: <dir>", the system's error
// as cause.
Status check_dir_writable(const std::filesystem::path& dir);

// Refuses folders that must never hold the cache, because the page may then reach all of it:
// an empty or relative path (it would name a folder below wherever the process runs), the
// file-system root, the home folder itself and the system folders, links followed.
Status check_cache_dir_allowed(const std::filesystem::path& dir);

// The refusal text every command that takes a folder as the new cache folder answers with:
// "validation_failed:" and the message of check_cache_dir_allowed; none when the folder may hold
// the cache. Nothing is created.
std::optional<std::string> cache_target_refusal(const std::filesystem::path& dir);

}  // namespace trelluna
