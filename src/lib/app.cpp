/*
 * Starts the editor: GTK is initialised, the configuration is built on a large-stack thread, and
 * then the task runtime, command dispatcher, plugin host and main window are put together into an
 * Editor, after which the GTK main loop runs. Page calls are routed by name: commands starting
 * with "plugin:" go to the plugin host, and all others go to the dispatcher. Events reach the page
 * through WindowEvents, which gets the window only after it is built and loses it first on
 * teardown. When an environment variable is set, a smoke check snapshots the page after the first
 * successful answer and picks the exit code.
 */
#include "lib/app.hpp"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "common/os_error.hpp"
#include "lib/app_context.hpp"
#include "lib/commands.hpp"
#include "lib/dispatcher.hpp"
#include "lib/setup.hpp"
#include "lib/startup.hpp"
#include "platform/main_loop.hpp"
#include "platform/paths.hpp"
#include "platform/services/plugin_host.hpp"
#include "platform/task_runtime.hpp"
#include "platform/window.hpp"

namespace trelluna {

namespace {

// Events raised before the window exists (or after it is gone) are dropped.
class WindowEvents : public EventSink {
public:
    explicit WindowEvents(std::function<void(const std::string&, const Json&)> observer)
        : observer_(std::move(observer)) {}
    // Passing nullptr detaches; the lock makes an emit on another thread see either the old window
    // or the new one, never a half-written pointer.
    void attach(MainWindow* w) {
        std::lock_guard lock(mu_);
        window_ = w;
    }
    // With an observer the payload is copied to the window and then given to the observer, outside
    // the lock, so the observer never runs while mu_ is held; without one the payload is simply
    // moved.
    void emit(const std::string& event, Json payload) override {
        if (!observer_) {
            std::lock_guard lock(mu_);
            if (window_) window_->emit(event, std::move(payload));
            return;
        }
        {
            std::lock_guard lock(mu_);
            if (window_) window_->emit(event, payload);
        }
        observer_(event, payload);
    }

private:
    std::mutex mu_;
    MainWindow* window_ = nullptr;
    std::function<void(const std::string&, const Json&)> observer_;
};

// The configuration is built on a thread of its own with an 8 MiB stack. A failure there ends
// the process with code 101.
std::optional<AppContext> build_context_on_big_stack() {
    struct Job {
        std::optional<Result<AppContext>> result;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 8u << 20 is 8,388,608 bytes, which is 8 MiB.
    pthread_attr_setstacksize(&attr, 8u << 20);
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            // job lives on the caller's stack, which stays valid because the caller joins before
            // returning.
            static_cast<Job*>(p)->result.emplace(build_app_context());
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "[lib] unable to create thread with 8MiB stack: %s\n",
                     os_error_text(rc).c_str());
        return std::nullopt;
    }
    pthread_join(thread, nullptr);
    if (!job.result->ok()) {
        std::fprintf(stderr, "[lib] the generated configuration failed during its creation: %s\n",
                     job.result->error().full_chain().c_str());
        return std::nullopt;
    }
    // Editor::open takes windows.front() as the main window, so an empty list has to be rejected
    // here.
    if (job.result->value().windows.empty()) {
        std::fprintf(stderr, "[lib] the generated configuration failed during its creation: "
                             "no main window entry\n");
        return std::nullopt;
    }
    return std::move(*job.result).value();
}

// The application icon on the main window and as the default of every other window. An installed
// editor is also found by its .desktop file's icon; one started from the build tree has only this.
void set_window_icon(GtkWidget* main_window) {
    auto rgba = default_window_icon_rgba();
    if (!rgba) {
        std::fprintf(stderr, "[lib] no window icon: %s\n", rgba.error().full_chain().c_str());
        return;
    }
    GBytes* bytes = g_bytes_new(rgba->data(), rgba->size());
    // The arguments describe 32 x 32 pixels with 8-bit RGBA, and each row is 32 * 4 = 128 bytes;
    // this matches the 4096 bytes default_window_icon_rgba insists on.
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
    // The pixbuf holds its own reference to the bytes, so this one can go.
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(icon);
    gtk_window_set_icon(GTK_WINDOW(main_window), icon);
    // The window and the default-icon setting keep their own references.
    g_object_unref(icon);
}

// Automated start-up check: after the first answered bridge call, keep a picture and quit.
struct SmokeCheck {
    std::string snapshot_path;
    bool fired = false;
    // This stays 3 when the 60 s timeout quits first; a snapshot sets it to 0 on success or 4 on
    // failure.
    int exit_code = 3;
};

}  // namespace

struct Editor::Parts {
    // Members initialise in declaration order, so observers is ready before events copies its
    // event callback, and runtime and events are ready before dispatcher uses them; reordering the
    // fields would break that.
    explicit Parts(Observers o) : observers(std::move(o)), events(observers.event), dispatcher(runtime, events) {}
    Observers observers;
    TaskRuntime runtime;
    WindowEvents events;
    Dispatcher dispatcher;
    std::unique_ptr<PluginHost> plugins;
    std::unique_ptr<MainWindow> window;
    // Main-loop tasks hold a weak_ptr to this, so a task that runs after Parts is destroyed finds
    // it expired and skips the observer.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

Editor::Editor(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

// The window pointer is taken from events and plugins first, so emits from runtime threads are
// dropped. The runtime is then drained while dispatcher and window still exist, and only after
// that is the window destroyed.
Editor::~Editor() {
    parts_->events.attach(nullptr);
    if (parts_->plugins) parts_->plugins->attach(nullptr);
    parts_->runtime.drain();
    parts_->window.reset();
}

MainWindow& Editor::window() const { return *parts_->window; }

Result<std::unique_ptr<Editor>> Editor::open(const AppContext& ctx, const EmbeddedAssetTable& assets,
                                             Observers observers) {
    auto parts = std::make_unique<Parts>(std::move(observers));
    // The callbacks capture this raw pointer; it stays valid once parts moves into the Editor
    // because Parts itself stays at the same heap address.
    Parts* p = parts.get();
    register_commands(p->dispatcher);
    p->plugins = std::make_unique<PluginHost>(
        PluginHost::Options{.identifier = ctx.identifier, .product_name = ctx.product_name,
                            .version = ctx.version_text, .runtime = &p->runtime, .events = &p->events,
                            .updater = {.endpoint = update_endpoint(), .pubkey = update_pubkey()}});
    MainWindow::Options options;
    options.settings = ctx.windows.front();  // the main window entry
    options.default_data_dir = app_data_dir(ctx.identifier) / "webview";
    options.assets = &assets;
    options.on_destroyed = [p] {
        if (p->observers.closed) p->observers.closed();
    };
    options.on_call = [p](const std::string& cmd, Json args, std::function<void(Outcome)> reply) {
        // rfind with position 0 only tests for the prefix, so any command starting with "plugin:"
        // bypasses the dispatcher.
        if (cmd.rfind("plugin:", 0) == 0) {
            p->plugins->call(cmd, std::move(args), std::move(reply));
            return;
        }
        p->dispatcher.dispatch(cmd, std::move(args), [p, cmd, reply = std::move(reply)](Outcome o) {
            if (!p->observers.answered) return reply(std::move(o));
            // seen copies the outcome before reply takes it by move, and the observer runs later
            // on the main loop rather than in the dispatcher's callback.
            run_on_main([p, alive = std::weak_ptr<bool>(p->alive), cmd, seen = o] {
                if (alive.lock()) p->observers.answered(cmd, seen);
            });
            reply(std::move(o));
        });
    };
    auto built = setup_app(SetupHooks::standard(
        [&options](const std::optional<std::filesystem::path>& data_dir) {
            // Each build copies options so the captured original stays unchanged; only data_dir
            // differs per call.
            MainWindow::Options o = options;
            o.data_dir = data_dir;
            return MainWindow::build(std::move(o));
        }));
    // On failure parts is destroyed here and no Editor exists.
    if (!built) return built.error();
    p->window = std::move(*built);
    set_window_icon(p->window->gtk_window());
    // Events emitted before this point are dropped, since WindowEvents had no window.
    p->events.attach(p->window.get());
    p->plugins->attach(p->window.get());
    return std::unique_ptr<Editor>(new Editor(std::move(parts)));
}

int run(int argc, char** argv, const EmbeddedAssetTable& assets) {
    // Without a display the process exits with 1, before any configuration is built.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr,
                     "[lib] no display: start one (for example `xvfb-run scripts/run.sh`) or use "
                     "the browser build\n");
        return 1;
    }
    auto ctx = build_context_on_big_stack();
    // 101 covers a failed thread start, a failed build and an empty window list.
    if (!ctx) return 101;

    SmokeCheck smoke;
    if (const char* p = std::getenv("TRELLUNA_SMOKE_SNAPSHOT"); p && *p) smoke.snapshot_path = p;
    std::unique_ptr<Editor> editor;

    Editor::Observers observers;
    observers.closed = [] { gtk_main_quit(); };
    if (!smoke.snapshot_path.empty()) {
        // smoke and editor are locals of run that outlive gtk_main. Answers that arrive before
        // editor is assigned, failed outcomes, and every answer after the first are ignored.
        observers.answered = [&smoke, &editor](const std::string& cmd, const Outcome& o) {
            if (!o.ok || smoke.fired || !editor) return;
            smoke.fired = true;
            std::fprintf(stderr, "[smoke] bridge round trip: %s answered\n", cmd.c_str());
            // Let the page paint the answer before the picture is taken.
            g_timeout_add(1500, [](gpointer data) -> gboolean {
                // The pair was heap-allocated when the timeout was added; it is deleted here after
                // its two pointers are read.
                auto* pair = static_cast<std::pair<SmokeCheck*, Editor*>*>(data);
                SmokeCheck* s = pair->first;
                MainWindow* w = &pair->second->window();
                delete pair;
                w->snapshot_png(s->snapshot_path, [s, w](bool ok) {
                    s->exit_code = ok ? 0 : 4;
                    // Closing the window leads to observers.closed, which quits the main loop.
                    w->close();
                });
                return G_SOURCE_REMOVE;
            }, new std::pair<SmokeCheck*, Editor*>(&smoke, editor.get()));
        };
    }
    auto opened = Editor::open(*ctx, assets, std::move(observers));
    if (!opened) {
        std::fprintf(stderr, "[lib] fatal: the window set-up failed: %s\n", opened.error().message().c_str());
        return 1;
    }
    editor = std::move(*opened);
    if (!smoke.snapshot_path.empty()) {
        g_timeout_add_seconds(60, [](gpointer) -> gboolean {
            std::fprintf(stderr, "[smoke] no bridge round trip within 60 s\n");
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }, nullptr);
    }

    gtk_main();
    // The editor is destroyed while smoke is still alive, before the exit code is read.
    editor.reset();
    return smoke.snapshot_path.empty() ? 0 : smoke.exit_code;
}

}  // namespace trelluna
