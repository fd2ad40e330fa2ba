/*
 * Builds and drives a GTK window holding one WebKit view whose main frame is held to the app
 * origin and whose "app" scheme is served from an embedded asset table. Injected bridge scripts
 * send messages to options_.on_call, and answers travel back through settle. settle posts to the
 * main thread and either answers the waiting reply directly or, once the message handler has
 * returned, stores the text under a ticket that the page collects. The shared alive_ flag tells
 * such deferred work whether the window still exists. on_destroy and the destructor clear it, and
 * the destructor then waits for WebKit helper processes.
 */
#include "platform/window.hpp"

#include <cairo.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>

#include "platform/asset_protocol.hpp"
#include "platform/asset_table.hpp"
#include "platform/bridge.hpp"
#include "platform/main_loop.hpp"
#include "platform/page_scripts.hpp"
#include "platform/services/desktop_services.hpp"
#include "platform/web_processes.hpp"

namespace trelluna {

namespace {

// A missing key or an explicit null gives nullopt; any other value goes through get<double>, and
// if that throws, from_json's catch turns it into an Error.
std::optional<double> opt_number(const Json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    return it->get<double>();
}

// substr clamps to s's length, so a shorter s never matches: "ap" against "app:" compares "ap"
// with "app:" and fails.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Requiring the "/" after the origin means a URI that merely continues the origin's text, such as
// extra host characters, is not counted as the app's own page.
bool is_own_page(std::string_view uri) {
    return starts_with(uri, std::string(kAppOrigin) + "/") || uri == kAppOrigin;
}

// Failures are only logged and callers get no result; a URI the link policy refuses never reaches
// the system launcher.
void open_externally(const std::string& uri) {
    if (!is_external_link_allowed(uri)) {
        std::fprintf(stderr, "[window] refused to open %s\n", uri.c_str());
        return;
    }
    GError* err = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
        std::fprintf(stderr, "[window] could not open %s: %s\n", uri.c_str(),
                     err ? err->message : "unknown error");
        g_clear_error(&err);
    }
}

// data is either options_.assets or a static empty table, as registered in build; a null request
// URI is served as the empty string.
void serve_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
    const auto* table = static_cast<const EmbeddedAssetTable*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    HttpResponse r = serve_app_request(*table, uri ? uri : "");
    GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [k, v] : r.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
    // The type is set on the response itself as well as among the headers.
    if (const std::string* type = r.header("Content-Type"))
        webkit_uri_scheme_response_set_content_type(response, type->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop only this function's own references, after the response has been handed to the
    // request.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

bool is_external_link_allowed(std::string_view uri) { return shell_open_allowed(uri); }

// Keys read with at() are required and throw when missing or of the wrong type, while the four
// size limits are optional. userAgent and devtools are taken only when they hold the right type
// and otherwise keep their defaults. Any exception becomes an Error prefixed with "invalid window
// settings".
Result<MainWindowSettings> MainWindowSettings::from_json(const Json& j) {
    try {
        MainWindowSettings s;
        s.label = j.at("label").get<std::string>();
        s.url = j.at("url").get<std::string>();
        s.title = j.at("title").get<std::string>();
        s.width = j.at("width").get<double>();
        s.height = j.at("height").get<double>();
        s.min_width = opt_number(j, "minWidth");
        s.min_height = opt_number(j, "minHeight");
        s.max_width = opt_number(j, "maxWidth");
        s.max_height = opt_number(j, "maxHeight");
        s.center = j.at("center").get<bool>();
        s.resizable = j.at("resizable").get<bool>();
        s.decorations = j.at("decorations").get<bool>();
        s.focus = j.at("focus").get<bool>();
        s.visible = j.at("visible").get<bool>();
        s.maximized = j.at("maximized").get<bool>();
        s.fullscreen = j.at("fullscreen").get<bool>();
        s.always_on_top = j.at("alwaysOnTop").get<bool>();
        s.skip_taskbar = j.at("skipTaskbar").get<bool>();
        s.incognito = j.at("incognito").get<bool>();
        s.zoom_hotkeys_enabled = j.at("zoomHotkeysEnabled").get<bool>();
        s.javascript_disabled = j.at("javascriptDisabled").get<bool>();
        s.drag_drop_enabled = j.at("dragDropEnabled").get<bool>();
        if (j.contains("userAgent") && j["userAgent"].is_string())
            s.user_agent = j["userAgent"].get<std::string>();
        if (j.contains("devtools") && j["devtools"].is_boolean())
            s.devtools = j["devtools"].get<bool>();
        return s;
    } catch (const std::exception& e) {
        return Error(std::string("invalid window settings: ") + e.what());
    }
}

// Static members serve as C signal handlers, with the MainWindow passed as the user data wherever
// they are connected with self; as a nested class they reach the window's private members.
struct MainWindow::Callbacks {
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data) {
        auto* self = static_cast<MainWindow*>(data);
        char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        const char* page = webkit_web_view_get_uri(self->view_);
        // Non-string messages are passed on as empty text. accept_bridge_message judges the text
        // against the launch token and the page URI, and a refusal is both logged and returned to
        // the page.
        auto call = accept_bridge_message(text ? text : "", self->token_, page ? page : "");
        g_free(text);
        if (!call) {
            std::fprintf(stderr, "[bridge] %s\n", call.error().message().c_str());
            webkit_script_message_reply_return_error_message(reply, call.error().message().c_str());
            return TRUE;
        }
        // WebKit reads a reply in the script context it holds at that moment, and swaps that
        // context for a fresh one once it has been idle for some seconds. Text made in the
        // message's context is safe only while the message is being handled: read in the next
        // context, it stays listed there after its own context has freed it, and the next one's
        // end then reads freed memory. So an answer that comes later waits here, the reply is its
        // ticket (a number, which belongs to no context), and the page collects the text at once.
        JSCContext* ctx = jsc_value_get_context(value);
        // A collect message carries a ticket. The answer is erased as it is returned, so each
        // ticket yields its text once and a repeated or unknown ticket gets the error.
        if (call->collect) {
            auto held = self->held_answers_.find(*call->collect);
            if (held == self->held_answers_.end()) {
                webkit_script_message_reply_return_error_message(
                    reply, "bridge message refused: no answer waits under that ticket");
                return TRUE;
            }
            JSCValue* v = jsc_value_new_string(ctx, held->second.c_str());
            self->held_answers_.erase(held);
            webkit_script_message_reply_return_value(reply, v);
            g_object_unref(v);
            return TRUE;
        }
        // The context and reply stay referenced until the posted closure in settle has answered,
        // and both are released there.
        g_object_ref(ctx);
        webkit_script_message_reply_ref(reply);
        // Answered once: a second answer (say, after a handler threw) would free the reply twice.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto handling = std::make_shared<bool>(true);  // read and written on the main thread only
        std::weak_ptr<bool> alive = self->alive_;
        // settle formats the JSON where it is called and does the WebKit work on the main thread
        // through run_on_main; answered being atomic lets a single caller proceed when several
        // calls race.
        auto settle = [self, alive, ctx, reply, answered, handling](Outcome outcome) {
            if (answered->exchange(true)) return;
            std::string json = bridge_reply_json(outcome.ok, outcome.value);
            // *handling is read when the closure runs. While on_message is still handling the
            // message, the text goes into the reply at once; afterwards it becomes a ticket if the
            // window is alive.
            run_on_main([self, alive, ctx, reply, handling, json = std::move(json)] {
                auto a = alive.lock();
                if (*handling) {
                    JSCValue* v = jsc_value_new_string(ctx, json.c_str());
                    webkit_script_message_reply_return_value(reply, v);
                    g_object_unref(v);
                } else if (a && *a) {
                    // Pre-increment gives each held answer a new number; with last_ticket_ at 4
                    // the page receives 5 and must then send a collect for 5.
                    const uint64_t ticket = ++self->last_ticket_;
                    self->held_answers_.emplace(ticket, std::move(json));
                    JSCValue* v = jsc_value_new_number(ctx, static_cast<double>(ticket));
                    webkit_script_message_reply_return_value(reply, v);
                    g_object_unref(v);
                } else {
                    // The window and its page are gone: nobody collects an answer any more.
                    webkit_script_message_reply_return_error_message(reply, "the window is gone");
                }
                webkit_script_message_reply_unref(reply);
                g_object_unref(ctx);
            });
        };
        // Without an on_call handler every command is rejected as not found.
        if (!self->options_.on_call) {
            settle(Outcome::plain_rejection("Command " + call->cmd + " not found"));
        } else {
            // Nothing a page sends may end the program: a handler that throws answers with the
            // error.
            try {
                // settle is copied into the handler, which may call it during this call or keep it
                // and call it later.
                self->options_.on_call(call->cmd, std::move(call->args), settle);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "[bridge] %s failed: %s\n", call->cmd.c_str(), e.what());
                settle(Outcome::plain_rejection(e.what()));
            }
        }
        *handling = false;
        return TRUE;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
        // FALSE leaves every other decision type to WebKit's default handling.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
        // Pages never get windows of their own; web links go to the system browser.
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(req);
        // New-window requests are always ignored. An own-origin target is simply dropped, and any
        // other goes to open_externally, which applies the link policy.
        webkit_policy_decision_ignore(decision);
        if (uri && !is_own_page(uri)) open_externally(uri);
        return TRUE;
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
        // Only the start of a main-frame load is checked; later events of the same load pass
        // untouched.
        if (event != WEBKIT_LOAD_STARTED) return;
        // The main frame stays on the application's own origin; sub-frames may load what they like.
        const char* uri = webkit_web_view_get_uri(view);
        if (!uri || is_own_page(uri) || std::string_view(uri) == "about:blank") return;
        // The URI is copied before stop_loading so the log and open_externally use a string this
        // function owns.
        std::string target = uri;
        webkit_web_view_stop_loading(view);
        std::fprintf(stderr, "[window] main frame kept on the app; navigation to %s refused\n",
                     target.c_str());
        open_externally(target);
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<MainWindow*>(data);
        // TRUE stops GTK's default handling of delete-event, so the window stays open; with no
        // handler, or one returning false, the window is destroyed.
        return self->on_close_request_ && self->on_close_request_() ? TRUE : FALSE;
    }

    // A second load-changed handler, separate from on_load_changed, that reacts only to the commit
    // of a new page.
    static void on_page_committed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<MainWindow*>(data);
        if (event != WEBKIT_LOAD_COMMITTED) return;
        self->held_answers_.clear();  // their page is gone and cannot collect them
        if (self->on_page_reset_) self->on_page_reset_();
    }

    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
        auto* self = static_cast<MainWindow*>(data);
        // After on_destroy window_ is null, so a dialog shown then gets no parent window.
        return handle_script_dialog(self->window_ ? GTK_WINDOW(self->window_) : nullptr, dialog) ? TRUE : FALSE;
    }

    static gboolean on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer data) {
        std::fprintf(stderr, "[window] web process terminated (reason %d)\n",
                     static_cast<int>(reason));
        // The page and what it listened for are gone: a close request must not wait for it.
        auto* self = static_cast<MainWindow*>(data);
        self->held_answers_.clear();
        if (self->on_page_reset_) self->on_page_reset_();
        // FALSE lets other handlers and WebKit's default handling of the termination run too.
        return FALSE;
    }

    // Page messages are stopped before view_ is cleared, so on_message never runs with a null
    // view. Clearing alive_ makes pending settle closures answer with an error and makes emit
    // closures do nothing. The destructor disconnects this handler first, so on_destroyed fires
    // only when the window is destroyed some other way.
    static void on_destroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<MainWindow*>(data);
        self->stop_page_messages();
        self->window_ = nullptr;
        self->view_ = nullptr;
        *self->alive_ = false;
        if (self->options_.on_destroyed) self->options_.on_destroyed();
    }
};

// Fails early without a display; gtk_main_level is nonzero only inside a running GTK main loop.
// Any later Error return destroys the half-built window through its destructor.
Result<std::unique_ptr<MainWindow>> MainWindow::build(Options options) {
    if (!gtk_main_level() && !gdk_display_get_default())
        return Error("no display: cannot open the main window");
    std::unique_ptr<MainWindow> self(new MainWindow());
    self->options_ = std::move(options);
    self->token_ = make_launch_token();
    const MainWindowSettings& s = self->options_.settings;

    // The profile folder is created even for an incognito window, whose ephemeral data manager
    // does not use it.
    std::filesystem::path profile =
        self->options_.data_dir ? *self->options_.data_dir : self->options_.default_data_dir;
    std::error_code ec;
    std::filesystem::create_directories(profile, ec);
    if (ec)
        return Error("cannot create web-view profile folder " + profile.string() + ": " +
                     ec.message());
    std::string data_dir = (profile / "data").string();
    std::string cache_dir = (profile / "cache").string();
    WebKitWebsiteDataManager* data_manager =
        s.incognito ? webkit_website_data_manager_new_ephemeral()
                    : webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                      "base-cache-directory", cache_dir.c_str(),
                                                      nullptr);
    if (!data_manager) return Error("cannot create the web-view data manager");
    // The local reference to the data manager is dropped right after, leaving the context's hold
    // on it.
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    if (!context) return Error("cannot create the web-view context");
    // A static empty table keeps the scheme's user data valid when no assets are given.
    static const EmbeddedAssetTable kEmpty;
    const EmbeddedAssetTable* table = self->options_.assets ? self->options_.assets : &kEmpty;
    webkit_web_context_register_uri_scheme(context, "app", serve_app_scheme,
                                           const_cast<EmbeddedAssetTable*>(table), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
    register_asset_scheme(context);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The handler exists only in the bridge's own script world, so a framed page has none.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, kBridgeHandlerName, kBridgeWorldName);
    // The signal detail after "::" picks which handler name this connection listens for.
    g_signal_connect(content, "script-message-with-reply-received::trelluna",
                     G_CALLBACK(Callbacks::on_message), self.get());
    // content_ holds an extra reference so stop_page_messages can disconnect later; the local one
    // is dropped after the view is built.
    self->content_ = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content));
    static const char* const kAllow[] = {"app://*/*", nullptr};
    // The world script, carrying the launch token, runs in the bridge's own world; the other two
    // run in the page's world.
    std::string world_script = bridge_world_script(self->token_);
    WebKitUserScript* world = webkit_user_script_new_for_world(
        world_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorldName, kAllow, nullptr);
    webkit_user_content_manager_add_script(content, world);
    webkit_user_script_unref(world);
    WebKitUserScript* user_script = webkit_user_script_new(
        bridge_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAllow, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    WebKitUserScript* links = webkit_user_script_new(
        external_links_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAllow, nullptr);
    webkit_user_content_manager_add_script(content, links);
    webkit_user_script_unref(links);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    // The view holds the context and content manager from here, so the local references go.
    g_object_unref(context);
    g_object_unref(content);
    if (!view) return Error("cannot create the web view");
    self->view_ = view;

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(settings, !s.javascript_disabled);
    // Developer tools are off unless devtools was given as true.
    webkit_settings_set_enable_developer_extras(settings, s.devtools.value_or(false));
    webkit_settings_set_enable_webgl(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    if (s.user_agent) webkit_settings_set_user_agent(settings, s.user_agent->c_str());

    // These two handlers don't use self, so no data is passed.
    g_signal_connect(view, "decide-policy", G_CALLBACK(Callbacks::on_decide_policy), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(Callbacks::on_load_changed), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(Callbacks::on_process_terminated),
                     self.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(Callbacks::on_page_committed), self.get());
    g_signal_connect(view, "script-dialog", G_CALLBACK(Callbacks::on_script_dialog), self.get());

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    self->window_ = window;
    gtk_window_set_title(GTK_WINDOW(window), s.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(s.width),
                                static_cast<int>(s.height));
    GdkGeometry hints{};
    int mask = 0;
    // A missing side of a given pair is left open: maxWidth 800 without maxHeight gives 800 by
    // G_MAXSHORT.
    if (s.min_width || s.min_height) {
        hints.min_width = static_cast<int>(s.min_width.value_or(0));
        hints.min_height = static_cast<int>(s.min_height.value_or(0));
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (s.max_width || s.max_height) {
        hints.max_width = static_cast<int>(s.max_width.value_or(G_MAXSHORT));
        hints.max_height = static_cast<int>(s.max_height.value_or(G_MAXSHORT));
        mask |= GDK_HINT_MAX_SIZE;
    }
    if (mask)
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints,
                                      static_cast<GdkWindowHints>(mask));
    gtk_window_set_resizable(GTK_WINDOW(window), s.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), s.decorations);
    gtk_window_set_keep_above(GTK_WINDOW(window), s.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), s.skip_taskbar);
    if (s.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(Callbacks::on_destroy), self.get());
    g_signal_connect(window, "delete-event", G_CALLBACK(Callbacks::on_delete), self.get());

    // The start page is the configured url under the app origin; for example, url index.html loads
    // the origin followed by /index.html.
    std::string start = std::string(kAppOrigin) + "/" + s.url;
    webkit_web_view_load_uri(view, start.c_str());
    // Maximize and fullscreen are requested before the window is shown.
    if (s.maximized) gtk_window_maximize(GTK_WINDOW(window));
    if (s.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
    if (s.visible) gtk_widget_show_all(window);
    if (s.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
    return self;
}

// alive_ is cleared first so closures still queued by emit or settle touch nothing of this object.
// Handlers bound to this object are disconnected before the widget is destroyed, so on_destroy and
// on_delete do not run on an object being torn down.
MainWindow::~MainWindow() {
    *alive_ = false;
    stop_page_messages();
    if (window_) {
        GtkWidget* w = window_;
        g_signal_handlers_disconnect_by_data(w, this);
        if (view_) g_signal_handlers_disconnect_by_data(view_, this);
        window_ = nullptr;
        gtk_widget_destroy(w);
    }
    // With the view gone its helper processes end, but they may still be flushing the profile and
    // shader caches; whoever removes those folders after the program has gone must find them done.
    wait_for_web_processes(std::chrono::seconds(15));
}

// Calling it again does nothing, since content_ is cleared after the disconnect and unref.
void MainWindow::stop_page_messages() {
    if (!content_) return;
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
    content_ = nullptr;
}

// The script is built where emit is called. The posted closure checks alive_ and view_ before
// evaluating, so an event sent after the window is gone is dropped.
void MainWindow::emit(const std::string& event, Json payload) {
    std::weak_ptr<bool> alive = alive_;
    std::string script = bridge_event_script(event, payload);
    run_on_main([this, alive, script = std::move(script)] {
        auto a = alive.lock();
        if (!a || !*a || !view_) return;
        webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    });
}

void MainWindow::set_title(const std::string& title) {
    if (window_) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
}

// Destroys at once, bypassing delete-event and so the close-request handler.
void MainWindow::close() {
    if (window_) gtk_widget_destroy(window_);
}

// Goes through delete-event, so on_close_request_ may keep the window open.
void MainWindow::request_close() {
    if (window_) gtk_window_close(GTK_WINDOW(window_));
}

void MainWindow::set_close_request_handler(std::function<bool()> handler) {
    on_close_request_ = std::move(handler);
}

void MainWindow::set_page_reset_handler(std::function<void()> handler) {
    on_page_reset_ = std::move(handler);
}

// done runs once: immediately with false when there is no view, otherwise from the snapshot
// callback with whether the PNG was written.
void MainWindow::snapshot_png(const std::filesystem::path& path, std::function<void(bool)> done) {
    if (!view_) {
        done(false);
        return;
    }
    struct Pending {
        std::string path;
        std::function<void(bool)> done;
    };
    // The heap Pending is owned by the callback, whose unique_ptr frees it after done has run.
    auto* pending = new Pending{path.string(), std::move(done)};
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            GError* err = nullptr;
            cairo_surface_t* surface =
                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, &err);
            bool ok = false;
            if (surface) {
                ok = cairo_surface_write_to_png(surface, p->path.c_str()) == CAIRO_STATUS_SUCCESS;
                cairo_surface_destroy(surface);
            } else {
                std::fprintf(stderr, "[window] snapshot failed: %s\n",
                             err ? err->message : "unknown error");
                g_clear_error(&err);
            }
            p->done(ok);
        },
        pending);
}

}  // namespace trelluna
