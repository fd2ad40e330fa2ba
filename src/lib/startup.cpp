/*
 * Runs before the GUI exists. It reads the custom cache folder straight from the settings file
 * and, once webview-temp inside it passes the writability check, points TMPDIR, TEMP and TMP
 * there. prepare_process_environment applies this to the configuration folder's settings.json.
 */
#include "lib/startup.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "commands/app_settings/cache_dir.hpp"
#include "commands/app_settings/settings_file.hpp"
#include "commands/image_ops/image_codec.hpp"
#include "platform/paths.hpp"

namespace trelluna {

namespace fs = std::filesystem;

std::optional<fs::path> point_temp_dir_into_cache(const fs::path& settings_file) {
    std::ifstream in(settings_file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    // A failed read gives up rather than parse a partial text.
    if (in.bad()) return std::nullopt;
    auto dir = parse_startup_cache_dir(ss.str());
    // Three empty cases end here: nothing readable, a null value and an empty string.
    if (!dir || !*dir || (*dir)->empty()) return std::nullopt;

    const fs::path cache(**dir);
    if (!check_cache_dir_allowed(cache).ok()) return std::nullopt;
    const fs::path temp = cache / "webview-temp";
    // A temporary folder nobody can write into would break every child process.
    if (!check_dir_writable(temp).ok()) return std::nullopt;
    ::setenv("TMPDIR", temp.c_str(), 1);
    ::setenv("TEMP", temp.c_str(), 1);
    ::setenv("TMP", temp.c_str(), 1);
    return temp;
}

void prepare_process_environment() {
    (void)program_file();  // before an update can replace the file
    (void)point_temp_dir_into_cache(app_config_dir(kAppIdentifier) / "settings.json");
    keep_vips_modules_out();
}

}  // namespace trelluna
