// Paths the page names that are not regular files: every command that reads one refuses it at
// once, before any read, instead of waiting on a FIFO or reading a device without end.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "commands/app_settings/cache_dir.hpp"
#include "common/test_support.hpp"
#include "lib/dispatcher_harness.hpp"
#include "platform/services/fs_service.hpp"

namespace trelluna {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Ends the process when a call never returns, so a regression fails the test instead of hanging it.
class Watchdog {
public:
    // The thread starts in the initializer list and polls every 20 ms until done_ is set or the
    // limit passes. std::_Exit skips destructors, so a reader stuck on another thread cannot keep
    // the process alive.
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              const auto end = Clock::now() + limit;
              while (!done_.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
              if (!done_.load()) {
                  std::fprintf(stderr, "a call on a path that is not a regular file never returned\n");
                  std::_Exit(1);
              }
          }) {}
    // Setting done_ lets the polling thread leave within about 20 ms, and join waits for it. A
    // call that returns in time therefore never reaches _Exit.
    ~Watchdog() {
        done_.store(true);
        thread_.join();
    }

private:
    // Declared before thread_ so it is initialized to false before the thread, started in
    // thread_'s initializer, first reads it.
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Binding a Unix socket creates a socket file at p. This gives the test a path that exists but is
// neither a regular file nor a FIFO.
void make_socket_file(const fs::path& p) {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for the terminating NUL in sun_path, or snprintf would cut it short
    // and bind a different name.
    ASSERT_LT(p.string().size(), sizeof addr.sun_path);
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);  // the socket file stays
}

// The environment overrides are members declared before h and cache. They are in place before
// SetUp resolves the cache folder, which then lies under tmp/c.
struct NotRegularPaths : ::testing::Test {
    test_support::TempDir tmp;
    test_support::ScopedEnv cache_env{"XDG_CACHE_HOME", (tmp.path() / "c").string()};
    test_support::ScopedEnv config_env{"XDG_CONFIG_HOME", (tmp.path() / "config").string()};
    test_support::Harness h;
    fs::path cache;

    void SetUp() override {
        // Clears the remembered folder so the resolver reads the XDG variables set above, not a
        // value left by an earlier test.
        reset_effective_cache_dir();
        cache = *effective_cache_dir();
        fs::create_directories(cache / "assets");
        register_commands(h.dispatcher);
    }
    void TearDown() override { reset_effective_cache_dir(); }

    // For a success it returns the whole value, so a failed expectation shows what came back. For
    // an error it returns a plain string or the object's "message" field.
    static std::string message_of(const Outcome& o) {
        if (o.ok) return "<ok " + o.value.dump() + ">";
        return o.value.is_string() ? o.value.get<std::string>() : o.value.value("message", "");
    }
    // A single asset source pointing at the path under test. The test uses max_size 0 with a .mp4
    // name for the copying reader and 64 with a .jpg name for the resizing one.
    Json export_args(const fs::path& source, const std::string& file_name, uint32_t max_size) {
        return Json{{"args",
                     {{"outputPath", (tmp.path() / "out.zip").string()}, {"mode", "webserver"},
                      {"tourJson", "{}"}, {"skinCss", ""}, {"htmlTemplate", "<html>{{SKIN_CSS}}{{RUNTIME_TAG}}{{TOUR_JSON}}</html>"},
                      {"runtimeJs", ""}, {"threeJs", ""}, {"assets", Json::array()},
                      {"assetSources", Json::array({{{"id", "a1"}, {"fileName", file_name}, {"sourcePath", source.string()}}})},
                      {"maxImageSize", max_size}, {"jpegQuality", 80}, {"zipOutput", true}}}};
    }
};

TEST_F(NotRegularPaths, AreRefusedAtOnceByEveryReader) {
    // All three paths sit in the cache assets folder, so the reader limited to the cache folder
    // still gets as far as its regular-file check.
    const fs::path fifo = cache / "assets/a_1_pipe.jpg", socket = cache / "assets/a_2_sock.jpg",
                   link = cache / "assets/a_3_link.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    make_socket_file(socket);
    // The link leads to the FIFO, so a reader that follows it must refuse the FIFO rather than
    // open it and block.
    fs::create_symlink(fifo, link);
    const fs::path project = tmp.path() / "saved.tl360";

    struct Reader {
        const char* name;
        std::function<Outcome(const fs::path&)> call;
        bool inside_cache_only;  // refuses paths outside the cache folder by its own rule first
    };
    const Reader readers[] = {
        {"load_project", [&](const fs::path& p) { return h.call("load_project", Json{{"path", p.string()}}); }, false},
        {"save_project (asset source)",
         [&](const fs::path& p) {
             return h.call("save_project",
                           Json{{"args",
                                 {{"path", project.string()}, {"projectJson", "{}"},
                                  {"assetSources", Json::array({{{"id", "a1"}, {"fileName", "x.jpg"}, {"sourcePath", p.string()}}})}}}});
         },
         false},
        {"export_tour (copied file)", [&](const fs::path& p) { return h.call("export_tour", export_args(p, "clip.mp4", 0)); }, false},
        {"export_tour (image to resize)", [&](const fs::path& p) { return h.call("export_tour", export_args(p, "pano.jpg", 64)); }, false},
        {"bake_mosaics_to_file",
         [&](const fs::path& p) {
             return h.call("bake_mosaics_to_file",
                           Json{{"args",
                                 {{"srcPath", p.string()}, {"regionsJson", "[]"}, {"mime", "image/jpeg"},
                                  {"dstPath", (cache / "assets/baked.jpg").string()}}}});
         },
         true},
        {"fs read_file", [&](const fs::path& p) { return fs_command("read_file", Json{{"path", p.string()}}); }, false},
    };
    for (const Reader& r : readers) {
        for (const fs::path& p : {fifo, socket, fs::path("/dev/zero"), link}) {
            // /dev/zero lies outside the cache folder, so that reader would refuse it by its
            // folder rule, and the message checked below would not appear.
            if (r.inside_cache_only && p == "/dev/zero") continue;
            SCOPED_TRACE(std::string(r.name) + " on " + p.string());
            // The lambda scopes the Watchdog: it is joined before the outcome is checked. Ten
            // seconds is the hard stop; the expectation is under one second.
            Outcome o = [&] {
                Watchdog guard(std::chrono::seconds(10));
                const auto start = Clock::now();
                Outcome out = r.call(p);
                EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
                return out;
            }();
            EXPECT_FALSE(o.ok);
            // Named for what it is (a link by the file it leads to, where the reader resolves it).
            EXPECT_NE(message_of(o).find(" is not a regular file"), std::string::npos) << message_of(o);
        }
    }
    // No reader may leave output behind: no saved project, no export archive and no baked image.
    EXPECT_FALSE(fs::exists(project));
    EXPECT_FALSE(fs::exists(tmp.path() / "out.zip"));
    EXPECT_FALSE(fs::exists(cache / "assets/baked.jpg"));
}

}  // namespace
}  // namespace trelluna
