#include "commands/app_settings/cache_dir.hpp"

#include <mutex>
#include <optional>

#include "platform/paths.hpp"

namespace trelluna {

namespace {
std::mutex g_mu;
std::optional<std::filesystem::path> g_cached;
}  // namespace

std::filesystem::path effective_cache_dir() {
    std::lock_guard lock(g_mu);
    if (!g_cached) g_cached = app_cache_dir(kAppIdentifier);
    return *g_cached;
}

void reset_effective_cache_dir() {
    std::lock_guard lock(g_mu);
    g_cached.reset();
}

}  // namespace trelluna
