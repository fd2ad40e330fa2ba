/*
 * Decides which folder holds the asset cache and checks candidate folders. effective_cache_dir
 * reads the settings and keeps the stored custom folder only when check_usable passes. That check
 * first asks check_cache_dir_allowed, then creates and probes the folder with check_dir_writable.
 * A usable folder gets a recursive file-system scope; otherwise default_cache_dir is used. The
 * answer is remembered in g_memo under g_mu until reset_effective_cache_dir clears it, so whoever
 * changes the setting must reset afterwards. custom_cache_dir repeats the check on every call and
 * remembers nothing.
 */
#include "commands/app_settings/cache_dir.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

#include "commands/app_settings/settings_file.hpp"
#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "platform/fs_scope.hpp"
#include "platform/paths.hpp"

namespace trelluna {

namespace fs = std::filesystem;

namespace {

// Guards g_memo only; it is never held while settings are loaded or folders are probed.
std::mutex g_mu;
// The last resolved folder. It is empty before the first successful effective_cache_dir call and
// after a reset.
std::optional<fs::path> g_memo;

// The stored folder when one is set and not empty.
std::optional<fs::path> stored_custom_dir() {
    AppSettings s = load_app_settings();
    // An empty stored text counts as no custom folder, the same as null.
    if (!s.asset_cache_dir || s.asset_cache_dir->empty()) return std::nullopt;
    return fs::path(*s.asset_cache_dir);
}

// The policy check comes first, so a refused folder such as /usr is never created or written to by
// the probe.
Status check_usable(const fs::path& dir) {
    TRY_STATUS(check_cache_dir_allowed(dir));
    return check_dir_writable(dir);
}

}  // namespace

Result<fs::path> default_cache_dir() { return app_cache_dir(kAppIdentifier); }

Status check_dir_writable(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Even when create_directories reports no error, is_directory must confirm a folder. A regular
    // file at dir therefore gives "failed to create dir" with not_a_directory as the cause. If
    // is_directory itself fails, that error is reported instead.
    if (!ec && !fs::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) return os_error(ec).context("failed to create dir: " + path_text(dir));

    // The process id in the name keeps two processes that probe the same folder from sharing one
    // probe file.
    const fs::path probe = dir / (".trelluna-write-test-" + std::to_string(::getpid()));
    {
        std::FILE* f = std::fopen(probe.c_str(), "wb");
        if (!f) {
            return os_error(errno).context("directory not writable: " + path_text(dir));
        }
        // A short write or a failing fclose both count as not writable, since a buffered write may
        // first fail at fclose. When both fail, the errno of fwrite is kept.
        bool ok = std::fwrite("ok", 1, 2, f) == 2;
        int err = ok ? 0 : errno;
        if (std::fclose(f) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) {
            return os_error(err).context("directory not writable: " + path_text(dir));
        }
    }
    fs::remove(probe, ec);  // a probe that stays behind does no harm
    return {};
}

Status check_cache_dir_allowed(const fs::path& dir) {
    auto refuse = [&](const char* why) {
        return Error("not allowed as a cache folder: " + path_text(dir) + " (" + why + ")");
    };
    if (dir.empty()) return refuse("an empty path");
    if (!dir.is_absolute()) return refuse("not an absolute path");
    std::error_code ec;
    // Resolve the links of the existing part, so a link to / or /usr is seen for what it is.
    fs::path resolved = fs::weakly_canonical(dir, ec);
    // When weakly_canonical fails, the purely lexical spelling is used, so links are not followed
    // in that case.
    if (ec) resolved = dir.lexically_normal();
    // Trailing separators are trimmed below, keeping a lone "/", so "/etc/" compares as "/etc".
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();

    if (text == "/") return refuse("the file-system root");
    // The home folder is resolved the same way, so a link to it or a spelling through ".." still
    // matches.
    fs::path home_path = fs::weakly_canonical(home_dir(), ec);
    if (ec) home_path = home_dir().lexically_normal();
    std::string home = home_path.string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (text == home) return refuse("the home folder");

    // Folders that belong to the system, with everything below them.
    static constexpr std::array kSystemTrees = {"/bin",  "/boot", "/dev",   "/etc",   "/lib",
                                                "/lib32", "/lib64", "/libx32", "/proc", "/sbin",
                                                "/sys",  "/usr"};
    for (std::string_view root : kSystemTrees) {
        // A prefix counts only when it ends at a separator: /usr/share/x is refused, but /usrlocal
        // is not.
        if (text == root || (text.size() > root.size() && text.compare(0, root.size(), root) == 0 &&
                             text[root.size()] == '/'))
            return refuse("a system folder");
    }
    // Shared top-level folders: only they themselves (their sub-folders are ordinary places).
    static constexpr std::array kSharedTops = {"/home", "/media", "/mnt", "/opt", "/root",
                                               "/run",  "/srv",   "/tmp", "/var"};
    // Exact match only: /tmp is refused while /tmp/x is allowed.
    for (std::string_view top : kSharedTops)
        if (text == top) return refuse("a system folder");
    return {};
}

std::optional<std::string> cache_target_refusal(const fs::path& dir) {
    Status allowed = check_cache_dir_allowed(dir);
    if (allowed.ok()) return std::nullopt;
    return "validation_failed:" + allowed.error().message();
}

Result<fs::path> effective_cache_dir() {
    {
        std::lock_guard lock(g_mu);
        // The lock is dropped while settings are read and the folder is probed. Concurrent first
        // calls may each resolve, and whichever stores last is what later calls see.
        if (g_memo) return *g_memo;
    }
    std::optional<fs::path> result;
    AppSettings s = load_app_settings();
    if (s.asset_cache_dir && !s.asset_cache_dir->empty()) {
        const fs::path custom(*s.asset_cache_dir);
        if (auto st = check_usable(custom); st.ok()) {
            // Only a folder that passed both checks is added to the recursive file-system scope.
            allow_fs_scope_recursive(custom);
            result = custom;
        } else {
            // An invalid custom folder is only logged. The stored setting is left as it is.
            std::fprintf(stderr,
                         "[app_settings] custom cache dir invalid, falling back to app_cache_dir: "
                         "%s (%s)\n",
                         s.asset_cache_dir->c_str(), st.error().full_chain().c_str());
        }
    }
    if (!result) {
        auto def = default_cache_dir();
        // When the default folder fails, its error is returned and nothing is remembered, so the
        // next call tries again.
        if (!def) return std::move(def).error();
        result = *def;
    }
    std::lock_guard lock(g_mu);
    g_memo = *result;
    return *result;
}

std::optional<fs::path> custom_cache_dir() {
    auto custom = stored_custom_dir();
    // Checked afresh on each call, unlike effective_cache_dir, so a folder that went bad shows at
    // once. The check may create the folder.
    if (!custom || !check_usable(*custom).ok()) return std::nullopt;
    return custom;
}

void reset_effective_cache_dir() {
    std::lock_guard lock(g_mu);
    g_memo.reset();
}

}  // namespace trelluna
