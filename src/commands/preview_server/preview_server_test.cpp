/*
 * Tests for the tour preview server. They cover the MIME table and the mapping of request targets
 * to files under a root, which are checked directly. The rest drives a running server over real
 * loopback sockets with an HTTP client or raw sockets. TempTree makes a private temp base holding
 * a cache folder, and tour() fills preview folders inside it. The server is one process-wide
 * instance reached only through start_preview_server and stop_preview_server, so the tests end by
 * stopping it before their fixture deletes the folders it serves.
 */
#include "commands/preview_server/preview_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

namespace trelluna {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// Reads the whole file as raw bytes; used to confirm that a file reached through a symlink was
// left unchanged.
std::string test_read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Temp tree for one test: base is a fresh folder from mkdtemp, and cache sits inside it. Files
// written to base but not cache lie outside both the served root and the cache.
struct TempTree {
    fs::path base;
    fs::path cache;
    TempTree() {
        // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array
        // rather than a string literal.
        char tmpl[] = "/tmp/preview-test-XXXXXX";
        base = mkdtemp(tmpl);
        cache = base / "cache";
        fs::create_directories(cache);
    }
    // Removes everything, including preview folders the server did not delete and symlink
    // fixtures, when the test ends.
    ~TempTree() { fs::remove_all(base); }
    // Builds a tour folder under cache with names that exercise the resolver and MIME table: a
    // space, an upper-case extension and a file with no extension. It also drops secret.txt in
    // base so escapes out of the root have a real target.
    fs::path tour(const std::string& name, const std::string& index_body) {
        fs::path dir = cache / name;
        write(dir / "index.html", index_body);
        write(dir / "tour.json", "{\"scenes\":[]}");
        write(dir / "images/a b.jpg", "JPEGDATA");
        write(dir / "images/x.png", "PNG");
        write(dir / "images/photo.JPG", "JPG");
        write(dir / "data.csv", "a,b");
        write(dir / "README", "plain");
        write(base / "secret.txt", "secret");
        return dir;
    }
};

// Extension matching ignores case (MJS, JPG), and unknown or missing extensions fall back to
// application/octet-stream. A dot in a folder name (dir.d) does not count as an extension.
TEST(PreviewMime, ByExtension) {
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {{"index.html", "text/html; charset=utf-8"},
                 {"a/b/app.MJS", "application/javascript; charset=utf-8"},
                 {"tour.json", "application/json; charset=utf-8"},
                 {"x.csv", "text/csv"},
                 {"PHOTO.JPG", "image/jpeg"},
                 {"clip.mov", "application/octet-stream"},
                 {"README", "application/octet-stream"},
                 {"dir.d/README", "application/octet-stream"},
                 {"deck.pptx",
                  "application/vnd.openxmlformats-officedocument.presentationml.presentation"}};
    for (const auto& c : cases) EXPECT_EQ(preview_mime_type(c.path), c.type) << c.path;
}

// Each case gives a target and the expected status. For 200 it also gives the file relative to
// root, which is compared after canonicalising.
TEST(PreviewTarget, PathRules) {
    TempTree t;
    fs::path root = t.tour("preview-tmp-1", "<html>one</html>");
    // Three symlinks: a folder link out to base, a file link out to secret.txt, and a file link
    // that stays inside root. Only the last is expected to resolve.
    fs::create_directory_symlink(t.base, root / "escape");
    fs::create_symlink(t.base / "secret.txt", root / "leak.txt");
    fs::create_symlink(root / "tour.json", root / "alias.json");
    struct Case {
        const char* target;
        int status;
        const char* file;  // relative to root, for 200
    } cases[] = {
        {"/", 200, "index.html"},
        {"/?x=1", 200, "index.html"},
        {"//tour.json", 200, "tour.json"},
        {"/images/a%20b.jpg", 200, "images/a b.jpg"},
        {"/images/./x.png", 200, "images/x.png"},
        {"/images//x.png", 200, "images/x.png"},
        {"/images\\x.png", 200, "images/x.png"},
        {"/alias.json", 200, "tour.json"},
        {"/missing.txt", 404, nullptr},
        {"/./tour.json", 403, nullptr},
        {"/../secret.txt", 403, nullptr},
        {"/images/..%2F..%2Fx", 403, nullptr},
        {"/%2e%2e/x", 403, nullptr},
        {"/C:/Windows", 403, nullptr},
        {"/%5Cx", 403, nullptr},
        {"/tour.json%00.png", 403, nullptr},
        {"/escape/secret.txt", 403, nullptr},
        {"/leak.txt", 403, nullptr},
    };
    // The expectations show the rules. A query string is dropped. Percent escapes are decoded, and
    // repeated or literal backslash separators are folded. Encoded separators, encoded dots, a
    // leading dot segment, a drive letter and an encoded NUL are refused with 403. Links that end
    // outside root are refused, while a link inside root resolves to its target.
    for (const auto& c : cases) {
        PreviewTarget r = resolve_preview_target(root, c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        if (c.status == 200) {
            // The resolver returns canonical paths, so alias.json must equal the canonical
            // tour.json rather than the link path.
            EXPECT_EQ(r.file, fs::canonical(root / c.file)) << c.target;
        }
    }
    fs::path gone = t.base / "gone";
    // A root that does not exist yields 404 for any target, not 403.
    EXPECT_EQ(resolve_preview_target(gone, "/x").status, 404);
}

// Short timeouts so that a server which stopped or hangs makes the request fail within seconds
// instead of stalling the test.
httplib::Client client(uint16_t port) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(5, 0);
    return c;
}

// One server lifetime: serving with headers, HEAD, ranges, method and Host checks, swapping
// folders on the same port, a failed start that leaves it running, then stop and restart.
TEST(PreviewServer, ServesSwapsAndStops) {
    TempTree t;
    fs::path one = t.tour("preview-tmp-100", "<html>one</html>");
    fs::path two = t.tour("preview-tmp-200", "<html>two</html>");

    // The served folder is also passed as temp_dir, so stopping must delete it.
    auto first = start_preview_server(t.cache, one.string(), one.string());
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_GT(first->port, 0);
    EXPECT_EQ(first->url, "http://127.0.0.1:" + std::to_string(first->port) + "/");

    auto c = client(first->port);
    auto r = c.Get("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "<html>one</html>");
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");

    auto head = c.Head("/tour.json");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Type"), "application/json; charset=utf-8");
    // HEAD carries the GET headers but no body.
    EXPECT_TRUE(head->body.empty());

    auto folder = c.Get("/images/");
    ASSERT_TRUE(folder);
    // A folder target is 404; only the root target maps to index.html.
    EXPECT_EQ(folder->status, 404);

    // Single ranges on the 8-byte file: one Content-Range, and a length that matches the body.
    struct RangeCase {
        const char* range;
        int status;
        const char* body;
        const char* content_range;
    };
    for (const RangeCase& rc : {RangeCase{"bytes=2-5", 206, "EGDA", "bytes 2-5/8"},
                                RangeCase{"bytes=-3", 206, "ATA", "bytes 5-7/8"},
                                RangeCase{"bytes=2-100", 206, "EGDATA", "bytes 2-7/8"},
                                RangeCase{"bytes=-100", 206, "JPEGDATA", "bytes 0-7/8"},
                                RangeCase{"bytes=50-", 416, "", "bytes */8"}}) {
        SCOPED_TRACE(rc.range);
        auto r = c.Get("/images/a%20b.jpg", {{"Range", rc.range}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, rc.status);
        EXPECT_EQ(r->body, rc.body);
        // Exactly one Content-Range header is expected, the 416 answer included.
        EXPECT_EQ(r->get_header_value_count("Content-Range"), 1u);
        EXPECT_EQ(r->get_header_value("Content-Range"), rc.content_range);
        if (rc.status == 206) {
            EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(r->body.size()));
        }
    }

    // A request with a body and an unsupported method is 405 with an empty body.
    auto post = c.Post("/tour.json", "x", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    EXPECT_TRUE(post->body.empty());

    // A page elsewhere that rebinds a name to 127.0.0.1 sends its own Host.
    auto rebound = c.Get("/tour.json", {{"Host", "evil.example:" + std::to_string(first->port)}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);

    // A start while running swaps the folder but keeps the port, so clients of the first URL now
    // see the second tour.
    auto second = start_preview_server(t.cache, two.string(), two.string());
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_EQ(second->port, first->port);
    auto swapped = client(first->port).Get("/");
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->body, "<html>two</html>");

    // A file rather than a folder is refused with this message, and the running server keeps
    // serving the previous folder.
    auto bad = start_preview_server(t.cache, (two / "tour.json").string(), std::nullopt);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(),
              "serve_dir does not exist or is not a directory: " + (two / "tour.json").string());
    EXPECT_TRUE(client(first->port).Get("/tour.json"));  // still running

    // Stop deletes every temp_dir given during the run, here both one and two, and closes the port
    // so a new request fails.
    stop_preview_server();
    EXPECT_FALSE(fs::exists(one));
    EXPECT_FALSE(fs::exists(two));
    EXPECT_FALSE(client(first->port).Get("/"));
    stop_preview_server();  // a second stop is harmless

    fs::path three = t.tour("preview-tmp-300", "<html>three</html>");
    // A start after a stop gets a new server; the port is read from the new result and not assumed
    // to match.
    auto again = start_preview_server(t.cache, three.string(), std::nullopt);
    ASSERT_TRUE(again);
    auto r3 = client(again->port).Get("/");
    ASSERT_TRUE(r3);
    EXPECT_EQ(r3->body, "<html>three</html>");
    stop_preview_server();
    EXPECT_TRUE(fs::exists(three));  // started without tempDir: nothing deleted
}

// Start sweeps leftover preview folders in the cache. Only a folder with a preview-tmp-<digits>
// name that has been aged is removed. A fresh one, the one being started, one with another name,
// and a symlink with our name are all left.
TEST(PreviewServer, StartRemovesPreviewFoldersNoServerHolds) {
    TempTree t;
    // Sets the modification time three hours back so the folder counts as old to the sweep.
    auto age = [](const fs::path& p) {
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(3));
    };
    fs::path stale = t.tour("preview-tmp-11", "<html/>");
    fs::path recent = t.tour("preview-tmp-12", "<html/>");  // may be filled for a start to come
    fs::path served = t.tour("preview-tmp-13", "<html>13</html>");
    fs::path other = t.tour("preview-tmp-14x", "<html/>");  // not a name of ours
    fs::path elsewhere = t.base / "elsewhere";
    write(elsewhere / "keep.txt", "keep");
    fs::create_directory_symlink(elsewhere, t.cache / "preview-tmp-15");
    // recent is deliberately not aged, and elsewhere is aged through its own path so the symlink's
    // target looks old as well.
    for (const fs::path& p : {stale, served, other, elsewhere}) age(p);

    auto first = start_preview_server(t.cache, served.string(), served.string());
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_FALSE(fs::exists(stale));
    for (const fs::path& p : {recent, served, other}) EXPECT_TRUE(fs::exists(p / "index.html")) << p;
    // The symlink itself survives, and the file behind it is untouched, so the sweep does not
    // follow links out of the cache.
    EXPECT_TRUE(fs::is_symlink(t.cache / "preview-tmp-15"));
    EXPECT_EQ(test_read(elsewhere / "keep.txt"), "keep");

    // The folder being served is held: a later start leaves it, however old.
    age(served);
    fs::path next = t.tour("preview-tmp-16", "<html>16</html>");
    ASSERT_TRUE(start_preview_server(t.cache, next.string(), next.string()));
    // served is held because it is the temp_dir of the running server, even though it is now aged
    // and another start runs the sweep.
    EXPECT_TRUE(fs::exists(served / "index.html"));
    stop_preview_server();
    EXPECT_FALSE(fs::exists(served));
    EXPECT_FALSE(fs::exists(next));
}

// Both folders must be inside the cache. temp_dir must also name a preview-tmp-<digits> folder; a
// wrong name, a missing folder, the cache itself or a path that resolves to it through .. are all
// refused.
TEST(PreviewServer, RefusesFoldersOutsideTheCache) {
    TempTree t;
    fs::path inside = t.tour("preview-tmp-5", "<html/>");
    fs::path outside = t.base / "elsewhere";
    fs::create_directories(outside);
    EXPECT_FALSE(start_preview_server(t.cache, outside.string(), std::nullopt));
    for (std::string temp : {outside.string(), (t.cache / "assets").string(),
                             (t.cache / "preview-tmp-5x").string(), t.cache.string(),
                             (t.cache / "preview-tmp-5" / "..").string()})
        EXPECT_FALSE(start_preview_server(t.cache, inside.string(), temp)) << temp;
    stop_preview_server();
    // A refused start must not delete the folder it refused.
    EXPECT_TRUE(fs::exists(outside));
}

TEST(PreviewServer, StopRightAfterStartReturns) {
    TempTree t;
    fs::path dir = t.tour("preview-tmp-3", "<html/>");
    // A stop that catches the serving thread before it listens must still end it; a hang here
    // would also hang the program's exit.
    std::promise<void> finished;
    // Up to 500 rapid start/stop pairs on a worker thread, so some stops land before the serving
    // thread is listening.
    std::thread loop([&] {
        for (int i = 0; i < 500; ++i) {
            if (!start_preview_server(t.cache, dir.string(), std::nullopt)) break;
            stop_preview_server();
        }
        finished.set_value();
    });
    if (finished.get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "a stop did not return";
        // A hung worker cannot be joined, and destroying a joinable std::thread calls
        // std::terminate, so the process exits at once with a failure code.
        std::_Exit(1);
    }
    loop.join();
}

// One connection sends a head with no terminating blank line. Another client must still be served,
// and stop must not wait on the stalled one for long.
TEST(PreviewServer, StalledClientDoesNotBlockOthersOrStop) {
    TempTree t;
    fs::path dir = t.tour("preview-tmp-9", "<html>ok</html>");
    auto info = start_preview_server(t.cache, dir.string(), std::nullopt);
    ASSERT_TRUE(info);
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(info->port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const char partial[] = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1";
    ASSERT_GT(::send(s, partial, sizeof partial - 1, 0), 0);

    auto r = client(info->port).Get("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "<html>ok</html>");

    auto t0 = std::chrono::steady_clock::now();
    stop_preview_server();
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::seconds(6));
    ::close(s);
}

// Returns a connected socket, or -1 when connect fails; a failed socket call is returned as is,
// also negative.
int connect_to(uint16_t port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Whether the server closed the connection within `limit` (reads what it sent until then).
// Reads `s` until the server closes it or `limit` passes; true when it closed. What arrived is
// appended to `got` when given.
bool read_until_closed(int s, std::chrono::milliseconds limit, std::string* got = nullptr) {
    // Waits in 50 ms poll slices so the deadline is checked even when nothing arrives.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 50) != 1) continue;
        char buf[4096];
        ssize_t n = ::recv(s, buf, sizeof buf, 0);
        // Zero means an orderly close and a negative value an error such as a reset; both count as
        // the server having closed.
        if (n <= 0) return true;
        if (got) got->append(buf, size_t(n));
    }
    return false;
}

// Same check with what arrived discarded.
bool closed_by_server_within(int s, std::chrono::milliseconds limit) { return read_until_closed(s, limit); }

// Loads the server with 128 silent connections, 64 that send their head one byte per second, and
// 16 answered keep-alive connections. New requests must still take under 1 s each, and stop must
// finish under 1 s while all of them are open.
TEST(PreviewServer, IdleAndTricklingClientsStarveNeitherRequestsNorStop) {
    TempTree t;
    fs::path dir = t.tour("preview-tmp-21", "<html>ok</html>");
    auto info = start_preview_server(t.cache, dir.string(), std::nullopt);
    ASSERT_TRUE(info);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(info->port) + "\r\n";

    std::vector<int> idle, trickling, kept_alive;
    for (int i = 0; i < 128; ++i) idle.push_back(connect_to(info->port));
    for (int i = 0; i < 64; ++i) trickling.push_back(connect_to(info->port));
    // Connections that were answered and stay open between requests.
    const std::string keep_request = "GET /tour.json HTTP/1.1\r\n" + host + "\r\n";
    for (int i = 0; i < 16; ++i) {
        int s = connect_to(info->port);
        // MSG_NOSIGNAL makes a send on a closed socket return an error instead of raising SIGPIPE
        // and killing the test.
        ASSERT_EQ(::send(s, keep_request.data(), keep_request.size(), MSG_NOSIGNAL), ssize_t(keep_request.size()));
        char buf[1024];
        // Reading part of the answer confirms the request was served; the socket is then kept open
        // and idle.
        ASSERT_GT(::recv(s, buf, sizeof buf, 0), 0);
        kept_alive.push_back(s);
    }
    for (int s : idle) ASSERT_GE(s, 0);
    std::atomic<bool> trickle{true};
    std::thread sender([&] {
        const std::string head = "GET /index.html HTTP/1.1\r\n" + host + "X-Slow: 1\r\n\r\n";
        for (size_t k = 0; k < head.size() && trickle.load(); ++k) {
            for (int s : trickling) (void)::send(s, &head[k], 1, MSG_NOSIGNAL);
            // About one second between bytes, waited in 50 ms steps so the thread notices trickle
            // turning false and stops promptly.
            for (int w = 0; w < 20 && trickle.load(); ++w) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // Gives the server time to accept the new connections before the timed requests.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    std::chrono::nanoseconds slowest{0};
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        auto r = client(info->port).Get("/tour.json");
        const auto took = std::chrono::steady_clock::now() - t0;
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body, "{\"scenes\":[]}");
        slowest = std::max(slowest, took);
    }
    std::printf("slowest of 5 requests beside 128 idle, 64 trickling and 16 kept-alive clients: %.1f ms\n",
                std::chrono::duration<double, std::milli>(slowest).count());
    EXPECT_LT(slowest, std::chrono::seconds(1));

    const auto t0 = std::chrono::steady_clock::now();
    stop_preview_server();
    const auto stop_took = std::chrono::steady_clock::now() - t0;
    std::printf("stop with them still connected: %.1f ms\n", std::chrono::duration<double, std::milli>(stop_took).count());
    EXPECT_LT(stop_took, std::chrono::seconds(1));
    // The trickling thread is stopped only after the stop is timed, so its connections are still
    // live while the server stops.
    trickle.store(false);
    sender.join();
    for (const auto* set : {&idle, &trickling, &kept_alive})
        for (int s : *set) ::close(s);
}

// What the server sends for `request` on a connection of its own, up to its close (or 5 s).
std::string raw_exchange(uint16_t port, const std::string& request) {
    int s = connect_to(port);
    if (s < 0) return "";
    (void)::send(s, request.data(), request.size(), MSG_NOSIGNAL);
    std::string got;
    read_until_closed(s, std::chrono::seconds(5), &got);
    ::close(s);
    return got;
}

// Any method but exact upper-case GET and HEAD is 405 with Allow: GET, HEAD and a zero length.
// This holds with a body, with OPTIONS *, and for lowercase get, which counts as a different
// method.
TEST(PreviewServer, EveryMethodButGetAndHeadIs405WithAllow) {
    TempTree t;
    fs::path dir = t.tour("preview-tmp-23", "<html>ok</html>");
    auto info = start_preview_server(t.cache, dir.string(), std::nullopt);
    ASSERT_TRUE(info);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(info->port) + "\r\n";
    for (const std::string& head :
         {"POST /tour.json HTTP/1.1\r\n" + host + "\r\n",
          "POST /tour.json HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\nab",
          "PUT /tour.json HTTP/1.1\r\n" + host + "\r\n",
          "DELETE /tour.json HTTP/1.1\r\n" + host + "\r\n",
          "OPTIONS * HTTP/1.1\r\n" + host + "\r\n", "TRACE / HTTP/1.1\r\n" + host + "\r\n",
          "PROPFIND / HTTP/1.1\r\n" + host + "\r\n", "BREW /pot HTTP/1.1\r\n" + host + "\r\n",
          "get / HTTP/1.1\r\n" + host + "\r\n"}) {
        SCOPED_TRACE(head.substr(0, head.find('\r')));
        const std::string answer = raw_exchange(info->port, head);
        EXPECT_EQ(answer.substr(0, 13), "HTTP/1.1 405 ");
        EXPECT_NE(answer.find("\r\nAllow: GET, HEAD\r\n"), std::string::npos) << answer;
        EXPECT_NE(answer.find("\r\nContent-Length: 0\r\n"), std::string::npos) << answer;
    }
    // GET and HEAD are answered as ever; a request line that is not one stays a bad request.
    EXPECT_EQ(raw_exchange(info->port, "HEAD / HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n")
                  .substr(0, 13),
              "HTTP/1.1 200 ");
    // A line with no method, target and version is a 400, not a 405.
    EXPECT_EQ(raw_exchange(info->port, "GARBAGE\r\n" + host + "\r\n").substr(0, 13),
              "HTTP/1.1 400 ");
    auto r = client(info->port).Get("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "<html>ok</html>");
    stop_preview_server();
}

// A connection that has not sent a complete head within a few seconds is closed, whether it sent
// nothing or only part of one.
TEST(PreviewServer, ConnectionsWithoutAWholeHeadInTimeAreClosed) {
    TempTree t;
    fs::path dir = t.tour("preview-tmp-22", "<html>ok</html>");
    auto info = start_preview_server(t.cache, dir.string(), std::nullopt);
    ASSERT_TRUE(info);
    int silent = connect_to(info->port), partial = connect_to(info->port);
    const char part[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1";
    ASSERT_GT(::send(partial, part, sizeof part - 1, MSG_NOSIGNAL), 0);
    // Not at once: a client gets a few seconds for its head.
    EXPECT_FALSE(closed_by_server_within(silent, std::chrono::milliseconds(1000)));
    // The first wait showed no close within 1 s; this one allows up to 8 s more for the head
    // timeout to fire.
    EXPECT_TRUE(closed_by_server_within(silent, std::chrono::milliseconds(8000)));
    // partial connected at the same moment as silent, so its deadline has passed by now and it
    // should already be closed or close shortly.
    EXPECT_TRUE(closed_by_server_within(partial, std::chrono::milliseconds(1000)));
    auto r = client(info->port).Get("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "<html>ok</html>");
    stop_preview_server();
    ::close(silent);
    ::close(partial);
}

}  // namespace
}  // namespace trelluna
