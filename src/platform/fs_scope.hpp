// The folders the page's file-system service may touch. Paths are matched absolute, lexically
// normalised, with symlinks of existing prefixes resolved, comparing whole components.
#pragma once

#include <filesystem>

namespace trelluna {

// Adds `folder` and everything below it to the file-system service's scope (thread-safe).
void allow_fs_scope_recursive(const std::filesystem::path& folder);

}  // namespace trelluna
