// Building the main window once the event loop is ready: the web view keeps its profile in the
// usable custom cache folder (webview-data) when there is one, with retries and a fall-back to
// the default profile, each step written to standard error and startup.log.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace trelluna {

class MainWindow;

inline constexpr int kWindowAttempts = 5;
inline constexpr std::chrono::milliseconds kWindowRetryPause{300};

struct SetupHooks {
    // Builds the main window with this web-view profile folder (none = the default profile),
    // reporting a failure at once.
    std::function<Result<std::unique_ptr<MainWindow>>(const std::optional<std::filesystem::path>&)>
        build_window;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<void(const std::string&)> to_stderr;
    std::function<void(const std::string&)> to_log;

    // The real pauses, standard error and startup.log.
    static SetupHooks standard(decltype(build_window) build);
};

Result<std::unique_ptr<MainWindow>> setup_app(const SetupHooks& hooks);

// The attempts with `data_dir`, then one with the default profile. On total failure the error
// is that of the last attempt with `data_dir`.
Result<std::unique_ptr<MainWindow>> build_main_window(const std::filesystem::path& data_dir,
                                                      const SetupHooks& hooks);

}  // namespace trelluna
