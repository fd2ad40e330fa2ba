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

}  // namespace trelluna
