// The main window: a GTK window holding the WebKit view that shows the embedded front end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"
#include "common/command.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace trelluna {

class EmbeddedAssetTable;

struct MainWindowSettings {
    std::string label = "main";
    std::string url = "index.html";
    std::string title = "Trelluna 360";
    double width = 1400, height = 900;
    std::optional<double> min_width = 1100, min_height = 600;
    std::optional<double> max_width, max_height;
    bool center = true;
    bool resizable = true;
    bool decorations = true;
    bool focus = true;
    bool visible = true;
    bool maximized = false;
    bool fullscreen = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool javascript_disabled = false;
    bool drag_drop_enabled = false;
    std::optional<std::string> user_agent;
    std::optional<bool> devtools;

    static Result<MainWindowSettings> from_json(const Json& j);
};

// Receives every call the page makes through the bridge after the guard accepted it.
using BridgeCallHandler =
    std::function<void(const std::string& cmd, Json args, std::function<void(Outcome)> reply)>;

class MainWindow : public EventSink {
public:
    struct Options {
        MainWindowSettings settings;
        // Web-view profile folder (data and cache); empty means the default profile.
        std::optional<std::filesystem::path> data_dir;
        std::filesystem::path default_data_dir;
        // What the app:// scheme serves; must outlive the window.
        const EmbeddedAssetTable* assets = nullptr;
        BridgeCallHandler on_call;
        std::function<void()> on_destroyed;
    };

    // Builds and shows the window; a failure is reported at once so callers can retry.
    static Result<std::unique_ptr<MainWindow>> build(Options options);
    ~MainWindow() override;

    // Thread-safe: the event is delivered on the main loop.
    void emit(const std::string& event, Json payload) override;

    void set_title(const std::string& title);
    // Destroys the window at once.
    void close();
    // Asks to close, as the title bar's close button does (the close-request handler may refuse).
    void request_close();
    // Called when the user asks to close the window; returning true keeps it open.
    void set_close_request_handler(std::function<bool()> handler);
    // Called when the main frame commits a new page (the old page's state is gone).
    void set_page_reset_handler(std::function<void()> handler);
    const std::string& label() const { return options_.settings.label; }
    // Writes a PNG of the web view's visible area; `done` gets whether it worked.
    void snapshot_png(const std::filesystem::path& path, std::function<void(bool)> done);

    GtkWidget* gtk_window() const { return window_; }
    WebKitWebView* web_view() const { return view_; }
    const std::string& token() const { return token_; }

private:
    MainWindow() = default;
    struct Callbacks;
    // Stops the page's bridge messages from reaching this window.
    void stop_page_messages();

    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // Where the page's bridge messages arrive; it lives on with the view, which a pending call may
    // hold past the window, and may still deliver messages queued before the window went.
    WebKitUserContentManager* content_ = nullptr;
    std::string token_;
    Options options_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Answers that came after their call had waited, until the page collects them by ticket.
    std::map<uint64_t, std::string> held_answers_;
    uint64_t last_ticket_ = 0;
    std::function<bool()> on_close_request_;
    std::function<void()> on_page_reset_;
};

// True for addresses the system browser may open: http, https, mailto and tel.
bool is_external_link_allowed(std::string_view uri);

}  // namespace trelluna
