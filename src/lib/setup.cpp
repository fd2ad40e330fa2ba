/*
 * Builds the main window through injected hooks, so the retry and fall-back path runs without a
 * display. setup_app resolves the cache folder first. When a custom folder is set, it creates that
 * folder's webview-data subfolder and hands it to build_main_window. build_main_window tries that
 * folder up to kWindowAttempts times, pausing between tries, then once with the default profile.
 * The both() helper sends each failure line to standard error and the log, while a successful
 * fall-back is written to the log only.
 */
#include "lib/setup.hpp"

#include <cstdio>
#include <system_error>
#include <thread>

#include "commands/app_settings/cache_dir.hpp"
#include "common/os_error.hpp"
#include "lib/startup_log.hpp"
#include "platform/window.hpp"

namespace trelluna {

namespace fs = std::filesystem;

// Only build_window is supplied by the caller; the other three hooks are fixed here, and tests
// replace all four with recorders.
SetupHooks SetupHooks::standard(decltype(build_window) build) {
    SetupHooks h;
    h.build_window = std::move(build);
    h.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    h.to_stderr = [](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); };
    h.to_log = [](const std::string& m) { write_startup_log(m); };
    return h;
}

namespace {

// Standard error first, then the log. Each hook is called with the same text, so the two sinks
// receive identical lines.
void both(const SetupHooks& h, const std::string& message) {
    h.to_stderr(message);
    h.to_log(message);
}

}  // namespace

Result<std::unique_ptr<MainWindow>> build_main_window(const fs::path& data_dir,
                                                      const SetupHooks& hooks) {
    std::optional<Error> last;
    for (int attempt = 1; attempt <= kWindowAttempts; ++attempt) {
        auto built = hooks.build_window(data_dir);
        // A success returns at once, with no pause and no log line, so a first-try success leaves
        // both sinks empty.
        if (built) return std::move(built).value();
        both(hooks, "[lib] メインウィンドウ構築失敗 (data_directory 指定、試行 " +
                        std::to_string(attempt) + "/" + std::to_string(kWindowAttempts) +
                        "): " + built.error().message());
        // Only the latest error is kept. It becomes the result if the default profile fails too.
        last = std::move(built).error();
        // No pause after the final attempt: five attempts give four pauses of kWindowRetryPause.
        if (attempt < kWindowAttempts) hooks.sleep(kWindowRetryPause);
    }
    both(hooks,
         "[lib] data_directory 指定でのリトライが全て失敗。既定プロファイルでのフォールバックを試みます。");
    auto fallback = hooks.build_window(std::nullopt);
    if (fallback) {
        hooks.to_log("[lib] 既定プロファイルでのフォールバック構築に成功しました。");
        return std::move(fallback).value();
    }
    both(hooks, "[lib] 既定プロファイルでのフォールバック構築にも失敗しました: " +
                    fallback.error().message());
    // last is always set here, because the loop runs kWindowAttempts (five) times and reaches this
    // point only through failures.
    return std::move(*last);
}

Result<std::unique_ptr<MainWindow>> setup_app(const SetupHooks& hooks) {
    // For what it leaves behind: the remembered folder, the widened scope of a usable custom
    // folder and the line on standard error for an unusable one.
    (void)effective_cache_dir();

    if (auto custom = custom_cache_dir()) {
        const fs::path data_dir = *custom / "webview-data";
        std::error_code ec;
        fs::create_directories(data_dir, ec);
        // Catches a create that reports no error yet leaves something other than a folder at that
        // path.
        if (!ec && !fs::is_directory(data_dir)) ec = std::make_error_code(std::errc::file_exists);
        if (!ec) return build_main_window(data_dir, hooks);
        both(hooks, "[lib] webview data_directory 作成失敗、既定挙動にフォールバック: " +
                        os_error_text(ec));
    }
    // No custom folder, or an unusable one: one default-profile build whose result, error
    // included, is returned unchanged.
    return hooks.build_window(std::nullopt);
}

}  // namespace trelluna
