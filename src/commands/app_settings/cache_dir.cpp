#include "commands/app_settings/cache_dir.hpp"

#include <mutex>

#include "platform/paths.hpp"

namespace trelluna {

namespace {
std::mutex g_mu;
std::optional<std::filesystem::path> g_cached;
}  // namespace

Result<std::filesystem::path> effective_cache_dir() {
    std::lock_guard lock(g_mu);
    if (!g_cached) g_cached = app_cache_dir(kAppIdentifier);
    return *g_cached;
}

std::optional<std::filesystem::path> custom_cache_dir() { return std::nullopt; }

void reset_effective_cache_dir() {
    std::lock_guard lock(g_mu);
    g_cached.reset();
}

}  // namespace trelluna
