// A loopback HTTP server that shows an exported tour in the user's own browser.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/command.hpp"
#include "common/result.hpp"

namespace trelluna {

std::string preview_mime_type(std::string_view path);

// Maps a request target to a file under `root`: 200 with the canonical file, or the status to answer.
struct PreviewTarget {
    int status = 200;
    std::filesystem::path file;
};
PreviewTarget resolve_preview_target(const std::filesystem::path& root, std::string_view target);

struct PreviewServerInfo {
    std::string url;
    uint16_t port = 0;
};

// Start serving `source_dir` (or swap the served folder when a server runs). `temp_dir`, when
// given, is deleted when the server stops. Both must lie in `cache_dir`.
Result<PreviewServerInfo> start_preview_server(const std::filesystem::path& cache_dir,
                                               const std::string& source_dir,
                                               const std::optional<std::string>& temp_dir);
void stop_preview_server();

void register_preview_server_commands(CommandRegistry& registry);

}  // namespace trelluna
