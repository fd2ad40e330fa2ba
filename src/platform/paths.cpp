/*
 * Resolves per-user folders. The home folder comes from HOME or the password database, each XDG
 * base from its variable or a home-relative default, and each application folder is a base plus
 * the identifier.
 */
#include "platform/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace trelluna {

namespace fs = std::filesystem;

fs::path home_dir() {
    // Only an absolute HOME counts. An empty or relative value falls through to the password
    // entry, and with neither the root folder is used.
    if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

static fs::path xdg(const char* var, const char* fallback) {
    // The base-directory rules ignore relative values.
    if (const char* v = std::getenv(var); v && *v == '/') return v;
    return home_dir() / fallback;
}

fs::path xdg_config_home() { return xdg("XDG_CONFIG_HOME", ".config"); }
fs::path xdg_data_home() { return xdg("XDG_DATA_HOME", ".local/share"); }
fs::path xdg_cache_home() { return xdg("XDG_CACHE_HOME", ".cache"); }

fs::path app_config_dir(std::string_view id) { return xdg_config_home() / std::string(id); }
fs::path app_data_dir(std::string_view id) { return xdg_data_home() / std::string(id); }
fs::path app_cache_dir(std::string_view id) { return xdg_cache_home() / std::string(id); }

const std::filesystem::path& program_file() {
    // Read once on the first call and kept. A failed read leaves an empty path, which callers
    // test.
    static const std::filesystem::path file = [] {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::filesystem::path() : p;
    }();
    return file;
}

}  // namespace trelluna
