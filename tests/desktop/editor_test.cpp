// The editor itself under Xvfb: the real front end, host commands and framework services, driven
// through the page and the native file choosers as a user would drive them.
#include <gtest/gtest.h>
#include <cairo.h>
#include <execinfo.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/image_ops/image_codec.hpp"
#include "common/base64.hpp"
#include "common/zip/zip.hpp"
#include "lib/app.hpp"
#include "lib/app_context.hpp"
#include "lib/startup.hpp"
#include "platform/asset_table.hpp"
#include "platform/web_processes.hpp"
#include "platform/window.hpp"

namespace fs = std::filesystem;

namespace trelluna {
namespace {

fs::path g_home;  // HOME and the XDG folders of this run

// Runs the main loop until `done` holds or the time is up; returns `done()`.
bool pump_until(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    guint tick = g_timeout_add(20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    return done();
}

void pause_for(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    pump_until([&] { return std::chrono::steady_clock::now() >= until; }, seconds + 1);
}

// What every script can use: the page's stores by id.
constexpr const char* kPrelude =
    "const store = (id) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get(id);\n"
    "const press = (key) => window.dispatchEvent(new KeyboardEvent('keydown', "
    "{ key, ctrlKey: true, bubbles: true, cancelable: true }));\n"
    "const button = (root, text) => [...document.querySelectorAll(root + ' button')]"
    ".find((b) => b.textContent.trim() === text);\n";

// What the page shows that may explain a wait that never ends: toasts, errors, the progress.
constexpr const char* kShown = R"JS(
  return {
    toasts: [...document.querySelectorAll('[class*=toast]')].map((e) => e.textContent.trim()).filter(Boolean),
    errors: [...document.querySelectorAll('.error, [role=alert]')].map((e) => e.textContent.trim()),
    progress: store('progress')?.active ? store('progress').label : null,
  };
)JS";

struct ScriptResult {
    bool ok = false;
    Json value;
    std::string error;
};

// One editor: its window, its page, and hooks into the events and answers it passes on.
class EditorSession {
public:
    // Whether the session is ready once the editor's own page has loaded, or at once (to close it
    // during start-up).
    enum class Ready { PageLoaded, AtOnce };

    explicit EditorSession(Ready ready = Ready::PageLoaded) {
        auto ctx = build_app_context();
        if (!ctx) {
            failure_ = ctx.error().message();
            return;
        }
        Editor::Observers observers;
        observers.event = [this](const std::string& event, const Json& payload) {
            std::function<void(const std::string&, const Json&)> hook;
            {
                std::lock_guard lock(mu_);
                hook = event_hook_;
            }
            if (hook) hook(event, payload);
        };
        observers.answered = [this, main = std::this_thread::get_id()](const std::string& cmd, const Outcome& outcome) {
            // Answers go back to the page from the main loop only: WebKit is not to be touched from
            // a worker, as a call that ends while the editor closes would.
            EXPECT_EQ(std::this_thread::get_id(), main) << cmd << " was answered on a worker thread";
            std::lock_guard lock(mu_);
            answered_.insert(cmd);
            answer_log_.emplace_back(cmd, outcome.ok);
            cv_.notify_all();
        };
        observers.closed = [this] { closed_ = true; };
        auto opened = Editor::open(*ctx, embedded_assets(), std::move(observers));
        if (!opened) {
            failure_ = opened.error().message();
            return;
        }
        editor_ = std::move(*opened);
        WebKitSettings* settings = webkit_web_view_get_settings(view());
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
        // A script sent before the page has loaded runs in the empty document that the load then
        // replaces; its reply comes only when that document is collected, which may be never.
        // The view may outlive its window (a pending call holds it), so the hook is undone on the
        // view itself, whenever that goes.
        watched_ = view();
        g_object_add_weak_pointer(G_OBJECT(watched_), reinterpret_cast<gpointer*>(&watched_));
        load_hook_ = g_signal_connect(watched_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                          static_cast<EditorSession*>(data)->load_reached_ = event;
                                      }),
                                      this);
        if (ready == Ready::PageLoaded && !pump_until([this] { return load_reached() == WEBKIT_LOAD_FINISHED; }, 90))
            failure_ = "the editor's page did not load within 90 s";
    }
    ~EditorSession() {
        set_event_hook(nullptr);
        if (watched_) {
            g_signal_handler_disconnect(watched_, load_hook_);
            g_object_remove_weak_pointer(G_OBJECT(watched_), reinterpret_cast<gpointer*>(&watched_));
        }
        editor_.reset();
    }

    const std::string& failure() const { return failure_; }
    MainWindow& window() const { return editor_->window(); }
    bool closed() const { return closed_; }
    // The last step the page's load has reached, if it has begun.
    std::optional<WebKitLoadEvent> load_reached() const { return load_reached_; }
    WebKitWebView* view() const { return editor_->window().web_view(); }
    std::string title() const {
        const char* t = gtk_window_get_title(GTK_WINDOW(editor_->window().gtk_window()));
        return t ? t : "";
    }

    // One script call in the page. Its reply may come after the caller stopped waiting for it, or
    // never (a call that a page load overtakes stays with the replaced document), so the reply
    // owns what it writes into.
    struct PendingScript {
        bool done = false;
        ScriptResult result;
    };
    std::shared_ptr<PendingScript> start(const std::string& body) {
        auto call = std::make_shared<PendingScript>();
        const std::string script = std::string(kPrelude) + body;
        webkit_web_view_call_async_javascript_function(
            view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            +[](GObject* source, GAsyncResult* res, gpointer data) {
                std::unique_ptr<std::shared_ptr<PendingScript>> held(static_cast<std::shared_ptr<PendingScript>*>(data));
                PendingScript& c = **held;
                GError* error = nullptr;
                JSCValue* value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
                if (!value) {
                    c.result.error = error ? error->message : "no result";
                    g_clear_error(&error);
                } else {
                    char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
                    c.result.ok = true;
                    c.result.value = json ? Json::parse(json, nullptr, false) : Json(nullptr);
                    g_free(json);
                    g_object_unref(value);
                }
                c.done = true;
            },
            new std::shared_ptr<PendingScript>(call));
        return call;
    }

    // Runs `body` as the body of an async function in the page and gives back what it returns.
    ScriptResult run(const std::string& body, double seconds = 30) {
        const auto call = start(body);
        if (!pump_until([&] { return call->done; }, seconds))
            return ScriptResult{.error = "the script did not finish in time"};
        return call->result;
    }

    // Waits until the expression is true in the page. The polling runs inside the page: a script
    // call from outside every tenth of a second can keep a lazily loaded panel from ever appearing.
    // A call that a page load cuts short is made again for the time left.
    ::testing::AssertionResult wait_for(const std::string& expr, double seconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string last;
        for (;;) {
            const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            const std::string limit = std::to_string(static_cast<int>(left * 1000));
            ScriptResult r = run("const t0 = performance.now();\n"
                                 "let last;\n"
                                 "for (;;) {\n"
                                 "  try { last = !!(" + expr + "); } catch (e) { last = String(e); }\n"
                                 "  if (last === true) return { ok: true };\n"
                                 "  if (performance.now() - t0 > " + limit + ") return { ok: false, last };\n"
                                 "  await new Promise((r) => setTimeout(r, 50));\n"
                                 "}",
                                 left + 10);
            if (r.ok && r.value.is_object() && r.value.value("ok", false)) return ::testing::AssertionSuccess();
            if (r.ok) {
                last = r.value.is_object() ? r.value.value("last", Json()).dump() : r.value.dump();
                break;
            }
            last = r.error;
            pause_for(0.1);
        }
        if (const ScriptResult seen = run(kShown, 10); seen.ok) last += "; shown: " + seen.value.dump();
        return ::testing::AssertionFailure() << "never true: " << expr << " (last: " << last << ")";
    }

    bool wait_for_title(const std::string& want, double seconds = 10) {
        return pump_until([&] { return title() == want; }, seconds);
    }

    // Whether the host answered `cmd` (blocks the calling thread, which is not the main loop).
    bool wait_answered_off_main(const std::string& cmd, double seconds) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return answered_.count(cmd) > 0; });
    }

    // Every command the host answered so far, in order, with whether it succeeded.
    std::vector<std::pair<std::string, bool>> answer_log() {
        std::lock_guard lock(mu_);
        return answer_log_;
    }

    // Called on the thread that raised each event, once the event is on its way to the page.
    void set_event_hook(std::function<void(const std::string&, const Json&)> hook) {
        std::lock_guard lock(mu_);
        event_hook_ = std::move(hook);
    }

private:
    std::string failure_;
    std::unique_ptr<Editor> editor_;
    bool closed_ = false;
    std::optional<WebKitLoadEvent> load_reached_;
    WebKitWebView* watched_ = nullptr;
    gulong load_hook_ = 0;
    std::mutex mu_;
    std::condition_variable cv_;
    std::set<std::string> answered_;
    std::vector<std::pair<std::string, bool>> answer_log_;
    std::function<void(const std::string&, const Json&)> event_hook_;
};

GtkWidget* visible_file_chooser() {
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l && !found; l = l->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found = GTK_WIDGET(l->data);
    g_list_free(tops);
    return found;
}

std::string chooser_text(gchar* s) {
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// Waits for the native file chooser the page opened and picks `path` in it, then presses its
// accept button until the chooser closes (it may first check the folder in the background).
::testing::AssertionResult pick_in_file_chooser(const fs::path& path) {
    GtkWidget* dialog = nullptr;
    if (!pump_until([&] { return (dialog = visible_file_chooser()) != nullptr; }, 20))
        return ::testing::AssertionFailure() << "no file chooser opened";
    g_object_ref(dialog);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    switch (gtk_file_chooser_get_action(chooser)) {
        case GTK_FILE_CHOOSER_ACTION_SAVE:
            gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
            gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
            break;
        case GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER:
            gtk_file_chooser_set_current_folder(chooser, path.c_str());
            break;
        default:
            gtk_file_chooser_select_filename(chooser, path.c_str());
    }
    bool picked = pump_until([&] { return chooser_text(gtk_file_chooser_get_filename(chooser)) == path.string(); }, 10);
    bool closed = false;
    for (int attempt = 0; picked && !closed && attempt < 10; ++attempt) {
        if (GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT))
            gtk_button_clicked(GTK_BUTTON(accept));
        closed = pump_until([&] { return !gtk_widget_get_visible(dialog); }, 1);
    }
    g_object_unref(dialog);
    if (!picked) return ::testing::AssertionFailure() << "the chooser did not take " << path;
    if (!closed) return ::testing::AssertionFailure() << "the chooser did not close";
    return ::testing::AssertionSuccess();
}

fs::path fresh_folder(const std::string& name) {
    fs::path p = g_home / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Drops two panoramas on the window, as files dragged in from a file manager arrive.
constexpr const char* kDropTwoPanoramas = R"JS(
  const jpeg = (w, h, colour) => new Promise((resolve) => {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const g = c.getContext('2d');
    g.fillStyle = colour;
    g.fillRect(0, 0, w, h);
    c.toBlob(resolve, 'image/jpeg', 0.8);
  });
  const dt = new DataTransfer();
  dt.items.add(new File([await jpeg(800, 400, '#c33')], 'Lobby.jpg', { type: 'image/jpeg' }));
  dt.items.add(new File([await jpeg(200, 100, '#3c3')], 'Garden Room.JPG', { type: 'image/jpeg' }));
  window.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, bubbles: true }));
  window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  return dt.files.length;
)JS";

constexpr const char* kProjectState = R"JS(
  const p = store('project');
  const a = store('assets');
  return {
    name: p.meta.name,
    dirty: p.dirty,
    scenes: p.scenes.map((s) => ({ title: s.title, url: s.source?.url ?? null })),
    assets: [...a.assets.values()].map((r) => ({ id: r.id, fileName: r.fileName, filePath: r.filePath ?? null })),
  };
)JS";

// What each row of the asset panel shows, once the pixel sizes of its images have arrived.
constexpr const char* kAssetRows = R"JS(
  document.querySelector('#tab-bottom-assets').click();
  const rows = () => [...document.querySelectorAll('[data-testid=asset-row]')];
  const settled = () => rows().length > 0 && rows().every((r) => r.querySelector('.meta').textContent.includes('×'));
  for (let i = 0; i < 50 && !settled(); i++)
    await new Promise((r) => setTimeout(r, 100));
  return rows().map((r) => [
    r.querySelector('.name').textContent.trim(),
    r.querySelector('.meta').textContent.replace(/\s+/g, ' ').trim(),
    [...r.querySelectorAll('.chip')].map((c) => c.textContent.trim()).join(' | '),
  ]);
)JS";


class EditorDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<EditorSession>();
        ASSERT_EQ(session_->failure(), "");
        ASSERT_TRUE(session_->wait_for("document.querySelector('[data-testid=app-frame]')", 60));
    }
    void TearDown() override { session_.reset(); }

    void import_two_panoramas() {
        ScriptResult dropped = session_->run(kDropTwoPanoramas);
        ASSERT_TRUE(dropped.ok) << dropped.error;
        ASSERT_EQ(dropped.value, 2);
        ASSERT_TRUE(session_->wait_for("store('project').scenes.length === 2 && store('assets').assets.size === 4"));
    }

    // Starts a new project, then opens `file` again through the project selector, whose "open"
    // button asks for a file.
    void open_again(const fs::path& file) {
        ASSERT_TRUE(session_->run("press('n'); return true;").ok);
        ASSERT_TRUE(session_->wait_for("store('project').scenes.length === 0 && store('assets').assets.size === 0"));
        ASSERT_TRUE(session_->run("press('o'); return true;").ok);
        ASSERT_TRUE(session_->wait_for("document.querySelector('[data-testid=project-selector]')"));
        ASSERT_TRUE(session_->run("document.querySelectorAll('[data-testid=project-selector] .actions .btn')[1].click(); return true;").ok);
        ASSERT_TRUE(pick_in_file_chooser(file));
    }

    std::unique_ptr<EditorSession> session_;
};

TEST_F(EditorDesktop, TheWindowCarriesTheApplicationIcon) {
    GtkWindow* window = GTK_WINDOW(session_->window().gtk_window());
    GdkPixbuf* icon = gtk_window_get_icon(window);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(gdk_pixbuf_get_width(icon), 32);
    ASSERT_EQ(gdk_pixbuf_get_height(icon), 32);
    ASSERT_EQ(gdk_pixbuf_get_n_channels(icon), 4);
    auto want = default_window_icon_rgba();
    ASSERT_TRUE(want) << want.error().message();
    const guchar* pixels = gdk_pixbuf_read_pixels(icon);
    const int stride = gdk_pixbuf_get_rowstride(icon);
    for (int y = 0; y < 32; ++y)
        ASSERT_EQ(std::memcmp(pixels + y * stride, want->data() + y * 128, 128), 0) << "row " << y;
    // Dialogs and other windows that name no icon of their own get the same one.
    GList* defaults = gtk_window_get_default_icon_list();
    EXPECT_EQ(g_list_length(defaults), 1u);
    g_list_free(defaults);
}

TEST_F(EditorDesktop, WindowTitleFollowsTheProjectNameAndTheDirtyMark) {
    EditorSession& s = *session_;
    ScriptResult name = s.run("return store('project').meta.name;");
    ASSERT_TRUE(name.ok) << name.error;
    ASSERT_TRUE(name.value.is_string());
    EXPECT_TRUE(s.wait_for_title("Trelluna 360 - " + name.value.get<std::string>())) << s.title();

    ASSERT_TRUE(s.run("store('project').updateMeta({ name: 'Harbour Walk' });").ok);
    EXPECT_TRUE(s.wait_for_title("Trelluna 360 - Harbour Walk *")) << s.title();

    fs::path file = fresh_folder("title") / "harbour.trelluna";
    ASSERT_TRUE(s.run("press('s'); return true;").ok);
    ASSERT_TRUE(pick_in_file_chooser(file));
    EXPECT_TRUE(s.wait_for_title("Trelluna 360 - Harbour Walk")) << s.title();
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(EditorDesktop, ProjectSavedToAFileOpensAgainWithItsScenesAndAssets) {
    EditorSession& s = *session_;
    import_two_panoramas();
    ScriptResult before = s.run(kProjectState);
    ASSERT_TRUE(before.ok) << before.error;
    EXPECT_EQ(before.value["dirty"], true);
    ScriptResult rows_before = s.run(kAssetRows);
    ASSERT_TRUE(rows_before.ok) << rows_before.error;
    ASSERT_EQ(rows_before.value.size(), 4u) << rows_before.value.dump();

    fs::path file = fresh_folder("roundtrip") / "Seaside Tour.trelluna";
    ASSERT_TRUE(s.run("press('s'); return true;").ok);
    ASSERT_TRUE(pick_in_file_chooser(file));
    ASSERT_TRUE(s.wait_for("store('project').dirty === false"));

    // A real archive: the document and every asset under its id.
    auto zip = zip::Archive::open(file);
    ASSERT_TRUE(zip) << zip.error().message();
    std::set<std::string> names;
    for (const auto& e : (*zip)->entries()) names.insert(e.name);
    EXPECT_TRUE(names.count("project.json"));
    for (const auto& a : before.value["assets"]) {
        const std::string prefix = "assets/" + a["id"].get<std::string>() + "/";
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; }))
            << a.dump() << " in " << Json(names).dump();
    }

    ASSERT_NO_FATAL_FAILURE(open_again(file));
    ASSERT_TRUE(s.wait_for("store('project').scenes.length === 2"));
    ScriptResult after = s.run(kProjectState);
    ASSERT_TRUE(after.ok) << after.error;
    EXPECT_EQ(after.value["dirty"], false);
    EXPECT_EQ(nlohmann::json::parse(after.value["scenes"].dump()), nlohmann::json::parse(before.value["scenes"].dump()));
    std::set<std::string> ids_before, ids_after;
    for (const auto& a : before.value["assets"]) ids_before.insert(a["id"]);
    for (const auto& a : after.value["assets"]) ids_after.insert(a["id"]);
    EXPECT_EQ(ids_after, ids_before);
    // The asset panel shows every row as before saving: names, sizes, roles and uses.
    ScriptResult rows_after = s.run(kAssetRows);
    ASSERT_TRUE(rows_after.ok) << rows_after.error;
    EXPECT_EQ(rows_after.value, rows_before.value);

    // The reopened panorama is a real picture again, served from the cache folder.
    ScriptResult width = s.run(R"JS(
      const r = [...store('assets').assets.values()].find((x) => x.fileName === 'Lobby.jpg');
      const img = new Image();
      img.src = r.blobUrl;
      await img.decode();
      return img.naturalWidth;
    )JS");
    ASSERT_TRUE(width.ok) << width.error;
    EXPECT_EQ(width.value, 800);
    EXPECT_TRUE(s.wait_for_title("Trelluna 360 - " + after.value["name"].get<std::string>())) << s.title();
}

TEST_F(EditorDesktop, CancelledCacheMigrationKeepsTheOldFolderInUse) {
    EditorSession& s = *session_;
    import_two_panoramas();
    ScriptResult state = s.run(kProjectState);
    ASSERT_TRUE(state.ok) << state.error;
    const fs::path cached = state.value["assets"][0]["filePath"].get<std::string>();
    const fs::path old_assets = cached.parent_path();
    ASSERT_TRUE(fs::exists(cached)) << cached;
    const fs::path target = fresh_folder("new-cache");

    // Hold the migration after its scan, as a large copy would, until the user has cancelled.
    s.set_event_hook([&s](const std::string& event, const Json& payload) {
        if (event == "cache_migrate_progress" && payload.value("stage", "") == "scanning")
            s.wait_answered_off_main("cancel_cache_migration", 30);
    });

    ASSERT_TRUE(s.run("store('ui').settingsDialogOpen = true; return true;").ok);
    ASSERT_TRUE(s.wait_for("button('[data-testid=settings-dialog]', 'Change') && !button('[data-testid=settings-dialog]', 'Change').disabled"));
    ASSERT_TRUE(s.run("button('[data-testid=settings-dialog]', 'Change').click(); return true;").ok);
    ASSERT_TRUE(pick_in_file_chooser(target));
    ASSERT_TRUE(s.wait_for("button('[data-testid=settings-dialog]', 'Migrate now')"));
    ASSERT_TRUE(s.run("button('[data-testid=settings-dialog]', 'Migrate now').click(); return true;").ok);
    ASSERT_TRUE(s.wait_for("button('body', 'Cancel') && store('progress').cancelHandler"));
    ASSERT_TRUE(s.run("store('progress').requestCancel(); return true;").ok);
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=settings-dialog]').textContent.includes('Migration cancelled')"));
    s.set_event_hook(nullptr);

    // Nothing was copied or left half-written, and the records still point at the old folder.
    for (const auto& e : fs::recursive_directory_iterator(target))
        EXPECT_TRUE(e.is_directory()) << "left behind: " << e.path();
    EXPECT_TRUE(fs::exists(cached));
    ScriptResult again = s.run(kProjectState);
    ASSERT_TRUE(again.ok) << again.error;
    for (const auto& a : again.value["assets"])
        EXPECT_EQ(fs::path(a["filePath"].get<std::string>()).parent_path(), old_assets) << a.dump();
    std::ifstream file(g_home / ".config" / "com.trelluna360.studio" / "settings.json");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find(target.string()), std::string::npos) << text;
}

TEST_F(EditorDesktop, TheWindowStillClosesAfterItsPageCrashed) {
    EditorSession& s = *session_;
    // The page listens for close requests to ask about unsaved changes; once it is gone, nobody
    // would answer.
    ASSERT_TRUE(s.wait_for("true"));
    webkit_web_view_terminate_web_process(s.view());
    pause_for(0.5);
    s.window().request_close();
    EXPECT_TRUE(pump_until([&] { return s.closed(); }, 10)) << "the close request was left to the dead page";
}

// Closed while it starts: at once, or once its page has committed with a script call still
// waiting in it (as a set-up that gives up leaves one). The editor goes away whole and leaves
// nothing running.
TEST(EditorStartUp, ClosingBeforeThePageHasComeUpLeavesNothingRunning) {
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "once the page has committed" : "at once");
        auto session = std::make_unique<EditorSession>(EditorSession::Ready::AtOnce);
        ASSERT_EQ(session->failure(), "");
        std::shared_ptr<EditorSession::PendingScript> call;
        if (committed) {
            ASSERT_TRUE(pump_until([&] { return session->load_reached() >= WEBKIT_LOAD_COMMITTED; }, 60));
            call = session->start("await new Promise(() => {});");
        }
        session->window().request_close();
        EXPECT_TRUE(pump_until([&] { return session->closed(); }, 10));
        session.reset();
        if (call) {
            EXPECT_TRUE(pump_until([&] { return call->done; }, 10)) << "the page's call never settled";
        }
        EXPECT_TRUE(pump_until([] { return running_children("WebKit").empty(); }, 20));
    }
}

// The first script of a session runs in the editor's own page, not in the document before it.
TEST(EditorStartUp, TheFirstScriptRunsInTheEditorsPage) {
    EditorSession s;
    ASSERT_EQ(s.failure(), "");
    ScriptResult r = s.run("return location.href;", 20);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, "app://localhost/index.html");
}

TEST_F(EditorDesktop, CsvImportReadsPanoramasBesideTheTableAndFailsMissingAndNonPictureRows) {
    EditorSession& s = *session_;
    const fs::path folder = fresh_folder("csv-tour");
    fs::create_directories(folder / "pano");
    const std::string lobby_bytes = "not really a picture, but a file the import must copy as it is";
    std::ofstream(folder / "pano" / "lobby.jpg", std::ios::binary) << lobby_bytes;
    std::ofstream(folder / "notes.txt") << "a text file must not be pulled into the project";
    const fs::path csv = folder / "scenes.csv";
    std::ofstream(csv) << "title,image_path,map_heading\r\n"
                          "Lobby,pano/lobby.jpg,45\r\n"
                          "Gone,missing.jpg,\r\n"
                          "Notes," << (folder / "notes.txt").string() << ",\r\n";

    ASSERT_TRUE(s.run("store('ui').csvImportDialogOpen = true; return true;").ok);
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=csv-import-dialog] [data-action=pick-csv]')"));
    ASSERT_TRUE(s.run("document.querySelector('[data-testid=csv-import-dialog] [data-action=pick-csv]').click(); return true;").ok);
    ASSERT_TRUE(pick_in_file_chooser(csv));
    ASSERT_TRUE(s.wait_for("document.querySelectorAll('[data-testid=csv-preview] tbody tr').length === 3"));
    ASSERT_TRUE(s.run("document.querySelector('[data-action=start-import]').click(); return true;").ok);
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=csv-result]')"));

    ScriptResult shown = s.run("return document.querySelector('[data-testid=csv-result]').textContent.replace(/\\s+/g, ' ').trim();");
    ASSERT_TRUE(shown.ok) << shown.error;
    EXPECT_EQ(shown.value, "Import complete Added 1 scene(s) · 2 failed");
    ScriptResult state = s.run(R"JS(
      const p = store('project');
      return p.scenes.map((x) => {
        const asset = store('assets').get(String(x.source.url).slice('asset:'.length));
        return { title: x.title, heading: x.mapHeading, fileName: asset?.fileName, filePath: asset?.filePath };
      });
    )JS");
    ASSERT_TRUE(state.ok) << state.error;
    ASSERT_EQ(state.value.size(), 1u) << state.value.dump();
    EXPECT_EQ(state.value[0]["title"], "Lobby");
    EXPECT_EQ(state.value[0]["heading"], 45);
    EXPECT_EQ(state.value[0]["fileName"], "lobby.jpg");
    // The panorama was copied into the cache folder byte for byte; the text file went nowhere.
    const fs::path cached = state.value[0]["filePath"].get<std::string>();
    std::ifstream in(cached, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), lobby_bytes) << cached;
    for (const auto& e : fs::directory_iterator(cached.parent_path()))
        EXPECT_EQ(e.path().filename().string().find("notes"), std::string::npos) << e.path();
}

TEST_F(EditorDesktop, NarrationIsCopiedIntoTheCacheAndSurvivesDeletingItsTourAndUndoing) {
    EditorSession& s = *session_;
    import_two_panoramas();
    ASSERT_TRUE(s.run("window.confirm = () => true; store('ui').guidedToursDialogOpen = true; return true;").ok);
    const std::string dialog = "[data-testid=guided-tours-dialog]";
    ASSERT_TRUE(s.wait_for("document.querySelector('" + dialog + " [data-action=add-tour]')"));
    ASSERT_TRUE(s.run("document.querySelector('" + dialog + " [data-action=add-tour]').click(); return true;").ok);
    ASSERT_TRUE(s.wait_for("document.querySelector('" + dialog + " [data-action=add-step]')"));
    ASSERT_TRUE(s.run("document.querySelector('" + dialog + " [data-action=add-step]').click(); return true;").ok);
    ASSERT_TRUE(s.wait_for("document.querySelector('" + dialog + " [data-step=\"0\"] input[type=file]')"));

    // A picked file, as the file field hands it over.
    const std::string voice = "ID3 a narration the cache must hold byte for byte";
    ASSERT_TRUE(s.run(R"JS(
      const input = document.querySelector('[data-testid=guided-tours-dialog] [data-step="0"] input[type=file]');
      const dt = new DataTransfer();
      dt.items.add(new File([')JS" + voice + R"JS('], 'voice over.mp3', { type: 'audio/mpeg' }));
      input.files = dt.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
      return true;
    )JS").ok);
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=narration-chip]')"));
    ScriptResult stored = s.run(R"JS(
      const url = store('project').settings.guidedTours[0].steps[0].narrationUrl;
      const record = store('assets').get(url.slice('asset:'.length));
      return { url, fileName: record.fileName, filePath: record.filePath };
    )JS");
    ASSERT_TRUE(stored.ok) << stored.error;
    EXPECT_EQ(stored.value["fileName"], "voice over.mp3");
    const fs::path cached = stored.value["filePath"].get<std::string>();
    const std::string asset_id = stored.value["url"].get<std::string>().substr(std::string("asset:").size());
    EXPECT_EQ(cached.filename().string(), asset_id + "_voice_over.mp3");
    std::ifstream in(cached, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), voice) << cached;

    // Deleting the tour is one undo step of its own; the file waits while undo can bring it back.
    ASSERT_TRUE(s.run("store('history').flush(); document.querySelector('[data-testid=guided-tours-dialog] [data-action=delete-tour]').click(); store('history').flush(); return true;").ok);
    ASSERT_TRUE(s.wait_for("store('project').settings.guidedTours === undefined"));
    ASSERT_TRUE(s.run("store('ui').guidedToursDialogOpen = false; return true;").ok);
    pause_for(1.0);
    EXPECT_TRUE(fs::exists(cached)) << "deleted while the undo history still refers to it: " << cached;
    ASSERT_TRUE(s.run("store('history').undo(); return true;").ok);
    ASSERT_TRUE(s.wait_for("store('project').settings.guidedTours?.[0]?.steps?.[0]?.narrationUrl === " + stored.value["url"].dump() +
                           " && store('assets').get(" + Json(asset_id).dump() + ")"));
    pause_for(1.0);
    EXPECT_TRUE(fs::exists(cached)) << cached;
    ASSERT_TRUE(s.run("store('ui').guidedToursDialogOpen = true; return true;").ok);
    EXPECT_TRUE(s.wait_for("document.querySelector('[data-testid=narration-chip]')?.textContent.includes('voice over.mp3')"));
}


// A stand-in for the user's browser: the desktop's handler for web addresses, which notes each
// address it is asked to open in a file instead of showing it.
fs::path install_fake_browser() {
    const fs::path log = g_home / "opened-addresses.txt";
    fs::remove(log);
    const fs::path script = g_home / "fake-browser.sh";
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << log.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(g_home / ".local/share/applications");
    std::ofstream(g_home / ".local/share/applications/fake-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    fs::create_directories(g_home / ".config");
    std::ofstream(g_home / ".config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
           "x-scheme-handler/https=fake-browser.desktop\n";
    return log;
}

std::vector<std::string> lines_of(const fs::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// What Chromium shows for an address once it has loaded it (the page's DOM as text).
std::string chromium_dom(const std::string& url) {
    const fs::path profile = fresh_folder("chromium-profile");
    const fs::path out = g_home / "dom.html";
    const std::string cmd = "/usr/bin/chromium --headless --no-sandbox --disable-gpu --no-first-run "
                            "--disable-background-networking --user-data-dir='" + profile.string() +
                            "' --dump-dom '" + url + "' > '" + out.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return "";
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr const char* kOpenInBrowser = R"JS(
  document.querySelector('[data-command=previewMenu]').click();
  for (let i = 0; i < 50 && !document.querySelector('[data-command=previewInBrowser]'); i++)
    await new Promise((r) => setTimeout(r, 50));
  document.querySelector('[data-command=previewInBrowser]').click();
  return true;
)JS";

TEST_F(EditorDesktop, OpenInBrowserServesTheTourOnLoopbackAndASecondPreviewKeepsThePort) {
    EditorSession& s = *session_;
    const fs::path opened = install_fake_browser();
    import_two_panoramas();
    ASSERT_TRUE(s.run("store('project').updateMeta({ name: 'Harbour Walk' }); return true;").ok);

    ASSERT_TRUE(s.run(kOpenInBrowser).ok);
    ASSERT_TRUE(pump_until([&] { return lines_of(opened).size() == 1; }, 60)) << s.run(kShown).value.dump();
    const std::string url = lines_of(opened)[0];
    ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
    ASSERT_EQ(url.back(), '/');

    const std::string page = chromium_dom(url);
    EXPECT_NE(page.find("<title>Harbour Walk</title>"), std::string::npos) << page.substr(0, 400);
    const std::string tour = chromium_dom(url + "tour.json");
    EXPECT_NE(tour.find("\"scenes\""), std::string::npos) << tour.substr(0, 400);
    EXPECT_NE(tour.find("images/"), std::string::npos) << tour.substr(0, 400);

    // A second preview swaps the served folder and keeps the address.
    ASSERT_TRUE(s.wait_for("!store('progress').active"));
    ASSERT_TRUE(s.run("store('project').updateMeta({ name: 'Harbour Walk 2' }); return true;").ok);
    ASSERT_TRUE(s.run(kOpenInBrowser).ok);
    ASSERT_TRUE(pump_until([&] { return lines_of(opened).size() == 2; }, 60)) << s.run(kShown).value.dump();
    EXPECT_EQ(lines_of(opened)[1], url);
    EXPECT_NE(chromium_dom(url).find("<title>Harbour Walk 2</title>"), std::string::npos);
}

// The user library file, wherever the application-data folder puts it under the test's home.
std::vector<fs::path> library_files() {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(g_home, fs::directory_options::skip_permission_denied))
        if (e.path().filename() == "user-library.json") found.push_back(e.path());
    return found;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(EditorDesktop, UserLibraryOutlivesARestartAndAnUnreadableOneIsLeftAlone) {
    ASSERT_TRUE(session_->wait_for("!store('library').loading && store('library').loaded"));
    ScriptResult added = session_->run(R"JS(
      const shape = await store('library').addCustomShape(' Star ',
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><style>*{display:none}</style><path d="M0 0h4v4z"/></svg>');
      return shape.id;
    )JS");
    ASSERT_TRUE(added.ok) << added.error;
    const auto files = library_files();
    ASSERT_EQ(files.size(), 1u);
    const Json stored = Json::parse(read_file(files[0]));
    ASSERT_EQ(stored["customShapes"].size(), 1u) << stored.dump();
    EXPECT_EQ(stored["customShapes"][0]["id"], added.value);
    EXPECT_EQ(stored["customShapes"][0]["name"], "Star");
    EXPECT_EQ(stored["customShapes"][0]["svg"].get<std::string>().find("style"), std::string::npos);
    EXPECT_TRUE(stored["skinPresets"].is_array());

    // A new start reads it back by itself.
    session_.reset();
    session_ = std::make_unique<EditorSession>();
    ASSERT_EQ(session_->failure(), "");
    ASSERT_TRUE(session_->wait_for("store('library')?.customShapes.length === 1", 60));
    ScriptResult name = session_->run("return store('library').customShapes[0].name;");
    EXPECT_EQ(name.value, "Star");

    // A library that is there but cannot be read is never replaced by a change.
    const std::string broken = "{ \"customShapes\": [ broken";
    std::ofstream(files[0], std::ios::binary | std::ios::trunc) << broken;
    session_.reset();
    session_ = std::make_unique<EditorSession>();
    ASSERT_EQ(session_->failure(), "");
    ASSERT_TRUE(session_->wait_for("document.querySelector('[data-testid=app-frame]') && store('library') && !store('library').loading", 60));
    ScriptResult change = session_->run(R"JS(
      try {
        await store('library').addCustomShape('X', '<svg xmlns="http://www.w3.org/2000/svg"><rect width="2" height="2"/></svg>');
        return 'stored';
      } catch (e) {
        return 'refused';
      }
    )JS");
    ASSERT_TRUE(change.ok) << change.error;
    EXPECT_EQ(change.value, "refused");
    EXPECT_EQ(read_file(files[0]), broken);
    EXPECT_TRUE(session_->wait_for("document.body.textContent.includes('Could not save the user library')"));
}

// ---- A save name typed without the project extension ----

// The path at the head of the recent list (the newest), once the list exists under the test's home.
std::string newest_recent_project() {
    for (const auto& e : fs::recursive_directory_iterator(g_home, fs::directory_options::skip_permission_denied)) {
        if (e.path().filename() != "recent-projects.json") continue;
        const Json list = Json::parse(read_file(e.path()), nullptr, false);
        if (list.is_array() && !list.empty() && list[0].is_object()) return list[0].value("path", "");
    }
    return "";
}

bool in_recent_files(const fs::path& file) {
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    const bool listed = gtk_recent_manager_has_item(gtk_recent_manager_get_default(), uri);
    g_free(uri);
    return listed;
}

GtkWidget* visible_message_dialog() {
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l && !found; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found = GTK_WIDGET(l->data);
    g_list_free(tops);
    return found;
}

// Waits for a message dialog, gives back its main text and answers it with `response`.
::testing::AssertionResult answer_question(gint response, std::string& text) {
    GtkWidget* dialog = nullptr;
    if (!pump_until([&] { return (dialog = visible_message_dialog()) != nullptr; }, 10))
        return ::testing::AssertionFailure() << "no question was asked";
    gchar* shown = nullptr;
    g_object_get(dialog, "text", &shown, nullptr);
    text = chooser_text(shown);
    gtk_dialog_response(GTK_DIALOG(dialog), response);
    if (!pump_until([] { return visible_message_dialog() == nullptr; }, 5))
        return ::testing::AssertionFailure() << "the question stayed up";
    return ::testing::AssertionSuccess();
}

// Whether the open chooser's current filter lists `file`.
::testing::AssertionResult open_chooser_lists(const fs::path& file) {
    GtkWidget* dialog = nullptr;
    if (!pump_until([&] { return (dialog = visible_file_chooser()) != nullptr; }, 20))
        return ::testing::AssertionFailure() << "no file chooser opened";
    GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog));
    if (!filter) return ::testing::AssertionFailure() << "the chooser has no filter";
    const std::string name = file.filename().string();
    GtkFileFilterInfo info{};
    info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
    info.filename = file.c_str();
    info.display_name = name.c_str();
    if (!gtk_file_filter_filter(filter, &info))
        return ::testing::AssertionFailure() << "the filter \"" << gtk_file_filter_get_name(filter) << "\" hides " << name;
    return ::testing::AssertionSuccess();
}

constexpr const char* kSaveAs =
    "window.dispatchEvent(new KeyboardEvent('keydown', "
    "{ key: 'S', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true })); return true;";

TEST_F(EditorDesktop, ANameTypedWithoutTheExtensionIsSavedAsAProjectThatOpenLists) {
    EditorSession& s = *session_;
    ASSERT_TRUE(s.run("store('project').updateMeta({ name: 'Villa' }); return true;").ok);
    const fs::path folder = fresh_folder("typed-name");
    const fs::path saved = folder / "villa-desktop.trelluna";

    ASSERT_TRUE(s.run(kSaveAs).ok);
    ASSERT_TRUE(pick_in_file_chooser(folder / "villa-desktop"));
    ASSERT_TRUE(s.wait_for("store('project').dirty === false"));
    EXPECT_TRUE(fs::is_regular_file(saved));
    EXPECT_FALSE(fs::exists(folder / "villa-desktop"));
    EXPECT_TRUE(pump_until([&] { return newest_recent_project() == saved.string(); }, 10)) << newest_recent_project();
    // So do the desktop's recent files, which the choosers show.
    EXPECT_TRUE(in_recent_files(saved));
    EXPECT_FALSE(in_recent_files(folder / "villa-desktop"));

    // The project selector's Open finds it under its project filter, and it opens.
    ASSERT_TRUE(s.run("press('n'); return true;").ok);
    ASSERT_TRUE(s.wait_for("store('project').meta.name !== 'Villa'"));
    ASSERT_TRUE(s.run("press('o'); return true;").ok);
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=project-selector]')"));
    ASSERT_TRUE(s.run("document.querySelectorAll('[data-testid=project-selector] .actions .btn')[1].click(); return true;").ok);
    EXPECT_TRUE(open_chooser_lists(saved));
    ASSERT_TRUE(pick_in_file_chooser(saved));
    EXPECT_TRUE(s.wait_for("store('project').meta.name === 'Villa' && store('project').dirty === false"));
}

TEST_F(EditorDesktop, ReplacingTheCompletedNameIsAskedAboutThatNameAndANoWritesNothing) {
    EditorSession& s = *session_;
    ASSERT_TRUE(s.run("store('project').updateMeta({ name: 'Villa' }); return true;").ok);
    const fs::path folder = fresh_folder("typed-name-replace");
    const fs::path typed = folder / "villa-desktop";
    const fs::path existing = folder / "villa-desktop.trelluna";
    std::ofstream(existing, std::ios::binary) << "kept";
    // Beside a folder of the same beginning the chooser does not complete the typed name to the
    // existing file by itself, as for a user who turned its suggestion down.
    fs::create_directories(folder / "villa-desktop-old");

    ASSERT_TRUE(s.run(kSaveAs).ok);
    ASSERT_TRUE(pick_in_file_chooser(typed));
    std::string asked;
    ASSERT_TRUE(answer_question(GTK_RESPONSE_CANCEL, asked));
    EXPECT_NE(asked.find("“villa-desktop.trelluna”"), std::string::npos) << asked;

    // Back in the chooser with the name as typed; nothing was written.
    GtkWidget* again = nullptr;
    ASSERT_TRUE(pump_until([&] { return (again = visible_file_chooser()) != nullptr; }, 10));
    EXPECT_EQ(chooser_text(gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(again))), "villa-desktop");
    EXPECT_EQ(read_file(existing), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    EXPECT_EQ(s.run("return store('project').dirty;").value, true);

    // A yes replaces it with the project.
    ASSERT_TRUE(pick_in_file_chooser(typed));
    ASSERT_TRUE(answer_question(GTK_RESPONSE_ACCEPT, asked));
    ASSERT_TRUE(s.wait_for("store('project').dirty === false"));
    auto zip = zip::Archive::open(existing);
    ASSERT_TRUE(zip) << zip.error().message();
    EXPECT_FALSE(fs::exists(typed));
}

TEST_F(EditorDesktop, LayoutWindowFontSelectOffersTheInstalledFamilies) {
    EditorSession& s = *session_;
    ScriptResult host = s.run("return await window.__TRELLUNA_BRIDGE__.invoke('list_system_fonts');");
    ASSERT_TRUE(host.ok) << host.error;
    ASSERT_TRUE(host.value.is_array());
    ASSERT_FALSE(host.value.empty()) << "fontconfig knows no fonts on this machine";

    ASSERT_TRUE(s.run("store('ui').skinLayoutPreviewOpen = true; return true;").ok);
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=installed-fonts] option')"));
    ScriptResult shown = s.run(R"JS(
      const group = document.querySelector('[data-testid=installed-fonts]');
      return [...group.querySelectorAll('option')].map((o) => [o.textContent.trim(), o.value]);
    )JS");
    ASSERT_TRUE(shown.ok) << shown.error;
    ASSERT_EQ(shown.value.size(), host.value.size()) << shown.value.dump();
    for (size_t i = 0; i < host.value.size(); ++i) {
        const std::string family = host.value[i].get<std::string>();
        EXPECT_EQ(shown.value[i][0], family);
        EXPECT_EQ(shown.value[i][1], "\"" + family + "\"");
    }

    // Choosing one writes it as the skin's font family.
    ScriptResult chosen = s.run(R"JS(
      const select = document.querySelector('[data-testid=font-select]');
      select.value = document.querySelector('[data-testid=installed-fonts] option').value;
      select.dispatchEvent(new Event('change'));
      return store('project').skin.fontFamily;
    )JS");
    ASSERT_TRUE(chosen.ok) << chosen.error;
    EXPECT_EQ(chosen.value, "\"" + host.value[0].get<std::string>() + "\"");
}

TEST_F(EditorDesktop, LayoutPreviewSnapshotGoesThroughTheSaveDialogAndWritesAJpeg) {
    EditorSession& s = *session_;
    import_two_panoramas();
    ASSERT_TRUE(s.run("store('ui').skinLayoutPreviewOpen = true; return true;").ok);
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=skin-layout-preview]')?.dataset.scene === store('project').scenes[0].id", 60));
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=skin-layout-canvas] .skyweavejs-controlbar button[data-pano-btn=snapshot]')"));

    const fs::path target = fresh_folder("snapshot") / "hall view.jpg";
    // The bar asks with the page's own boxes: yes, and keep the offered name.
    ASSERT_TRUE(s.run(R"JS(
      window.confirm = () => true;
      window.prompt = (_text, preset) => preset;
      document.querySelector('[data-testid=skin-layout-canvas] .skyweavejs-controlbar button[data-pano-btn=snapshot]').click();
      return true;
    )JS").ok);
    ASSERT_TRUE(pick_in_file_chooser(target));
    ASSERT_TRUE(pump_until([&] { return fs::exists(target) && fs::file_size(target) > 100; }, 20)) << target;
    std::ifstream in(target, std::ios::binary);
    unsigned char head[3] = {};
    in.read(reinterpret_cast<char*>(head), 3);
    EXPECT_EQ(head[0], 0xFF);
    EXPECT_EQ(head[1], 0xD8);
    EXPECT_EQ(head[2], 0xFF);
}

// A ZIP held in memory, for the Office files the tests write themselves.
class BytesOutput final : public zip::Output {
public:
    std::vector<uint8_t> bytes;
    Status write(const void* data, size_t size) override {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return {};
    }
    Status write_at(uint64_t offset, const void* data, size_t size) override {
        std::copy_n(static_cast<const uint8_t*>(data), size, bytes.begin() + std::ptrdiff_t(offset));
        return {};
    }
};

// The smallest word-processing document a converter opens: content types, the package's link
// to the body, and one paragraph.
std::vector<uint8_t> minimal_docx(const std::string& text) {
    BytesOutput out;
    zip::Writer w(out);
    EXPECT_TRUE(w.add_entry("[Content_Types].xml", std::string_view(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(</Types>)")).ok());
    EXPECT_TRUE(w.add_entry("_rels/.rels", std::string_view(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
        R"(</Relationships>)")).ok());
    EXPECT_TRUE(w.add_entry("word/document.xml",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>)" +
            text + "</w:t></w:r></w:p></w:body></w:document>").ok());
    EXPECT_TRUE(w.finish().ok());
    return out.bytes;
}

// Hands `bytes` to the media panel's file field as a picked file of that name.
std::string pick_media_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    return "const input = document.querySelector('[data-testid=hotspot-media-panel] input[type=file]');\n"
           "const dt = new DataTransfer();\n"
           "dt.items.add(new File([new Uint8Array(" + Json(bytes).dump() + ")], " + Json(name).dump() + "));\n"
           "input.files = dt.files;\n"
           "input.dispatchEvent(new Event('change', { bubbles: true }));\n"
           "return true;";
}

// WCAG contrast between two colours given as 0xRRGGBB.
double contrast_ratio(uint32_t a, uint32_t b) {
    auto luminance = [](uint32_t c) {
        auto channel = [](uint32_t v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c >> 16 & 0xff) + 0.7152 * channel(c >> 8 & 0xff) + 0.0722 * channel(c & 0xff);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The drop-down boxes show their value readably in both themes: in a screenshot of the window the
// text of a closed select stands out from its own background.
TEST_F(EditorDesktop, DropDownBoxesShowTheirValueReadablyInBothThemes) {
    EditorSession& s = *session_;
    import_two_panoramas();
    ASSERT_TRUE(s.run(R"JS(
      const scene = store('project').scenes[0].id;
      store('project').addHotspot(scene, { id: 'h_pick', type: 'media', title: 'Menu', mediaType: 'image', src: '',
                                          position: { hlookat: 0, vlookat: 0 } });
      store('selection').selectScene(scene);
      store('selection').selectHotspot('h_pick');
      return true;
    )JS").ok);
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=hotspot-media-panel] select[data-field=media-category]')"));
    const fs::path dir = fs::path(TRELLUNA_TEST_ARTIFACTS) / "desktop-selects";
    fs::create_directories(dir);
    for (const char* theme : {"dark", "light"}) {
        for (const char* field : {"type", "media-category"}) {
            SCOPED_TRACE(std::string(theme) + " " + field);
            ScriptResult box = s.run(std::string("store('theme').theme = '") + theme + "';\n" +
                                     "const el = document.querySelector('[data-testid=hotspot-properties] select[data-field=" + field + "]');\n" +
                                     R"JS(
              el.scrollIntoView({ block: 'center' });
              await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
              const r = el.getBoundingClientRect();
              const style = getComputedStyle(el);
              return { x: r.x, y: r.y, w: r.width, h: r.height, scale: devicePixelRatio,
                       text: el.selectedOptions[0].textContent, colour: style.color, background: style.backgroundColor };
            )JS");
            ASSERT_TRUE(box.ok) << box.error;
            const fs::path shot = dir / (std::string(theme) + "-" + field + ".png");
            bool taken = false, written = false;
            s.window().snapshot_png(shot, [&](bool ok) { taken = true, written = ok; });
            ASSERT_TRUE(pump_until([&] { return taken; }, 20));
            ASSERT_TRUE(written);
            cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
            ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
            const double k = box.value["scale"].get<double>();
            // The value's part of the box: inside the border, short of the arrow at its end.
            const int x0 = int((box.value["x"].get<double>() + 4) * k), x1 = int((box.value["x"].get<double>() + box.value["w"].get<double>() - 24) * k);
            const int y0 = int((box.value["y"].get<double>() + 3) * k), y1 = int((box.value["y"].get<double>() + box.value["h"].get<double>() - 3) * k);
            ASSERT_LT(x0, x1);
            ASSERT_LE(x1, cairo_image_surface_get_width(image));
            ASSERT_LE(y1, cairo_image_surface_get_height(image));
            const unsigned char* data = cairo_image_surface_get_data(image);
            const int stride = cairo_image_surface_get_stride(image);
            auto pixel = [&](int x, int y) { return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xffffff; };
            std::map<uint32_t, int> counts;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) ++counts[pixel(x, y)];
            const uint32_t background =
                std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
            double best = 1;
            for (const auto& [colour, n] : counts) best = std::max(best, contrast_ratio(colour, background));
            cairo_surface_destroy(image);
            EXPECT_GE(best, 4.5) << box.value.dump() << "; see " << shot;
        }
    }
}

// Closed while a call from the page waits for its answer: a host command still on its worker, or
// a file chooser the user has not answered.
TEST_F(EditorDesktop, ClosingWithABridgeCallInFlightLeavesNothingRunning) {
    const fs::path project = fresh_folder("in-flight") / "empty.trelluna";
    {
        BytesOutput out;
        zip::Writer w(out);
        ASSERT_TRUE(w.add_entry("project.json", std::string_view("{}")).ok());
        ASSERT_TRUE(w.finish().ok());
        std::ofstream(project, std::ios::binary).write(reinterpret_cast<const char*>(out.bytes.data()), std::streamsize(out.bytes.size()));
    }
    struct Call {
        const char* name;
        std::string script;
    };
    const Call calls[] = {
        {"a host command", "window.__TRELLUNA_BRIDGE__.invoke('load_project', { path: " + Json(project.string()).dump() + " }); return true;"},
        {"a file chooser", "window.__TRELLUNA_BRIDGE__.invoke('plugin:dialog|open', {}); return true;"},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        if (!session_) {
            ASSERT_NO_FATAL_FAILURE(SetUp());
        }
        // The command is held on its worker for a moment after its last progress event, as a large
        // project would hold it, so the editor closes before the answer is on its way.
        std::atomic<bool> held = false;
        session_->set_event_hook([&held](const std::string& event, const Json&) {
            if (event != "load-progress") return;
            held = true;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        });
        ASSERT_TRUE(session_->run(c.script).ok);
        ASSERT_TRUE(pump_until([&] { return held || visible_file_chooser() != nullptr; }, 20));
        session_.reset();
        EXPECT_TRUE(pump_until([] { return running_children("WebKit").empty(); }, 20));
        EXPECT_TRUE(pump_until([] { return visible_file_chooser() == nullptr; }, 5)) << "the chooser outlived its window";
        pause_for(1);  // what the closed editor left queued runs now
    }
}

TEST_F(EditorDesktop, OfficeFilePickedInTheMediaPanelBecomesAPdfAndAFailedOneStaysOfficeWithTheHostsMessage) {
    gchar* soffice = g_find_program_in_path("soffice");
    const bool have_converter = soffice != nullptr;
    g_free(soffice);
    if (!have_converter) GTEST_SKIP() << "LibreOffice (soffice) is not installed: the Office conversion cannot be tried";

    EditorSession& s = *session_;
    import_two_panoramas();
    ScriptResult selected = s.run(R"JS(
      const scene = store('project').scenes[0].id;
      store('project').addHotspot(scene, { id: 'h_doc', type: 'media', title: 'Hours', mediaType: 'image', src: '',
                                          position: { hlookat: 0, vlookat: 0 } });
      store('selection').selectScene(scene);
      store('selection').selectHotspot('h_doc');
      return store('selection').currentHotspot?.id ?? null;
    )JS");
    ASSERT_TRUE(selected.ok) << selected.error;
    ASSERT_EQ(selected.value, "h_doc");
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=hotspot-properties]')?.dataset.kind === 'media'"));
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=hotspot-properties] [data-testid=hotspot-media-panel]')"));
    ASSERT_TRUE(s.run(R"JS(
      const select = document.querySelector('[data-testid=hotspot-media-panel] select[data-field=media-category]');
      select.value = 'document';
      select.dispatchEvent(new Event('change', { bubbles: true }));
      return true;
    )JS").ok);
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=hotspot-media-panel] [data-tab=file]')"));
    ASSERT_TRUE(s.run("document.querySelector('[data-testid=hotspot-media-panel] [data-tab=file]').click(); return true;").ok);
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=hotspot-media-panel] input[type=file]')"));

    constexpr const char* kHotspot = R"JS(
      const h = store('project').scenes[0].hotspots.find((x) => x.id === 'h_doc');
      const record = store('assets').get(String(h.src).slice('asset:'.length));
      const error = document.querySelector('[data-testid=hotspot-media-panel] [data-testid=media-error] pre');
      return { mediaType: h.mediaType, src: h.src, fileName: record?.fileName ?? null, filePath: record?.filePath ?? null,
               error: error ? error.textContent : null };
    )JS";
    const std::string converted = "store('project').scenes[0].hotspots[0].src.startsWith('asset:') && !store('progress').active";

    // A good document comes back from the converter as a PDF asset in the cache.
    ASSERT_TRUE(s.run(pick_media_file("opening hours.docx", minimal_docx("Open daily from nine"))).ok);
    ASSERT_TRUE(s.wait_for(converted, 180));
    ScriptResult pdf = s.run(kHotspot);
    ASSERT_TRUE(pdf.ok) << pdf.error;
    EXPECT_EQ(pdf.value["mediaType"], "pdf") << pdf.value.dump();
    EXPECT_EQ(pdf.value["fileName"], "opening hours.pdf");
    EXPECT_TRUE(pdf.value["error"].is_null()) << pdf.value.dump();
    ASSERT_TRUE(pdf.value["filePath"].is_string()) << pdf.value.dump();
    EXPECT_EQ(read_file(pdf.value["filePath"].get<std::string>()).substr(0, 5), "%PDF-");

    // A damaged one is kept as it is, as an Office file, with the host's reason on the panel; it
    // replaces the PDF, whose asset goes.
    std::vector<uint8_t> damaged = minimal_docx("never read");
    damaged.resize(40);
    ASSERT_TRUE(s.run(pick_media_file("broken.docx", damaged)).ok);
    ASSERT_TRUE(s.wait_for("store('project').scenes[0].hotspots[0].src !== " + pdf.value["src"].dump() + " && " + converted, 180));
    ScriptResult office = s.run(kHotspot);
    ASSERT_TRUE(office.ok) << office.error;
    EXPECT_EQ(office.value["mediaType"], "office") << office.value.dump();
    EXPECT_EQ(office.value["fileName"], "broken.docx");
    ASSERT_TRUE(office.value["error"].is_string()) << office.value.dump();
    const std::string reason = office.value["error"];
    EXPECT_EQ(reason.rfind("PDF変換に失敗しました:", 0), 0u) << reason;
    EXPECT_NE(reason.find("[LibreOffice]"), std::string::npos) << reason;
    EXPECT_EQ(read_file(office.value["filePath"].get<std::string>()), std::string(damaged.begin(), damaged.end()));
    ScriptResult gone = s.run("return store('assets').get(" + Json(pdf.value["src"].get<std::string>().substr(6)).dump() + ") ?? null;");
    ASSERT_TRUE(gone.ok) << gone.error;
    EXPECT_TRUE(gone.value.is_null()) << gone.value.dump();
}


// Writes a ZIP archive of the given entries, as a stranger's project file may be.
void write_archive(const fs::path& target, const std::vector<std::pair<std::string, std::string>>& entries) {
    BytesOutput out;
    zip::Writer w(out);
    for (const auto& [name, text] : entries) EXPECT_TRUE(w.add_entry(name, std::string_view(text)).ok());
    EXPECT_TRUE(w.finish().ok());
    std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(out.bytes.data()), std::streamsize(out.bytes.size()));
}

TEST_F(EditorDesktop, ARefusedProjectFileKeepsTheOpenProjectAndSaysWhyInTheInterfaceLanguage) {
    EditorSession& s = *session_;
    import_two_panoramas();
    const fs::path folder = fresh_folder("refused");
    write_archive(folder / "v2.trelluna", {{"project.json", R"({"version": 2, "tour": {"scenes": []}})"}});
    write_archive(folder / "no-document.trelluna", {{"readme.txt", "no project here"}});
    // Deeper than anything the editor writes: copying it for the history would overflow the stack.
    const std::string deep = std::string(60000, '[') + std::string(60000, ']');
    write_archive(folder / "deep.trelluna", {{"project.json", R"({"version": 1, "tour": {"scenes": [{"id": "s", "data": )" + deep + "}]}}"}});
    ScriptResult before = s.run(kProjectState);
    ASSERT_TRUE(before.ok) << before.error;
    ASSERT_EQ(before.value["dirty"], true);
    // The page's own dialogs, answered here: the unsaved-changes question with yes, the message kept.
    ASSERT_TRUE(s.run("window.confirm = () => true; window.alert = (m) => window.__alerts.push(String(m)); return true;").ok);

    const struct {
        std::string locale;
        fs::path file;
        std::string message;
    } cases[] = {
        {"ja", folder / "v2.trelluna",
         "「v2.trelluna」を開けませんでした: プロジェクト形式のバージョン 2 で保存されており、このエディタでは読み込めません。"},
        {"en", folder / "no-document.trelluna",
         R"(Could not open "no-document.trelluna": the archive holds no project.json (the file may be damaged).)"},
        {"en", folder / "deep.trelluna",
         R"(Could not open "deep.trelluna": its contents are nested deeper than any project this editor writes.)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        ASSERT_TRUE(s.run("document.querySelector('#app').__vue_app__.config.globalProperties.$i18n.locale = '" + c.locale +
                          "'; window.__alerts = []; return true;")
                        .ok);
        ASSERT_TRUE(s.run("press('o'); return true;").ok);
        ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=project-selector]')"));
        ASSERT_TRUE(s.run("document.querySelectorAll('[data-testid=project-selector] .actions .btn')[1].click(); return true;").ok);
        ASSERT_TRUE(pick_in_file_chooser(c.file));
        ASSERT_TRUE(s.wait_for("window.__alerts.length > 0"));
        ScriptResult alerts = s.run("return window.__alerts;");
        ASSERT_TRUE(alerts.ok) << alerts.error;
        EXPECT_EQ(alerts.value, Json::array({c.message}));
        ScriptResult after = s.run(kProjectState);
        ASSERT_TRUE(after.ok) << after.error;
        // Compared as plain JSON: the page does not keep the keys of its objects in one order.
        EXPECT_EQ(nlohmann::json::parse(after.value.dump()), nlohmann::json::parse(before.value.dump()));
    }
}

// The main job from start to finish: a tour made in the editor as a user makes it, saved, opened
// again, exported as one HTML file, and played in Chromium.

// Where the repository's scripts are, for the Chromium player.
const fs::path kSourceDir = TRELLUNA_SOURCE_DIR;

struct Panorama {
    std::string name;
    std::string colour;  // #rrggbb
    Rgb3 rgb;
};

// A solid 2:1 panorama of one colour, as a camera's JPEG file.
std::vector<uint8_t> solid_panorama_jpeg(const Rgb3& rgb) {
    auto image = RgbImage::allocate(1024, 512);
    EXPECT_TRUE(image) << image.error().message();
    if (!image) return {};
    for (size_t i = 0; i < image->size_bytes(); i += 3) std::copy(rgb.begin(), rgb.end(), image->data() + i);
    auto jpeg = encode_jpeg(*image, 90);
    EXPECT_TRUE(jpeg) << jpeg.error().message();
    return jpeg ? *jpeg : std::vector<uint8_t>{};
}

// Presses, releases and clicks at the middle of `el` (or at fractions `at` of its box), on what
// the window shows there, as a mouse does; gives back the tag and test id of what was hit.
constexpr const char* kUserClick = R"JS(
  const userClick = (el, at = [0.5, 0.5]) => {
    const r = el.getBoundingClientRect();
    const x = r.left + r.width * at[0];
    const y = r.top + r.height * at[1];
    const hit = document.elementFromPoint(x, y);
    if (!hit) return null;
    const mouse = { clientX: x, clientY: y, bubbles: true, cancelable: true, composed: true, button: 0, view: window };
    const pointer = { ...mouse, pointerId: 1, pointerType: 'mouse', isPrimary: true };
    hit.dispatchEvent(new PointerEvent('pointerdown', { ...pointer, buttons: 1 }));
    hit.dispatchEvent(new MouseEvent('mousedown', { ...mouse, buttons: 1 }));
    hit.dispatchEvent(new PointerEvent('pointerup', pointer));
    hit.dispatchEvent(new MouseEvent('mouseup', mouse));
    hit.dispatchEvent(new MouseEvent('click', mouse));
    return hit.tagName.toLowerCase() + (hit.closest('[data-testid]') ? ' in ' + hit.closest('[data-testid]').dataset.testid : '');
  };
)JS";

// Drags the files (name and Base64 bytes) in over the middle of the window and drops them there;
// tells whether the page took the drag over, which a browser needs before it delivers a drop.
std::string drop_files_script(const Json& files) {
    return "const files = " + files.dump() + ";\n" + R"JS(
      const dt = new DataTransfer();
      for (const f of files) {
        const bytes = Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0));
        dt.items.add(new File([bytes], f.name, { type: 'image/jpeg' }));
      }
      const x = innerWidth / 2, y = innerHeight / 2;
      const under = document.elementFromPoint(x, y) ?? document.body;
      const drag = (type) => under.dispatchEvent(new DragEvent(type, { dataTransfer: dt, clientX: x, clientY: y, bubbles: true, cancelable: true }));
      drag('dragenter');
      const accepted = !drag('dragover');
      drag('drop');
      return { files: dt.files.length, accepted };
    )JS";
}

// The scenes with their navigation hotspots, as the project store holds them.
constexpr const char* kTourState = R"JS(
  return store('project').scenes.map((s) => ({
    id: s.id,
    title: s.title,
    nav: s.hotspots.filter((h) => h.type === 'nav').map((h) => h.targetSceneId),
  }));
)JS";

// Key order aside, which the page's JSON does not keep.
nlohmann::json unordered(const Json& j) { return nlohmann::json::parse(j.dump()); }

struct Command {
    int status = -1;
    std::string out;
};

Command run_command(const std::string& cmd) {
    Command result;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return result;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) result.out.append(buf, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

TEST_F(EditorDesktop, ATourMadeInTheEditorIsSavedOpenedExportedAsOneFileAndPlaysInChromium) {
    EditorSession& s = *session_;
    const std::vector<Panorama> panoramas = {
        {"Entrance.jpg", "#d02828", {0xd0, 0x28, 0x28}},
        {"Hall.jpg", "#28b040", {0x28, 0xb0, 0x40}},
        {"Garden.jpg", "#2850d0", {0x28, 0x50, 0xd0}},
    };

    // 1. Three panoramas from a folder, dropped on the window together.
    const fs::path folder = fresh_folder("main-job");
    Json files = Json::array();
    for (const Panorama& p : panoramas) {
        const std::vector<uint8_t> jpeg = solid_panorama_jpeg(p.rgb);
        ASSERT_FALSE(jpeg.empty());
        std::ofstream(folder / p.name, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        const std::string bytes = read_file(folder / p.name);
        files.push_back({{"name", p.name}, {"data", base64_encode(bytes)}});
    }
    ScriptResult dropped = s.run(drop_files_script(files));
    ASSERT_TRUE(dropped.ok) << dropped.error;
    EXPECT_EQ(dropped.value["files"], 3);
    EXPECT_EQ(dropped.value["accepted"], true) << "the window refused the drag, so a real drop never arrives";
    ASSERT_TRUE(s.wait_for("store('project').scenes.length === 3 && document.querySelectorAll('[data-testid=scene-list] .scene-card').length === 3", 60));
    ScriptResult made = s.run(kTourState);
    ASSERT_TRUE(made.ok) << made.error;
    ASSERT_EQ(made.value.size(), 3u);
    std::vector<std::string> ids;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(made.value[i]["title"], fs::path(panoramas[i].name).stem().string()) << made.value.dump();
        ids.push_back(made.value[i]["id"]);
    }

    // 2. In the first two scenes a navigation hotspot in the middle of the view, to the next scene:
    // the scene picked in the list, the tool, a click on the canvas, the target in the properties.
    for (size_t i = 0; i < 2; ++i) {
        const std::string scene = Json(ids[i]).dump();
        const std::string target = Json(ids[i + 1]).dump();
        ScriptResult picked = s.run(std::string(kUserClick) +
                                    "return userClick(document.querySelector(`[data-testid=scene-list] .scene-card[data-scene-id=\"${" + scene + "}\"]`));");
        ASSERT_TRUE(picked.ok) << picked.error;
        ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=preview-canvas]')?.dataset.shownScene === " + scene +
                               " && document.querySelector('[data-testid=canvas-host] canvas')", 60))
            << picked.value.dump();
        ScriptResult placed = s.run(std::string(kUserClick) + R"JS(
          const tool = userClick(document.querySelector('[data-testid=canvas-toolbar] [data-tool=add-nav]'));
          await new Promise((r) => setTimeout(r, 100));
          const canvas = userClick(document.querySelector('[data-testid=canvas-host] canvas'));
          return { tool, canvas };
        )JS");
        ASSERT_TRUE(placed.ok) << placed.error;
        ASSERT_TRUE(s.wait_for("store('project').getScene(" + scene + ").hotspots.length === 1 && "
                               "document.querySelector('[data-testid=hotspot-properties] [data-field=target]')"))
            << placed.value.dump();
        ScriptResult linked = s.run("const select = document.querySelector('[data-testid=hotspot-properties] [data-field=target]');\n"
                                    "select.focus();\n"
                                    "select.value = " + target + ";\n"
                                    "select.dispatchEvent(new Event('input', { bubbles: true }));\n"
                                    "select.dispatchEvent(new Event('change', { bubbles: true }));\n"
                                    "return [...select.options].map((o) => o.value);");
        ASSERT_TRUE(linked.ok) << linked.error;
        ASSERT_TRUE(s.wait_for("store('project').getScene(" + scene + ").hotspots[0].targetSceneId === " + target))
            << "target choices: " << linked.value.dump();
    }
    const Json want = Json::array({
        {{"id", ids[0]}, {"title", "Entrance"}, {"nav", {ids[1]}}},
        {{"id", ids[1]}, {"title", "Hall"}, {"nav", {ids[2]}}},
        {{"id", ids[2]}, {"title", "Garden"}, {"nav", Json::array()}},
    });
    ScriptResult linked = s.run(kTourState);
    ASSERT_TRUE(linked.ok) << linked.error;
    ASSERT_EQ(unordered(linked.value), unordered(want));

    // 3. Saved through the save chooser, a new project, and the file opened again.
    const fs::path project_file = folder / "Garden Walk.trelluna";
    ASSERT_TRUE(s.run("press('s'); return true;").ok);
    ASSERT_TRUE(pick_in_file_chooser(project_file));
    ASSERT_TRUE(s.wait_for("store('project').dirty === false", 60));
    ASSERT_NO_FATAL_FAILURE(open_again(project_file));
    ASSERT_TRUE(s.wait_for("store('project').scenes.length === 3", 60));
    ScriptResult reopened = s.run(kTourState);
    ASSERT_TRUE(reopened.ok) << reopened.error;
    EXPECT_EQ(unordered(reopened.value), unordered(want));

    // 4. Exported as one HTML file from the dialog, through the save chooser.
    const fs::path page = folder / "garden-walk.html";
    ASSERT_TRUE(s.run("press('e'); return true;").ok);
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=export-mode-singlefile]')"));
    ASSERT_TRUE(s.run(std::string(kUserClick) + "return userClick(document.querySelector('[data-testid=export-mode-singlefile]'));").ok);
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=export-size]') && !document.querySelector('[data-testid=export-run]').disabled", 60));
    ASSERT_TRUE(s.run(std::string(kUserClick) + "return userClick(document.querySelector('[data-testid=export-run]'));").ok);
    ASSERT_TRUE(pick_in_file_chooser(page));
    ASSERT_TRUE(s.wait_for("document.querySelector('[data-testid=export-success]')", 120));
    ASSERT_TRUE(fs::exists(page));
    for (const auto& e : fs::directory_iterator(folder))
        EXPECT_TRUE(e.path().extension() == ".jpg" || e.path() == project_file || e.path() == page) << "also written: " << e.path();

    // 5. Chromium plays it from its file: address: the entrance, then through each hotspot the
    // next scene.
    std::string cmd = "node " + shell_quote((kSourceDir / "tests/e2e/lib/open-exported.mjs").string()) + " " +
                      shell_quote(page.string()) + " main-job";
    for (const Panorama& p : panoramas) cmd += " " + shell_quote(p.colour);
    const Command played = run_command(cmd + " 2>&1");
    EXPECT_EQ(played.status, 0) << played.out;
    const size_t line = played.out.rfind("{\"ok\"");
    ASSERT_NE(line, std::string::npos) << played.out;
    const Json outcome = Json::parse(played.out.substr(line), nullptr, false);
    EXPECT_EQ(outcome.value("ok", false), true) << played.out;
}

// ---- Exports through the export dialog ----

// A small tour over the two dropped panoramas: the first links to the second and hides a solid
// region, which the export bakes into a copy in its temporary folder. Every label the progress
// display shows is noted in `__labels`.
constexpr const char* kExportTour = R"JS(
  const p = store('project');
  const [first, second] = p.scenes;
  p.updateMeta({ name: 'Harbour Walk' });
  p.addHotspot(first.id, { id: 'h_nav', type: 'nav', yaw: 0, pitch: 0, targetSceneId: second.id, title: 'To the garden' });
  p.addMosaic(first.id, { id: 'm1', kind: 'solid', strength: 16, color: '#ff0000', lat: 0, lng: 0, widthDeg: 60, heightDeg: 60 });
  window.__labels = [];
  store('progress').$subscribe(() => {
    const l = store('progress').label;
    if (l && window.__labels[window.__labels.length - 1] !== l) window.__labels.push(l);
  }, { flush: 'sync' });
  return p.scenes[0].hotspots.length;
)JS";

// Ticks the dialog's controls named by test id, in order (each is clicked once).
std::string export_dialog_clicks(const std::vector<std::string>& ids) {
    std::string js = "for (const id of " + Json(ids).dump() + ") {\n"
                     "  const el = document.querySelector(`[data-testid=${id}]`);\n"
                     "  if (!el) return 'missing ' + id;\n"
                     "  el.click();\n"
                     "  await new Promise((r) => setTimeout(r, 0));\n"
                     "}\n"
                     "return 'ok';";
    return js;
}

// The outcome line of the dialog, once the export has ended.
constexpr const char* kExportOutcome = R"JS(
  const d = document.querySelector('[data-testid=export-dialog]');
  const line = (id) => d.querySelector(`[data-testid=${id}]`)?.textContent.replace(/\s+/g, ' ').trim() ?? null;
  // Whether the shown line lies inside the dialog's scrolling body, where the user can see it.
  const shown = d.querySelector('[data-testid=export-success], [data-testid=export-error]')?.getBoundingClientRect();
  const body = d.querySelector('.dialog-body').getBoundingClientRect();
  const inView = !!shown && shown.top >= body.top && shown.bottom <= body.bottom;
  return { success: line('export-success'), error: line('export-error'), inView,
           where: [shown?.top, shown?.bottom, body.top, body.bottom] };
)JS";

const char* const kExportEnded =
    "!document.querySelector('[data-testid=export-run]').disabled && !store('progress').active && "
    "(document.querySelector('[data-testid=export-success]') || document.querySelector('[data-testid=export-error]'))";

// What the native chooser showed before the test answered it.
struct ChooserShown {
    std::string title;
    std::string name;    // the offered file name (save choosers only)
    std::string filter;  // the current filter's name
    bool folder = false;
};

::testing::AssertionResult note_chooser(ChooserShown& shown) {
    GtkWidget* dialog = nullptr;
    if (!pump_until([&] { return (dialog = visible_file_chooser()) != nullptr; }, 30))
        return ::testing::AssertionFailure() << "no file chooser opened";
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
    shown.title = title ? title : "";
    shown.folder = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE)
        shown.name = chooser_text(gtk_file_chooser_get_current_name(chooser));
    GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
    const char* filter_name = filter ? gtk_file_filter_get_name(filter) : nullptr;
    shown.filter = filter_name ? filter_name : "";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult dismiss_file_chooser() {
    GtkWidget* dialog = nullptr;
    if (!pump_until([&] { return (dialog = visible_file_chooser()) != nullptr; }, 30))
        return ::testing::AssertionFailure() << "no file chooser opened";
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    if (!pump_until([&] { return visible_file_chooser() == nullptr; }, 10))
        return ::testing::AssertionFailure() << "the chooser did not close";
    return ::testing::AssertionSuccess();
}

// Picks `path` as pick_in_file_chooser does and answers the chooser's "replace the existing
// file?" question with yes (that question runs a loop of its own, so a timer answers it).
::testing::AssertionResult pick_replacing(const fs::path& path) {
    guint answer = g_timeout_add(50, +[](gpointer) -> gboolean {
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next)
            if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_ACCEPT);
        g_list_free(tops);
        return G_SOURCE_CONTINUE;
    }, nullptr);
    ::testing::AssertionResult picked = pick_in_file_chooser(path);
    g_source_remove(answer);
    return picked;
}

// Every file under `root` with its bytes, by path relative to `root`.
std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> out;
    if (!fs::exists(root)) return out;
    if (fs::is_regular_file(root)) {
        out[root.filename().string()] = read_file(root);
        return out;
    }
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).generic_string()] = read_file(e.path());
    return out;
}

// The "images/…" paths a tour document refers to, wherever they stand in it.
std::set<std::string> image_paths_in(const Json& value) {
    std::set<std::string> out;
    std::function<void(const Json&)> walk = [&](const Json& v) {
        if (v.is_string() && v.get<std::string>().rfind("images/", 0) == 0) out.insert(v.get<std::string>());
        else if (v.is_structured())
            for (const auto& item : v) walk(item);
    };
    walk(value);
    return out;
}

// Writes what the web view shows into the test artifacts, for a person to look at.
void keep_screenshot(WebKitWebView* view, const std::string& name) {
    struct Shot {
        bool done = false;
        cairo_surface_t* surface = nullptr;
    } shot;
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
            auto* s = static_cast<Shot*>(data);
            s->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
            s->done = true;
        },
        &shot);
    pump_until([&] { return shot.done; }, 600);  // the reply writes into `shot`
    ASSERT_NE(shot.surface, nullptr) << "no snapshot of the web view";
    const fs::path dir = fs::path(TRELLUNA_TEST_ARTIFACTS) / "desktop-export";
    fs::create_directories(dir);
    EXPECT_EQ(cairo_surface_write_to_png(shot.surface, (dir / (name + ".png")).c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(shot.surface);
}

class ExportDesktop : public EditorDesktop {
protected:
    void SetUp() override {
        EditorDesktop::SetUp();
        if (HasFatalFailure()) return;
        import_two_panoramas();
        if (HasFatalFailure()) return;
        ScriptResult tour = session_->run(kExportTour);
        ASSERT_TRUE(tour.ok) << tour.error;
        ASSERT_EQ(tour.value, 1);
        ScriptResult state = session_->run(kProjectState);
        ASSERT_TRUE(state.ok) << state.error;
        cache_ = fs::path(state.value["assets"][0]["filePath"].get<std::string>()).parent_path().parent_path();
    }

    // Opens the dialog as a user does: Ctrl+E.
    void open_dialog() {
        ASSERT_TRUE(session_->run("press('e'); return true;").ok);
        ASSERT_TRUE(session_->wait_for("document.querySelector('[data-testid=export-dialog] [data-testid=export-run]')"));
    }

    void choose(const std::vector<std::string>& ids) {
        ScriptResult clicked = session_->run(export_dialog_clicks(ids));
        ASSERT_TRUE(clicked.ok) << clicked.error;
        ASSERT_EQ(clicked.value, "ok");
    }

    // Presses Run, answers the chooser with `target` and waits for the outcome line.
    Json run_to(const fs::path& target, ChooserShown* shown = nullptr) {
        EXPECT_TRUE(session_->run("document.querySelector('[data-testid=export-run]').click(); return true;").ok);
        ChooserShown seen;
        EXPECT_TRUE(note_chooser(seen));
        if (shown) *shown = seen;
        EXPECT_TRUE(pick_replacing(target));
        EXPECT_TRUE(session_->wait_for(kExportEnded, 120));
        return shown_outcome();
    }

    // The outcome line, once it has come into sight.
    Json shown_outcome() {
        const std::string in_view = "(async () => { " + std::string(kExportOutcome) + " })().then((o) => o.inView)";
        const ::testing::AssertionResult seen = session_->wait_for("await " + in_view, 10);
        Json outcome = session_->run(kExportOutcome).value;
        EXPECT_TRUE(seen) << "the outcome line is out of sight: " << outcome.dump();
        return outcome;
    }

    Json page_value(const std::string& body) {
        ScriptResult r = session_->run(body);
        EXPECT_TRUE(r.ok) << r.error;
        return r.value;
    }

    // The host's answers to the export's own commands, in order.
    std::vector<std::pair<std::string, bool>> export_answers() {
        static const std::set<std::string> kExportCommands = {"bake_mosaics_to_file", "export_tour", "write_extra_files",
                                                              "cancel_export"};
        std::vector<std::pair<std::string, bool>> out;
        for (auto& a : session_->answer_log())
            if (kExportCommands.count(a.first)) out.push_back(a);
        return out;
    }

    std::vector<std::string> temp_folders() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(cache_))
            if (e.path().filename().string().rfind("export-tmp-", 0) == 0) out.push_back(e.path().string());
        return out;
    }

    void TearDown() override {
        release_ = true;  // a host thread held by a test that stopped early goes on
        EditorDesktop::TearDown();
    }

    fs::path cache_;
    std::atomic<bool> hold_{false}, held_{false}, release_{false};
};

TEST_F(ExportDesktop, FolderExportWritesTheTourShowsItsStagesAndAddsTheAccessKitInASecondCall) {
    EditorSession& s = *session_;
    open_dialog();
    choose({"export-server-auth"});
    ASSERT_TRUE(s.run(R"JS(
      const type = (id, v) => {
        const el = document.querySelector(`[data-testid=${id}]`);
        el.value = v;
        el.dispatchEvent(new Event('input', { bubbles: true }));
      };
      type('export-auth-user', 'ann');
      type('export-auth-password', 'harbour secret');
      return true;
    )JS").ok);
    ASSERT_TRUE(s.wait_for("!document.querySelector('[data-testid=export-run]').disabled"));

    const fs::path out = fresh_folder("site");
    ChooserShown shown;
    const Json outcome = run_to(out, &shown);
    EXPECT_TRUE(shown.folder);
    EXPECT_EQ(shown.title, "出力先フォルダを選択");
    EXPECT_EQ(outcome["error"], nullptr) << outcome.dump();
    EXPECT_EQ(outcome["success"], "✓ Export complete: " + out.string());

    // The page, its document, the runtime, and every image the document names.
    for (const char* f : {"index.html", "tour.json", "skyweavejs.bundle.umd.js", "README.txt", ".htaccess",
                          "server-auth/.htpasswd"})
        EXPECT_TRUE(fs::is_regular_file(out / f)) << f;
    const Json tour = Json::parse(read_file(out / "tour.json"), nullptr, false);
    ASSERT_TRUE(tour.is_object()) << read_file(out / "tour.json").substr(0, 200);
    ASSERT_EQ(tour["scenes"].size(), 2u);
    EXPECT_EQ(tour["scenes"][0]["hotspots"][0]["targetSceneId"], tour["scenes"][1]["id"]);
    EXPECT_FALSE(tour["scenes"][0].value("data", Json::object()).contains("panoEdit")) << tour["scenes"][0].dump();
    const std::set<std::string> named = image_paths_in(tour["scenes"]);
    EXPECT_GE(named.size(), 4u) << Json(named).dump();  // two panoramas and their thumbnails, at least
    for (const auto& p : named) EXPECT_TRUE(fs::is_regular_file(out / p)) << p;
    EXPECT_NE(read_file(out / ".htaccess").find("AuthType Basic"), std::string::npos);
    EXPECT_EQ(read_file(out / "server-auth/.htpasswd").rfind("ann:", 0), 0u);

    // The display named the host's stages while it ran.
    const Json labels = page_value("return window.__labels;");
    EXPECT_TRUE(std::find(labels.begin(), labels.end(), Json("Processing images")) != labels.end() ||
                std::find(labels.begin(), labels.end(), Json("Writing files")) != labels.end())
        << labels.dump();

    // The region baked into a file of its own, the tour, then two writes of extra files: the
    // plain ones, then the kit with its combined .htaccess.
    EXPECT_EQ(export_answers(), (std::vector<std::pair<std::string, bool>>{
                                    {"bake_mosaics_to_file", true}, {"export_tour", true},
                                    {"write_extra_files", true}, {"write_extra_files", true}}));
    EXPECT_EQ(temp_folders(), std::vector<std::string>{});

    keep_screenshot(s.view(), "folder-done-en");
    // The same outcome in the other theme and language.
    const auto switch_to = [](const std::string& locale) {
        return "store('theme').toggle(); document.querySelector('#app').__vue_app__.config.globalProperties.$i18n.locale = '" +
               locale + "'; await new Promise((r) => setTimeout(r, 100)); "
               "document.querySelector('[data-testid=export-success]').scrollIntoView({ block: 'nearest' }); return true;";
    };
    ASSERT_TRUE(s.run(switch_to("ja")).ok);
    pause_for(1.5);
    keep_screenshot(s.view(), "folder-done-ja-other-theme");
    ASSERT_TRUE(s.run(switch_to("en")).ok);  // the stored theme goes back for later tests
}

struct ArchiveCase {
    std::string label;
    std::vector<std::string> clicks;
    std::string offered;  // the chooser's file name, which the test keeps
    std::string filter;
    zip::Method text_method;
    std::vector<std::string> extras;  // the entries after the page, in order
};

TEST_F(ExportDesktop, ArchivesAndTheSingleFileGoWhereTheSaveChooserSays) {
    open_dialog();
    const fs::path dir = fresh_folder("archives");
    const std::vector<ArchiveCase> cases = {
        {"zip", {"export-zip"}, "tour.zip", "ZIP", zip::Method::Deflate, {"README.txt", ".htaccess"}},
        // The archive choice stays on in the web-app mode, which carries its own files instead.
        {"web app zip", {"export-mode-pwa"}, "tour.zip", "ZIP", zip::Method::Deflate, {"README.txt", "manifest.json", "sw.js"}},
        {"viewer package", {"export-mode-webserver", "export-viewer-package"}, "tour.tltour", "Trelluna 360 Viewer Package",
         zip::Method::Zstd, {"README.txt", ".htaccess"}},
        {"single file", {"export-mode-singlefile"}, "tour.html", "HTML", zip::Method::Stored, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        choose(c.clicks);
        ChooserShown shown;
        const fs::path target = dir / c.offered;
        const Json outcome = run_to(target, &shown);
        EXPECT_EQ(shown.title, "エクスポート先を選択");
        EXPECT_EQ(shown.name, c.offered);
        EXPECT_EQ(shown.filter, c.filter);
        EXPECT_EQ(outcome["success"], "✓ Export complete: " + target.string()) << outcome.dump();
        ASSERT_TRUE(fs::is_regular_file(target));

        if (c.offered == "tour.html") {
            const std::string page = read_file(target);
            EXPECT_NE(page.find("data:image/jpeg;base64,"), std::string::npos);
            EXPECT_NE(page.find("To the garden"), std::string::npos);
            EXPECT_EQ(page.find("\"images/"), std::string::npos) << "a path was left for a file that is not there";
            continue;
        }
        // The images first, stored; then the document, runtime, page and extras, compressed.
        auto archive = zip::Archive::open(target);
        ASSERT_TRUE(archive) << archive.error().message();
        std::vector<std::string> rest;
        std::set<std::string> images;
        for (const auto& e : (*archive)->entries()) {
            if (e.name.rfind("images/", 0) == 0) {
                EXPECT_TRUE(rest.empty()) << e.name << " after " << rest.back();
                EXPECT_EQ(e.method, zip::Method::Stored) << e.name;
                images.insert(e.name);
            } else {
                EXPECT_EQ(e.method, c.text_method) << e.name;
                rest.push_back(e.name);
            }
        }
        std::vector<std::string> want = {"tour.json", "skyweavejs.bundle.umd.js", "index.html"};
        want.insert(want.end(), c.extras.begin(), c.extras.end());
        EXPECT_EQ(rest, want);
        auto doc = (*archive)->read(*(*archive)->find("tour.json"), 1 << 24);
        ASSERT_TRUE(doc) << doc.error().message();
        const std::set<std::string> named = image_paths_in(Json::parse(*doc, nullptr, false));
        EXPECT_FALSE(named.empty());
        for (const auto& p : named) EXPECT_TRUE(images.count(p)) << p << " is not in the archive";
    }
    std::set<std::string> chosen;
    for (const auto& c : cases) chosen.insert(c.offered);
    EXPECT_EQ(tree_of(dir).size(), chosen.size()) << "only the chosen files are written";
    EXPECT_EQ(temp_folders(), std::vector<std::string>{});
}

TEST_F(ExportDesktop, CancelShowsCancelledAndKeepsThePreviousExportByteForByte) {
    EditorSession& s = *session_;
    open_dialog();
    const fs::path dir = fresh_folder("kept");
    // Holds the host at the start of its image pass until the page has heard back from its cancel.
    s.set_event_hook([this](const std::string& event, const Json& payload) {
        if (!hold_ || event != "export_progress" || payload.value("stage", "") != "processing") return;
        hold_ = false;
        held_ = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!release_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });

    struct CancelCase {
        std::string label;
        std::vector<std::string> clicks;  // from the dialog as the case before left it
        fs::path target;
    };
    const std::vector<CancelCase> cases = {
        {"folder", {}, dir / "site"},
        {"zip", {"export-zip"}, dir / "tour.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        choose(c.clicks);
        if (c.label == "folder") fs::create_directories(c.target);
        ASSERT_EQ(run_to(c.target)["success"], "✓ Export complete: " + c.target.string());
        const auto before = tree_of(c.target);
        ASSERT_FALSE(before.empty());

        // A changed tour, so a host that wrote despite the cancel would show in the files.
        ASSERT_TRUE(s.run("store('project').updateMeta({ name: 'Harbour Walk, changed " + c.label + "' }); return true;").ok);
        hold_ = true;
        held_ = false;
        release_ = false;
        const size_t answered = export_answers().size();
        ASSERT_TRUE(s.run("document.querySelector('[data-testid=export-run]').click(); return true;").ok);
        ASSERT_TRUE(pick_replacing(c.target));
        ASSERT_TRUE(pump_until([&] { return held_.load(); }, 60)) << "the host never started its image pass";
        ASSERT_TRUE(s.wait_for("store('progress').cancelHandler && button('body', 'Cancel')"));
        ASSERT_TRUE(s.run("button('body', 'Cancel').click(); return true;").ok);
        EXPECT_TRUE(pump_until([&] {
            const auto log = export_answers();
            return std::find(log.begin() + answered, log.end(), std::make_pair(std::string("cancel_export"), true)) != log.end();
        }, 30)) << "the host never took the cancel";
        release_ = true;
        ASSERT_TRUE(s.wait_for(kExportEnded, 120));
        const Json outcome = shown_outcome();
        EXPECT_EQ(outcome["success"], nullptr) << outcome.dump();
        EXPECT_EQ(outcome["error"], "✗ Cancelled");
        EXPECT_TRUE(tree_of(c.target) == before) << "the previous export changed";
        std::set<std::string> beside;
        for (const auto& e : fs::directory_iterator(dir)) beside.insert(e.path().filename().string());
        EXPECT_TRUE(beside.count(c.target.filename().string()) && beside.size() <= cases.size())
            << "left beside the export: " << Json(beside).dump();
        EXPECT_EQ(temp_folders(), std::vector<std::string>{});
    }
    s.set_event_hook(nullptr);

    // A dismissed chooser is a cancel too, and the host is never asked to export.
    const size_t answered = export_answers().size();
    ASSERT_TRUE(s.run("document.querySelector('[data-testid=export-run]').click(); return true;").ok);
    ASSERT_TRUE(dismiss_file_chooser());
    ASSERT_TRUE(s.wait_for(kExportEnded, 60));
    EXPECT_EQ(shown_outcome()["error"], "✗ Cancelled");
    const auto log = export_answers();
    EXPECT_TRUE(std::none_of(log.begin() + answered, log.end(), [](const auto& a) { return a.first == "export_tour"; }));
    EXPECT_EQ(temp_folders(), std::vector<std::string>{});
}

}  // namespace
}  // namespace trelluna

int main(int argc, char** argv) {
    // A crash names where it happened in the log, where a core file may not be kept; the default
    // action then runs as before.
    signal(SIGSEGV, +[](int sig) {
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
        signal(sig, SIG_DFL);
        raise(sig);
    });
    std::string t = (fs::temp_directory_path() / "editor-desktop-XXXXXX").string();
    trelluna::g_home = mkdtemp(t.data());
    const fs::path& home = trelluna::g_home;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("LANGUAGE", "en", 1);
    unsetenv("GTK_USE_PORTAL");
    trelluna::prepare_process_environment();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "needs a display (run under xvfb-run)\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    fs::remove_all(home, ec);
    if (ec) std::fprintf(stderr, "could not remove %s: %s\n", home.c_str(), ec.message().c_str());
    return rc;
}
