/*
 * Drives PluginHost through call_from and checks, case by case, which calls the gate lets through
 * to a handler, then exercises the file, event, shell and path services directly. Each test builds
 * a Host: a fresh temporary tree, a scope holding one recursive folder, a recording event sink,
 * and a host that skips loading the grant table's folders. Handlers reply before call_from returns
 * here, and Host::call relies on that to read the outcome synchronously. The last test loads the
 * scope from the compiled-in grant table under a temporary HOME instead.
 */
#include "common/base64.hpp"
#include "platform/services/plugin_host.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/services/minisign.hpp"
#include "platform/services/desktop_services.hpp"
#include "platform/services/path_service.hpp"

namespace trelluna {
namespace {

namespace fs = std::filesystem;

// Keeps every emitted event in order, so a test can check the name and payload that would reach
// the page.
struct RecordingEvents : EventSink {
    std::vector<std::pair<std::string, Json>> seen;
    void emit(const std::string& e, Json p) override { seen.emplace_back(e, std::move(p)); }
};

struct Host {
    fs::path root;
    FsScope scope;
    RecordingEvents events;
    std::unique_ptr<PluginHost> host;
    // Builds home/u/project and outside/secret under a fresh temporary root, plus home/u/escape as
    // a folder link to outside, so a path written under the scope can still lead out of it. Only
    // home/u is allowed, recursively.
    Host() {
        std::string t = (fs::temp_directory_path() / "plugins-XXXXXX").string();
        root = mkdtemp(t.data());
        for (const char* d : {"home/u/project", "outside"}) fs::create_directories(root / d);
        std::ofstream(root / "outside/secret") << "s";
        fs::create_directory_symlink(root / "outside", root / "home/u/escape");
        scope.allow(root / "home/u", FsScope::Match::Recursive);
        // load_scope false keeps the grant table's folders out, so the checks depend only on the
        // folder allowed above.
        host = std::make_unique<PluginHost>(PluginHost::Options{
            .identifier = "com.trelluna360.studio", .product_name = "Trelluna 360", .version = "1.1.1",
            .scope = &scope, .events = &events, .load_scope = false});
    }
    ~Host() { fs::remove_all(root); }
    std::string p(const char* rel) const { return (root / rel).string(); }

    // The default origin has the same window, flag and page host as the case named "granted"
    // below. A call must settle before call_from returns; an unsettled one fails the test and
    // yields a rejection so the caller can go on.
    Outcome call(const std::string& cmd, Json args, CallOrigin origin = {"main", "", true, "app://localhost/"}) {
        std::optional<Outcome> out;
        host->call_from(origin, cmd, std::move(args), [&](Outcome o) { out = std::move(o); });
        EXPECT_TRUE(out) << cmd << " did not settle";
        return out ? *out : Outcome::plain_rejection("unsettled");
    }
};

TEST(PluginGate, RefusedCallsNeverReachTheirHandler) {
    Host h;
    std::vector<std::string> reached;
    for (const char* key : {"plugin:dialog|open", "plugin:fs|rename", "plugin:fs|read_file", "plugin:fs|remove",
                            "plugin:shell|execute"}) {
        std::string k = key;
        // The stub stands in for the real service so the test sees what passes the gate. It
        // records the key and the path argument it was given, or an empty text when there is none,
        // and always succeeds.
        h.host->set_handler(k, PluginHost::Thread::Main, [&, k](Json args, PluginHost::Reply reply) {
            reached.push_back(k + " " + args.value("path", ""));
            reply(Json(true));
        });
    }
    // These origins differ only in window label, flag and page address. A call from another window
    // or from the remote https page is refused even for a command the main window may use.
    CallOrigin main{"main", "", true, "app://localhost/index.html"};
    CallOrigin other{"settings", "", true, "app://localhost/index.html"};
    CallOrigin remote{"main", "", false, "https://example.org/"};
    // The cases below refuse paths that leave home/u through "..", through the escape link, or by
    // being relative, missing or not text. They also refuse removals of home/u itself, whether
    // named directly or as project/.., and a recursive option given as 1 rather than true.
    struct Case {
        const char* name;
        std::string cmd;
        Json args;
        CallOrigin origin;
        bool runs;
    } cases[] = {
        {"granted", "plugin:dialog|open", Json::object(), main, true},
        {"not granted", "plugin:fs|rename", {{"path", h.p("home/u/a")}}, main, false},
        {"not granted either", "plugin:shell|execute", Json::object(), main, false},
        {"unknown module", "plugin:nosuch|run", Json::object(), main, false},
        {"not a plugin key", "plugin:dialog", Json::object(), main, false},
        {"another window", "plugin:dialog|open", Json::object(), other, false},
        {"a remote page", "plugin:dialog|open", Json::object(), remote, false},
        {"path inside", "plugin:fs|read_file", {{"path", h.p("home/u/project/a.csv")}}, main, true},
        {"path outside", "plugin:fs|read_file", {{"path", h.p("outside/secret")}}, main, false},
        {"traversal", "plugin:fs|read_file", {{"path", h.p("home/u/../../outside/secret")}}, main, false},
        {"symlink escape", "plugin:fs|read_file", {{"path", h.p("home/u/escape/secret")}}, main, false},
        {"relative path", "plugin:fs|read_file", {{"path", "home/u/a.csv"}}, main, false},
        {"no path", "plugin:fs|read_file", Json::object(), main, false},
        {"path not a text", "plugin:fs|read_file", {{"path", 7}}, main, false},
        {"remove a file", "plugin:fs|remove", {{"path", h.p("home/u/project/a.csv")}}, main, true},
        {"remove the root", "plugin:fs|remove",
         {{"path", h.p("home/u")}, {"options", {{"recursive", true}}}}, main, false},
        {"remove the root by ..", "plugin:fs|remove",
         {{"path", h.p("home/u/project/..")}, {"options", {{"recursive", true}}}}, main, false},
        {"recursive not a flag", "plugin:fs|remove",
         {{"path", h.p("home/u/project/a.csv")}, {"options", {{"recursive", 1}}}}, main, false},
    };
    // In every case the outcome and the handler agree: a call that runs reaches the handler
    // exactly once. A refused call reaches nothing and carries a non-empty text as its reason.
    for (const auto& c : cases) {
        reached.clear();
        Outcome o = h.call(c.cmd, c.args, c.origin);
        EXPECT_EQ(o.ok, c.runs) << c.name << ": " << o.value.dump();
        EXPECT_EQ(reached.size(), c.runs ? 1u : 0u) << c.name;
        if (!c.runs) {
            EXPECT_TRUE(o.value.is_string() && !o.value.get<std::string>().empty()) << c.name;
        }
    }
    // The handler gets the resolved path it was checked as.
    reached.clear();
    // The path goes down into project, back up and in again. The handler receives the resolved
    // form, so it works on the same path the scope check approved.
    h.call("plugin:fs|read_file", {{"path", h.p("home/u/project/../project/a.csv")}});
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0], "plugin:fs|read_file " + h.p("home/u/project/a.csv"));
}

TEST(PluginGate, GrantedButUnbuiltCommandsSaySo) {
    Host h;
    // tray|new passes the gate but has no handler in this build, and the refusal says so in words
    // the page can show.
    Outcome o = h.call("plugin:tray|new", Json::object());
    ASSERT_FALSE(o.ok);
    EXPECT_EQ(o.value, "plugin:tray|new is not available in this build");
}

TEST(FsService, RoundTripsFilesInsideTheScope) {
    Host h;
    // The explicit length 10 keeps the leading NUL byte, which the C-string constructor would cut
    // off. The round trip therefore covers zero and high bytes through Base64.
    std::string bytes("\x00\xff\x10 binary", 10);
    std::string file = h.p("home/u/project/assets/pano.bin");
    EXPECT_TRUE(h.call("plugin:fs|mkdir", {{"path", h.p("home/u/project/assets")}, {"options", {{"recursive", true}}}}).ok);
    // For a missing file inside the scope, exists answers false instead of failing.
    EXPECT_EQ(h.call("plugin:fs|exists", {{"path", file}}).value, false);
    EXPECT_TRUE(h.call("plugin:fs|write_file", {{"path", file}, {"data", base64_encode(bytes)}}).ok);
    Outcome read = h.call("plugin:fs|read_file", {{"path", file}});
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(*base64_decode_to_string(read.value.get<std::string>()), bytes);

    std::string text = h.p("home/u/project/notes.txt");
    EXPECT_TRUE(h.call("plugin:fs|write_text_file", {{"path", text}, {"data", "ぱのらま\n"}}).ok);
    // With append set, the second write adds to the file instead of replacing it, hence the joined
    // text read below.
    EXPECT_TRUE(h.call("plugin:fs|write_text_file", {{"path", text}, {"data", "more"}, {"options", {{"append", true}}}}).ok);
    EXPECT_EQ(h.call("plugin:fs|read_text_file", {{"path", text}}).value, "ぱのらま\nmore");

    // The listing has one entry per child, each with a name and isDirectory; this test expects
    // assets before notes.txt.
    Outcome list = h.call("plugin:fs|read_dir", {{"path", h.p("home/u/project")}});
    ASSERT_TRUE(list.ok);
    ASSERT_EQ(list.value.size(), 2u);
    EXPECT_EQ(list.value[0]["name"], "assets");
    EXPECT_EQ(list.value[0]["isDirectory"], true);
    EXPECT_EQ(list.value[1]["name"], "notes.txt");

    Outcome st = h.call("plugin:fs|stat", {{"path", file}});
    ASSERT_TRUE(st.ok);
    EXPECT_EQ(st.value["size"], 10);
    EXPECT_EQ(st.value["isFile"], true);

    // Data that is not Base64 is refused, and the next read shows the earlier content was left
    // unchanged.
    EXPECT_FALSE(h.call("plugin:fs|write_file", {{"path", file}, {"data", "***"}}).ok);  // not Base64
    EXPECT_EQ(*base64_decode_to_string(h.call("plugin:fs|read_file", {{"path", file}}).value.get<std::string>()), bytes);
    // Without the recursive option, a non-empty folder is not removed.
    EXPECT_FALSE(h.call("plugin:fs|remove", {{"path", h.p("home/u/project")}}).ok);  // not empty
    EXPECT_TRUE(h.call("plugin:fs|remove", {{"path", h.p("home/u/project")}, {"options", {{"recursive", true}}}}).ok);
    EXPECT_FALSE(fs::exists(h.p("home/u/project")));
    EXPECT_TRUE(fs::exists(h.p("outside/secret")));  // the symlink's target survives

    // Removing a link in the scope removes the link, never the file or folder it points to.
    fs::create_symlink(h.p("outside/secret"), h.p("home/u/to-secret"));
    // Both the file link and the escape folder link are removed as links. The symlink_status
    // checks below look at the links themselves without following them, and outside/secret is
    // still there afterwards.
    EXPECT_TRUE(h.call("plugin:fs|remove", {{"path", h.p("home/u/to-secret")}}).ok);
    EXPECT_TRUE(h.call("plugin:fs|remove", {{"path", h.p("home/u/escape")}, {"options", {{"recursive", true}}}}).ok);
    EXPECT_FALSE(fs::exists(fs::symlink_status(h.p("home/u/to-secret"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(h.p("home/u/escape"))));
    EXPECT_TRUE(fs::exists(h.p("outside/secret")));
    // notes.txt lived under project, which was removed above, so reading it now fails.
    EXPECT_FALSE(h.call("plugin:fs|read_text_file", {{"path", text}}).ok);
}

TEST(EventService, CloseRequestsWaitForAListeningPage) {
    Host h;
    // With no listener the host returns false and the window closes at once. After listen it
    // returns true and emits the close-requested event once.
    EXPECT_FALSE(h.host->on_close_requested());  // nobody listens: the window closes at once
    Outcome id = h.call("plugin:event|listen", {{"event", kCloseRequestedEvent}});
    ASSERT_TRUE(id.ok);
    EXPECT_TRUE(h.host->on_close_requested());
    ASSERT_EQ(h.events.seen.size(), 1u);
    EXPECT_EQ(h.events.seen[0].first, kCloseRequestedEvent);
    // After a page reset, the listener registered above no longer counts.
    h.host->on_page_reset();  // a reloaded page no longer listens
    EXPECT_FALSE(h.host->on_close_requested());

    EXPECT_TRUE(h.call("plugin:event|emit", {{"event", "asset-cache:changed"}, {"payload", {{"n", 1}}}}).ok);
    EXPECT_EQ(h.events.seen.back().first, "asset-cache:changed");
    // A name with a space and an exclamation mark is refused, while one made of letters, a hyphen
    // and a colon is emitted.
    EXPECT_FALSE(h.call("plugin:event|emit", {{"event", "bad name!"}}).ok);
    EXPECT_EQ(h.call("plugin:app|version", Json::object()).value, "1.1.1");
    // The host was built with no update feed, so check answers with the updater's own no-endpoint
    // message.
    EXPECT_EQ(h.call("plugin:updater|check", Json::object()).value, "Updater does not have any endpoints set.");
}

TEST(ShellService, OpensOnlyWebMailAndPhoneAddresses) {
    struct Case {
        const char* uri;
        bool allowed;
    } cases[] = {{"https://trelluna.example/manual", true}, {"http://localhost:8080/", true},
                 {"mailto:someone@example.org", true},     {"tel:0123456", true},
                 {"file:///etc/passwd", false},            {"javascript:alert(1)", false},
                 {"https://", false},                      {"https:///x", false},
                 {"smb://server/share", false},            {"/usr/bin/xterm", false},
                 {"mailto:", false},                       {" https://example.org", false}};
    // Only http and https with a host, and mailto and tel with something after the colon, are
    // opened. An empty host, other schemes, a bare path and a leading space are all refused.
    for (const auto& c : cases) EXPECT_EQ(shell_open_allowed(c.uri), c.allowed) << c.uri;
}

TEST(PathService, PosixPathArithmetic) {
    struct Case {
        const char* cmd;
        Json args;
        Json result;
    } cases[] = {
        {"join", {{"paths", {"/cache", "assets", "a_b.jpg"}}}, "/cache/assets/a_b.jpg"},
        {"join", {{"paths", {"/a/", "../b", "./c"}}}, "/b/c"},
        {"normalize", {{"path", "/a//b/./c/.."}}, "/a/b"},
        {"normalize", {{"path", ""}}, "."},
        {"resolve", {{"paths", {"/x", "y", "/z", "w"}}}, "/z/w"},
        {"dirname", {{"path", "/a/b/c.txt"}}, "/a/b"},
        {"dirname", {{"path", "/a"}}, "/"},
        {"dirname", {{"path", "file"}}, "."},
        {"basename", {{"path", "/a/b/c.tar.gz"}}, "c.tar.gz"},
        {"basename", {{"path", "/a/b/c.txt"}, {"ext", ".txt"}}, "c"},
        {"basename", {{"path", "/a/b/"}}, "b"},
        {"extname", {{"path", "/a/b/c.tar.gz"}}, ".gz"},
        {"extname", {{"path", "/a/.hidden"}}, ""},
        {"is_absolute", {{"path", "/a"}}, true},
        {"is_absolute", {{"path", "a"}}, false},
    };
    // The expected results follow POSIX path rules. In join, "/a/" then "../b" goes up to the root
    // before c is added. resolve restarts at each absolute part, so "/z" drops "/x/y". An empty
    // path normalizes to ".", and a name starting with a dot has no extension.
    for (const auto& c : cases) {
        Outcome o = path_command(c.cmd, c.args, "com.trelluna360.studio");
        EXPECT_TRUE(o.ok) << c.cmd << " " << c.args.dump();
        EXPECT_EQ(o.value, c.result) << c.cmd << " " << c.args.dump();
    }
    // appcache resolves to a folder named by the identifier; an unknown directory name is refused.
    Outcome cache = path_command("resolve_directory", {{"directory", "appcache"}}, "com.trelluna360.studio");
    ASSERT_TRUE(cache.ok);
    EXPECT_TRUE(cache.value.get<std::string>().ends_with("/com.trelluna360.studio"));
    EXPECT_FALSE(path_command("resolve_directory", {{"directory", "nowhere"}}, "x").ok);
}

TEST(PathService, GrantedFoldersBecomeTheScope) {
    std::string t = (fs::temp_directory_path() / "home-XXXXXX").string();
    fs::path home = mkdtemp(t.data());
    // HOME and XDG_DATA_HOME point into the temporary folder, so the grant table's folder
    // variables expand there and the checks below use known paths.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    FsScope scope;
    load_fs_scope(scope, main_grant_table(), "com.trelluna360.studio");
    // The pictures folder and the app's data folder are in the scope; the web-view profile inside
    // the data folder and a system file are not.
    EXPECT_TRUE(scope.check((home / "Pictures/pano.jpg").string()));
    EXPECT_TRUE(scope.check((home / ".local/share/com.trelluna360.studio/templates/a.json").string()));
    EXPECT_FALSE(scope.check((home / ".local/share/com.trelluna360.studio/webview/cookies").string()));
    EXPECT_FALSE(scope.check("/etc/passwd"));
    fs::remove_all(home);
}

}  // namespace
}  // namespace trelluna
