/*
 * Routes the page's framework commands to native handlers. call_from splits the command name and
 * checks it against the grant table. For fs commands it also checks the path against the
 * file-system scope and rewrites it to the checked form, and run then executes the registered
 * handler either inline or on the blocking pool. register_services fills the command table once,
 * at construction, for the file system, path, dialog, shell, process, window, event, app and
 * updater commands. The host records which events the page listens for, so that a close request
 * goes to the page only when it listens, and a page reset clears that record. The updater handlers
 * share one UpdateState, so check, download and install, which may run on pool threads, find each
 * other's results by release id.
 */
#include "platform/services/plugin_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

#include "platform/paths.hpp"
#include "platform/services/desktop_services.hpp"
#include "platform/services/fs_service.hpp"
#include "platform/services/path_service.hpp"
#include "platform/task_runtime.hpp"
#include "platform/window.hpp"

namespace trelluna {

namespace fs = std::filesystem;

// Held through a shared_ptr so that updater lambdas running on pool threads keep it alive. mu
// guards next_rid, releases and downloads; updater itself is called outside the lock. releases
// maps the rid handed to the page at check time to its release. downloads maps a rid to its
// downloaded file: download fills it and install consumes it.
struct PluginHost::UpdateState {
    std::mutex mu;
    Updater updater;
    uint64_t next_rid = 1;
    std::map<uint64_t, Release> releases;
    std::map<uint64_t, fs::path> downloads;
    explicit UpdateState(UpdaterConfig c) : updater(std::move(c)) {}
};

namespace {

Outcome reject(std::string text) { return Outcome::plain_rejection(std::move(text)); }

// Missing and non-string values both give nullopt, so handlers report a wrong type the same way as
// absence.
std::optional<std::string> string_arg(const Json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

void load_fs_scope(FsScope& scope, const GrantTable& table, const std::string& identifier) {
    if (auto it = table.global_scopes.find("fs"); it != table.global_scopes.end()) {
        for (const auto& entry : it->second.allow) {
            if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) continue;
            auto pattern = expand_path_variable(entry["path"].get<std::string>(), identifier);
            if (pattern && !pattern->empty() && (*pattern)[0] == '/') scope.allow_pattern(*pattern);
        }
        for (const auto& entry : it->second.deny) {
            if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) continue;
            auto pattern = expand_path_variable(entry["path"].get<std::string>(), identifier);
            if (!pattern) continue;
            std::string p = *pattern;
            if (p.size() > 3 && p.compare(p.size() - 3, 3, "/**") == 0) p.resize(p.size() - 3);
            scope.deny_recursive(p);
        }
    }
    // The web view's default profile (cookies, storage) is never the page's to read or write.
    scope.deny_recursive(app_data_dir(identifier) / "webview");
}

// Falls back to the process-wide grant table and fs scope when the options leave them null, and
// loads the scope only on request. The updater's current version defaults to the app version.
// Handlers are registered last because several of them capture this, grants_, scope_ or update_.
PluginHost::PluginHost(Options options) : options_(std::move(options)) {
    grants_ = options_.grants ? options_.grants : &main_grant_table();
    scope_ = options_.scope ? options_.scope : &fs_scope();
    if (options_.load_scope) load_fs_scope(*scope_, *grants_, options_.identifier);
    UpdaterConfig uc = options_.updater;
    if (uc.current_version.empty()) uc.current_version = options_.version;
    update_ = std::make_shared<UpdateState>(std::move(uc));
    register_services();
}

PluginHost::~PluginHost() = default;

// Listeners recorded for a previous window or page are dropped. The installed handlers capture
// this, so they call into this host for as long as the window keeps them.
void PluginHost::attach(MainWindow* window) {
    window_ = window;
    listeners_.clear();
    if (!window) return;
    window->set_close_request_handler([this] { return on_close_requested(); });
    window->set_page_reset_handler([this] { on_page_reset(); });
}

void PluginHost::set_handler(const std::string& key, Thread thread, Handler handler) {
    commands_[key] = Command{thread, std::move(handler)};
}

// options_.events takes precedence over the window; with neither, the event is dropped.
void PluginHost::emit(const std::string& event, Json payload) {
    EventSink* sink = options_.events ? options_.events : window_;
    if (sink) sink->emit(event, std::move(payload));
}

// Calls from native code are marked local and carry the attached window's label, or an empty label
// when none is attached.
void PluginHost::call(const std::string& cmd, Json args, Reply reply) {
    CallOrigin origin;
    origin.window = window_ ? window_->label() : "";
    origin.local = true;
    call_from(origin, cmd, std::move(args), std::move(reply));
}

// Checks run in order: framework name shape, grant, presence in the command table, then argument
// shape. Non-object args become an empty object so handlers can safely use find and contains. For
// fs commands, options.recursive must be absent, null or boolean before fs_option_flag reads it;
// remove is checked with check_remove and that flag, every other fs command with check.
void PluginHost::call_from(const CallOrigin& origin, const std::string& cmd, Json args, Reply reply) {
    // Only the command's name and the reason are logged: arguments may hold file contents.
    auto refuse = [&](const std::string& why) {
        std::fprintf(stderr, "[plugin] refused %s: %s\n", cmd.c_str(), why.c_str());
        reply(reject(why));
    };
    auto key = split_command_key(cmd);
    if (!key) return refuse(cmd + " is not a framework command");
    if (Status allowed = check_command(*grants_, cmd, origin); !allowed) return refuse(allowed.error().message());
    auto it = commands_.find(cmd);
    // Unlike refusals, a granted but unregistered command is answered without a log line.
    if (it == commands_.end()) return reply(reject(cmd + " is not available in this build"));
    if (!args.is_object()) args = Json::object();

    if (key->first == "fs") {
        auto path = args.find("path");
        if (path == args.end() || !path->is_string())
            return reply(reject(invalid_args_text(key->second, "path", "expected a text")));
        if (auto o = args.find("options"); o != args.end() && o->is_object()) {
            auto r = o->find("recursive");
            if (r != o->end() && !r->is_null() && !r->is_boolean())
                return reply(reject(invalid_args_text(key->second, "options.recursive", "expected true or false")));
        }
        const bool recursive = fs_option_flag(args, "recursive");
        auto checked = key->second == "remove" ? scope_->check_remove(path->get<std::string>(), recursive)
                                               : scope_->check(path->get<std::string>());
        if (!checked) return refuse(checked.error().message());
        *path = checked->string();  // the operation uses exactly the path that was checked
    }
    run(it->second, std::move(args), std::move(reply));
}

// The handler is copied into the body, so a deferred run does not depend on the command table
// entry. Any std::exception from a handler becomes a rejection with its message. Blocking commands
// run inline when no runtime is configured, so reply may be called before run returns in either
// case.
void PluginHost::run(const Command& command, Json args, Reply reply) {
    auto body = [handler = command.handler, args = std::move(args), reply = std::move(reply)]() mutable {
        try {
            handler(std::move(args), reply);
        } catch (const std::exception& e) {
            reply(reject(e.what()));
        }
    };
    if (command.thread == Thread::Blocking && options_.runtime)
        options_.runtime->spawn_blocking(std::move(body));
    else
        body();
}

// Emits the event and returns true only when at least one listener for it is recorded; an entry
// whose set has been emptied by unlisten counts as none.
bool PluginHost::on_close_requested() {
    auto it = listeners_.find(kCloseRequestedEvent);
    if (it == listeners_.end() || it->second.empty()) return false;
    emit(kCloseRequestedEvent, Json::object());
    return true;
}

// A reloaded page has lost its listeners, so stale registrations must not keep holding a close
// request.
void PluginHost::on_page_reset() { listeners_.clear(); }

void PluginHost::register_services() {
    // Copied so the path handlers capture the identifier by value rather than this.
    const std::string id = options_.identifier;

    // File system: blocking work on the pool; the gate has already checked and resolved `path`.
    for (const char* c : {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "write_file",
                          "write_text_file", "remove", "stat"}) {
        std::string name = c;
        set_handler("plugin:fs|" + name, Thread::Blocking,
                    [name](Json args, Reply reply) { reply(fs_command(name, args)); });
    }

    for (const char* c : {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                          "resolve_directory"}) {
        std::string name = c;
        set_handler("plugin:path|" + name, Thread::Main,
                    [name, id](Json args, Reply reply) { reply(path_command(name, args, id)); });
    }

    // The parent is looked up when the dialog opens, so a dialog opened after the window is gone
    // gets no parent.
    auto parent = [this]() -> GtkWindow* {
        return window_ && window_->gtk_window() ? GTK_WINDOW(window_->gtk_window()) : nullptr;
    };
    set_handler("plugin:dialog|message", Thread::Main,
                [parent](Json args, Reply reply) { dialog_message(parent(), args, std::move(reply)); });
    set_handler("plugin:dialog|open", Thread::Main, [this, parent](Json args, Reply reply) {
        dialog_open(parent(), args, *scope_, std::move(reply));
    });
    set_handler("plugin:dialog|save", Thread::Main, [this, parent](Json args, Reply reply) {
        dialog_save(parent(), args, *scope_, std::move(reply));
    });

    set_handler("plugin:shell|open", Thread::Main, [](Json args, Reply reply) {
        auto uri = string_arg(args, "path");
        if (!uri) return reply(reject(invalid_args_text("open", "path", "expected a text")));
        Status st = shell_open(*uri);
        reply(st ? Outcome(Json(nullptr)) : reject(st.error().message()));
    });

    // _Exit skips destructors and atexit handlers, so stdio buffers are flushed first. No reply is
    // sent. A missing or non-integer code exits with 0.
    set_handler("plugin:process|exit", Thread::Main, [](Json args, Reply) {
        int code = args.contains("code") && args["code"].is_number_integer() ? args["code"].get<int>() : 0;
        std::fflush(nullptr);
        std::_Exit(code);
    });
    set_handler("plugin:process|restart", Thread::Main, [](Json, Reply reply) {
        Status st = restart_process();  // returns only on failure
        reply(reject(st.error().message()));
    });

    // Window: the attached main window.
    auto with_window = [this](std::function<Outcome(MainWindow&, GtkWindow*)> fn) {
        return [this, fn](Json, Reply reply) {
            if (!window_ || !window_->gtk_window()) return reply(reject("the window is gone"));
            reply(fn(*window_, GTK_WINDOW(window_->gtk_window())));
        };
    };
    // Answers success even when no window is attached; the title is then simply not set.
    set_handler("plugin:window|set_title", Thread::Main, [this](Json args, Reply reply) {
        auto title = string_arg(args, "value");
        if (!title) return reply(reject(invalid_args_text("set_title", "value", "expected a text")));
        if (window_) window_->set_title(*title);
        reply(Json(nullptr));
    });
    set_handler("plugin:window|close", Thread::Main, with_window([](MainWindow& w, GtkWindow*) {
                    w.request_close();
                    return Outcome(Json(nullptr));
                }));
    set_handler("plugin:window|destroy", Thread::Main, [this](Json, Reply reply) {
        reply(Json(nullptr));
        // After the answer: destroying the window ends the event loop.
        if (window_) {
            MainWindow* w = window_;
            // The captured pointer is used on a later main-loop iteration, after the reply has
            // been sent.
            g_idle_add(+[](gpointer p) -> gboolean {
                static_cast<MainWindow*>(p)->close();
                return G_SOURCE_REMOVE;
            }, w);
        }
    });
    set_handler("plugin:window|title", Thread::Main, with_window([](MainWindow&, GtkWindow* g) {
                    const char* t = gtk_window_get_title(g);
                    return Outcome(Json(t ? t : ""));
                }));
    // The flag is captured by value into each handler. A window with no GdkWindow yet reports
    // false.
    auto state_query = [&](const char* name, GdkWindowState flag) {
        set_handler(std::string("plugin:window|") + name, Thread::Main, with_window([flag](MainWindow&, GtkWindow* g) {
                        GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(g));
                        return Outcome(Json(gw && (gdk_window_get_state(gw) & flag) != 0));
                    }));
    };
    state_query("is_maximized", GDK_WINDOW_STATE_MAXIMIZED);
    state_query("is_minimized", GDK_WINDOW_STATE_ICONIFIED);
    state_query("is_fullscreen", GDK_WINDOW_STATE_FULLSCREEN);
    set_handler("plugin:window|is_focused", Thread::Main, with_window([](MainWindow&, GtkWindow* g) {
                    return Outcome(Json(gtk_window_is_active(g) != 0));
                }));
    set_handler("plugin:window|is_visible", Thread::Main, with_window([](MainWindow&, GtkWindow* g) {
                    return Outcome(Json(gtk_widget_get_visible(GTK_WIDGET(g)) != 0));
                }));
    set_handler("plugin:window|scale_factor", Thread::Main, with_window([](MainWindow&, GtkWindow* g) {
                    return Outcome(Json(gtk_widget_get_scale_factor(GTK_WIDGET(g))));
                }));
    // The allocation is in logical pixels; multiplying by the scale reports device pixels, e.g.
    // 800×600 at scale 2 gives 1600×1200.
    set_handler("plugin:window|inner_size", Thread::Main, with_window([](MainWindow&, GtkWindow* g) {
                    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(g));
                    GtkAllocation a;
                    gtk_widget_get_allocation(GTK_WIDGET(g), &a);
                    return Outcome(Json{{"width", a.width * scale}, {"height", a.height * scale}});
                }));
    set_handler("plugin:window|internal_toggle_maximize", Thread::Main, with_window([](MainWindow&, GtkWindow* g) {
                    if (gtk_window_is_maximized(g)) gtk_window_unmaximize(g);
                    else gtk_window_maximize(g);
                    return Outcome(Json(nullptr));
                }));
    // Lists at most the one attached window; an empty array when none is attached.
    set_handler("plugin:window|get_all_windows", Thread::Main, [this](Json, Reply reply) {
        Json list = Json::array();
        if (window_) list.push_back(window_->label());
        reply(list);
    });

    // Events: page listeners are the bridge's; the host keeps which events have one, so that a
    // close request waits for the page only while the page listens for it.
    set_handler("plugin:event|listen", Thread::Main, [this](Json args, Reply reply) {
        auto event = string_arg(args, "event");
        if (!event || !is_valid_event_name(*event)) return reply(reject("invalid event name"));
        // Ids come from one counter and are not reused by this host, so unlisten with a stale id
        // removes nothing.
        uint64_t n = next_listener_++;
        listeners_[*event].insert(n);
        reply(Json(n));
    });
    set_handler("plugin:event|unlisten", Thread::Main, [this](Json args, Reply reply) {
        auto event = string_arg(args, "event");
        if (!event) return reply(reject(invalid_args_text("unlisten", "event", "expected a text")));
        // A missing or non-unsigned eventId still answers success. Indexing creates an empty set
        // for an unknown event, which on_close_requested treats as no listener.
        if (args.contains("eventId") && args["eventId"].is_number_unsigned())
            listeners_[*event].erase(args["eventId"].get<uint64_t>());
        reply(Json(nullptr));
    });
    // emit_to shares this handler, so any target in the arguments is ignored and the event goes to
    // the one sink.
    auto emit_handler = [this](Json args, Reply reply) {
        auto event = string_arg(args, "event");
        if (!event || !is_valid_event_name(*event)) return reply(reject("invalid event name"));
        emit(*event, args.contains("payload") ? args["payload"] : Json(nullptr));
        reply(Json(nullptr));
    };
    set_handler("plugin:event|emit", Thread::Main, emit_handler);
    set_handler("plugin:event|emit_to", Thread::Main, emit_handler);

    // Application facts.
    set_handler("plugin:app|version", Thread::Main, [this](Json, Reply r) { r(Json(options_.version)); });
    set_handler("plugin:app|name", Thread::Main, [this](Json, Reply r) { r(Json(options_.product_name)); });
    set_handler("plugin:app|identifier", Thread::Main, [this](Json, Reply r) { r(Json(options_.identifier)); });
    set_handler("plugin:app|framework_version", Thread::Main, [](Json, Reply r) {
        r(Json(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
               std::to_string(webkit_get_micro_version())));
    });
    set_handler("plugin:app|bundle_type", Thread::Main, [](Json, Reply r) { r(Json(nullptr)); });
    set_handler("plugin:app|supports_multiple_windows", Thread::Main, [](Json, Reply r) { r(Json(false)); });

    // Updater: network and disk work on the pool.
    auto update = update_;
    // Copied so the updater lambdas do not capture this. Progress events go only to
    // options_.events, never to the window, so without that sink no progress is reported.
    EventSink* events = options_.events;
    // An error rejects, no newer release answers null, and a found release is stored under a fresh
    // rid that is added to its JSON for later download and install calls. Each check adds an
    // entry, and nothing here removes one.
    set_handler("plugin:updater|check", Thread::Blocking, [update](Json, Reply reply) {
        auto found = update->updater.check();
        if (!found) return reply(reject(found.error().message()));
        if (!*found) return reply(Json(nullptr));
        std::lock_guard lock(update->mu);
        uint64_t rid = update->next_rid++;
        Json j = (*found)->to_json();
        j["rid"] = rid;
        update->releases[rid] = std::move(**found);
        reply(j);
    });
    // The release is copied under the lock so the long download runs unlocked and other updater
    // commands can proceed. Progress events carry the rid: Started with contentLength (null when
    // unknown), Chunk as "Progress" with chunkLength, anything else as "Finished".
    auto download = [update, events](uint64_t rid) -> Result<fs::path> {
        Release release;
        {
            std::lock_guard lock(update->mu);
            auto it = update->releases.find(rid);
            if (it == update->releases.end()) return Error("no such update; check for updates again");
            release = it->second;
        }
        auto progress = [events, rid](Updater::Progress p, std::optional<uint64_t> len) {
            if (!events) return;
            Json data = Json::object();
            const char* name = "Finished";
            if (p == Updater::Progress::Started) {
                name = "Started";
                data["contentLength"] = len ? Json(*len) : Json(nullptr);
            } else if (p == Updater::Progress::Chunk) {
                name = "Progress";
                data["chunkLength"] = len.value_or(0);
            }
            events->emit(kUpdaterProgressEvent, Json{{"rid", rid}, {"event", name}, {"data", data}});
        };
        auto file = update->updater.download(release, progress);
        if (!file) return file.error();
        std::lock_guard lock(update->mu);
        update->downloads[rid] = *file;
        return *file;
    };
    // The download entry is removed before installing, so a second install of the same rid fails
    // with "not downloaded" even when the first install failed.
    auto install = [update](uint64_t rid) -> Status {
        fs::path file;
        {
            std::lock_guard lock(update->mu);
            auto it = update->downloads.find(rid);
            if (it == update->downloads.end()) return Error("the update has not been downloaded");
            file = it->second;
            update->downloads.erase(it);
        }
        return update->updater.install(file);
    };
    // Only unsigned integers are accepted; a negative or fractional rid is rejected as not a
    // number.
    auto rid_of = [](const Json& args) -> std::optional<uint64_t> {
        if (!args.contains("rid") || !args["rid"].is_number_unsigned()) return std::nullopt;
        return args["rid"].get<uint64_t>();
    };
    set_handler("plugin:updater|download", Thread::Blocking, [download, rid_of](Json args, Reply reply) {
        auto rid = rid_of(args);
        if (!rid) return reply(reject(invalid_args_text("download", "rid", "expected a number")));
        auto f = download(*rid);
        reply(f ? Outcome(Json(nullptr)) : reject(f.error().message()));
    });
    set_handler("plugin:updater|install", Thread::Blocking, [install, rid_of](Json args, Reply reply) {
        auto rid = rid_of(args);
        if (!rid) return reply(reject(invalid_args_text("install", "rid", "expected a number")));
        Status st = install(*rid);
        reply(st ? Outcome(Json(nullptr)) : reject(st.error().message()));
    });
    // Runs download then install for the same rid; a failed download replies before any install is
    // tried.
    set_handler("plugin:updater|download_and_install", Thread::Blocking,
                [download, install, rid_of](Json args, Reply reply) {
                    auto rid = rid_of(args);
                    if (!rid) return reply(reject(invalid_args_text("download_and_install", "rid", "expected a number")));
                    auto f = download(*rid);
                    if (!f) return reply(reject(f.error().message()));
                    Status st = install(*rid);
                    reply(st ? Outcome(Json(nullptr)) : reject(st.error().message()));
                });
}

}  // namespace trelluna
