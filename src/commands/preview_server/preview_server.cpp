#include "commands/preview_server/preview_server.hpp"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "commands/app_settings/cache_dir.hpp"
#include "commands/preview_server/connection_loop.hpp"
#include "common/regular_file.hpp"
#include "platform/asset_table.hpp"

namespace trelluna {

namespace fs = std::filesystem;

std::string preview_mime_type(std::string_view path) {
    std::string_view name = path;
    if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name = name.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext;
    for (char c : name.substr(dot + 1)) ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, const char*> kTypes[] = {
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "application/javascript; charset=utf-8"},
        {"mjs", "application/javascript; charset=utf-8"},
        {"cjs", "application/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"csv", "text/csv"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"pdf", "application/pdf"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
        {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},
        {"ogg", "audio/ogg"},
        {"m4a", "audio/mp4"},
        {"zip", "application/zip"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"wasm", "application/wasm"},
    };
    for (const auto& [e, type] : kTypes)
        if (ext == e) return type;
    return "application/octet-stream";
}

namespace {

// Component-wise containment of two canonical paths.
bool is_within(const fs::path& file, const fs::path& root) {
    auto f = file.begin(), r = root.begin();
    for (; r != root.end(); ++r, ++f) {
        if (r->empty()) continue;  // trailing separator of the root
        if (f == file.end() || *f != *r) return false;
    }
    return true;
}

}  // namespace

PreviewTarget resolve_preview_target(const fs::path& root, std::string_view target) {
    target = target.substr(0, target.find('?'));
    std::string decoded = percent_decode_lossy(target);
    if (decoded.find('\0') != std::string::npos) return {403, {}};
    size_t start = decoded.find_first_not_of('/');
    std::string rel = start == std::string::npos ? std::string() : decoded.substr(start);
    if (rel.empty()) rel = "index.html";
    if (rel.front() == '\\') return {403, {}};  // a root, or a network prefix
    if (rel.size() >= 2 && std::isalpha(static_cast<unsigned char>(rel[0])) && rel[1] == ':')
        return {403, {}};  // a drive prefix

    fs::path relative;
    size_t index = 0;
    size_t pos = 0;
    while (pos <= rel.size()) {
        size_t end = rel.find_first_of("/\\", pos);
        if (end == std::string::npos) end = rel.size();
        std::string comp = rel.substr(pos, end - pos);
        pos = end + 1;
        if (comp.empty()) continue;
        if (comp == "..") return {403, {}};
        if (comp == ".") {
            if (index == 0) return {403, {}};
            continue;
        }
        relative /= comp;
        ++index;
        if (end == rel.size()) break;
    }

    std::error_code ec;
    fs::path file = fs::canonical(root / relative, ec);
    if (ec) return {404, {}};
    fs::path base = fs::canonical(root, ec);
    if (ec) return {500, {}};
    if (!is_within(file, base)) return {403, {}};
    return {200, file};
}

namespace {

struct RunningServer {
    std::vector<std::string> temp_dirs;
    // Each temporary folder held open with an exclusive lock while it is served, so that a later
    // start (of this editor or another) knows it is in use.
    std::vector<Fd> temp_holds;
    std::shared_ptr<std::shared_mutex> root_mu = std::make_shared<std::shared_mutex>();
    std::shared_ptr<fs::path> root;
    std::shared_ptr<httplib::Server> server;  // the request rules; connections are the loop's
    std::unique_ptr<ConnectionLoop> loop;
    uint16_t port = 0;
};

std::mutex g_state_mu;
std::unique_ptr<RunningServer> g_running;

bool host_allowed(const httplib::Request& req, uint16_t port) {
    std::string host = req.get_header_value("Host");
    std::string p = ":" + std::to_string(port);
    return host == "127.0.0.1" + p || host == "localhost" + p;
}

// One "bytes=a-b", "bytes=a-" or "bytes=-n" range within a file of `size` bytes.
std::optional<std::pair<uint64_t, uint64_t>> single_range(const std::string& header, uint64_t size) {
    constexpr std::string_view prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0 || header.find(',') != std::string::npos)
        return std::nullopt;
    std::string spec = header.substr(prefix.size());
    auto dash = spec.find('-');
    if (dash == std::string::npos) return std::nullopt;
    auto number = [](const std::string& t, uint64_t& out) {
        if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 18)
            return false;
        out = std::stoull(t);
        return true;
    };
    std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    uint64_t first = 0, last = 0;
    if (a.empty()) {
        uint64_t n;
        if (!number(b, n) || n == 0 || size == 0) return std::nullopt;
        first = n >= size ? 0 : size - n;
        last = size - 1;
    } else {
        if (!number(a, first) || first >= size) return std::nullopt;
        last = size - 1;
        if (!b.empty()) {
            if (!number(b, last) || last < first) return std::nullopt;
            last = std::min(last, size - 1);
        }
    }
    return std::make_pair(first, last);
}

void send_file(const fs::path& file, const httplib::Request& req, httplib::Response& res) {
    auto opened = open_regular_file(file);
    if (!opened) {
        res.status = 404;
        return;
    }
    const struct stat st = opened->st;
    auto fd_holder = std::shared_ptr<int>(new int(opened->fd.release()), [](int* p) {
        ::close(*p);
        delete p;
    });
    uint64_t size = static_cast<uint64_t>(st.st_size);
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_header("Accept-Ranges", "bytes");
    if (req.has_header("Range")) {
        auto range = single_range(req.get_header_value("Range"), size);
        if (!range) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        // The server slices the provider by the request's ranges and writes Content-Range and
        // Content-Length from them; hand it the range clamped to the file. The request object
        // behind the const reference is the server's own, owned per request.
        const_cast<httplib::Request&>(req).ranges = {{static_cast<ssize_t>(range->first),
                                                       static_cast<ssize_t>(range->second)}};
        res.status = 206;
    }
    // Streamed from disk in slices, never read whole.
    res.set_content_provider(
        static_cast<size_t>(size), preview_mime_type(file.string()),
        [fd_holder](size_t offset, size_t want, httplib::DataSink& sink) {
            char buf[64 * 1024];
            ssize_t n = ::pread(*fd_holder, buf, std::min(want, sizeof buf),
                                static_cast<off_t>(offset));
            if (n <= 0) return false;
            return sink.write(buf, static_cast<size_t>(n));
        });
}

// Whether the request that `head` opens has a well-formed request line whose method is neither GET
// nor HEAD. Such requests are refused before the HTTP server sees them: it answers 400 to a
// method it does not know and to a POST or PUT without a length, where 405 is the answer.
bool refuses_method(std::string_view head) {
    const size_t eol = head.find('\n');
    std::string_view line = head.substr(0, eol);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t sp = line.find(' '), sp2 = line.rfind(' ');
    if (sp == 0 || sp == std::string_view::npos || sp2 == sp || line.substr(sp2 + 1, 5) != "HTTP/")
        return false;
    const std::string_view method = line.substr(0, sp);
    constexpr std::string_view token_chars = "!#$%&'*+-.^_`|~";
    for (char c : method)
        if (!std::isalnum(static_cast<unsigned char>(c)) &&
            token_chars.find(c) == std::string_view::npos)
            return false;
    return method != "GET" && method != "HEAD";
}

// 405 with the methods that are answered. The connection closes after it: the request's body, if
// it has one, is never read.
void refuse_method(httplib::Stream& stream) {
    constexpr std::string_view answer =
        "HTTP/1.1 405 Method Not Allowed\r\n"
        "Allow: GET, HEAD\r\n"
        "Content-Length: 0\r\n"
        "Connection: close\r\n\r\n";
    for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = stream.write(answer.data() + sent, answer.size() - sent);
        if (n <= 0) return;
        sent += size_t(n);
    }
}

// The HTTP server's handling of one request, given the connection the front stage made.
class RequestRules final : public httplib::Server {
public:
    // The server streams a body only while it believes it has a listening socket; the
    // connections come from the front stage, so it gets a descriptor of its own to hold instead.
    RequestRules() { svr_sock_ = ::eventfd(0, EFD_CLOEXEC); }
    ~RequestRules() override {
        const socket_t held = svr_sock_.exchange(INVALID_SOCKET);
        if (held != INVALID_SOCKET) ::close(held);
    }
    bool answer(httplib::Stream& stream, bool closing, bool& closed) {
        return process_request(stream, closing, closed, nullptr);
    }
};

std::unique_ptr<RunningServer> bind_server(const fs::path& source, std::string& error) {
    auto running = std::make_unique<RunningServer>();
    running->root = std::make_shared<fs::path>(source);
    auto server = std::make_shared<RequestRules>();
    ConnectionLoopOptions options;
    // Announced to clients; the front stage closes a connection idle for its head timeout.
    server->set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(options.head_timeout).count());
    server->set_payload_max_length(options.max_body_bytes);
    auto root = running->root;
    auto root_mu = running->root_mu;
    auto port_holder = std::make_shared<uint16_t>(0);
    auto handler = [root, root_mu, port_holder](const httplib::Request& req,
                                                httplib::Response& res) {
        if (!host_allowed(req, *port_holder)) {
            res.status = 403;
            return;
        }
        fs::path served;
        {
            std::shared_lock lock(*root_mu);
            served = *root;
        }
        PreviewTarget t = resolve_preview_target(served, req.target);
        if (t.status != 200) {
            res.status = t.status;
            return;
        }
        send_file(t.file, req, res);
    };
    server->Get(".*", handler);
    running->loop = ConnectionLoop::start(
        [server](httplib::Stream& stream, std::string_view head, bool closing, bool& closed) {
            if (refuses_method(head)) {
                refuse_method(stream);
                closed = true;
                return false;
            }
            return server->answer(stream, closing, closed);
        },
        options, error);
    if (!running->loop) return nullptr;
    *port_holder = running->loop->port();
    running->port = running->loop->port();
    running->server = server;
    return running;
}

void shut_down(std::unique_ptr<RunningServer> running) {
    if (!running) return;
    running->loop->stop();
    for (const auto& dir : running->temp_dirs) {
        std::error_code ec;
        // remove_all removes a link itself, never what it points to.
        fs::remove_all(dir, ec);
    }
}

bool is_preview_temp_name(const std::string& name) {
    constexpr std::string_view prefix = "preview-tmp-";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The folder itself (never through a link), locked; an invalid Fd when it is no folder or held.
Fd hold_preview_temp(const fs::path& dir) {
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.ok() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) fd.reset();
    return fd;
}

// A folder no server holds yet may still be being filled for a preview about to start.
constexpr std::chrono::hours kUnheldPreviewTempGrace{1};

// Removes the preview temporary folders of the cache folder that no running server holds and
// nobody changed for a while (left by an editor that was killed), except the ones named in `keep`.
void remove_stale_preview_temps(const fs::path& cache, const std::vector<fs::path>& keep) {
    std::error_code ec;
    for (fs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path dir = it->path();
        if (!is_preview_temp_name(dir.filename().string()) ||
            std::find(keep.begin(), keep.end(), dir.filename()) != keep.end())
            continue;
        std::error_code e1;
        if (!it->is_directory(e1) || it->is_symlink(e1)) continue;
        Fd held = hold_preview_temp(dir);
        struct stat st {};
        if (!held.ok() || ::fstat(held.get(), &st) != 0) continue;
        if (std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime) <
            kUnheldPreviewTempGrace)
            continue;
        fs::remove_all(dir, e1);  // removes links inside, never what they point to
    }
}

}  // namespace

Result<PreviewServerInfo> start_preview_server(const fs::path& cache_dir,
                                               const std::string& source_dir,
                                               const std::optional<std::string>& temp_dir) {
    std::error_code ec;
    if (!fs::is_directory(source_dir, ec))
        return Error("serve_dir does not exist or is not a directory: " + source_dir);
    fs::path cache = fs::weakly_canonical(cache_dir, ec);
    fs::path source = fs::canonical(source_dir, ec);
    if (ec || !is_within(source, cache))
        return Error("preview folder must lie inside the cache folder: " + source_dir);
    if (temp_dir) {
        fs::path temp = fs::path(*temp_dir).lexically_normal();
        fs::path temp_parent = fs::weakly_canonical(temp.parent_path(), ec);
        if (ec || temp_parent != cache || !is_preview_temp_name(temp.filename().string()))
            return Error("preview temporary folder must be a preview-tmp folder of the cache folder: " +
                         *temp_dir);
    }

    std::lock_guard lock(g_state_mu);
    // Never the folders this start serves or is given.
    std::vector<fs::path> keep{*source.lexically_relative(cache).begin()};
    if (temp_dir) keep.push_back(fs::path(*temp_dir).lexically_normal().filename());
    remove_stale_preview_temps(cache, keep);
    if (g_running && !g_running->loop->alive()) {
        // The serving thread died: its address no longer answers, so bind afresh.
        auto dead = std::move(g_running);
        std::vector<std::string> kept = std::move(dead->temp_dirs);
        std::vector<Fd> holds = std::move(dead->temp_holds);
        dead->temp_dirs.clear();
        shut_down(std::move(dead));
        std::string error;
        g_running = bind_server(source, error);
        if (!g_running) return Error(error);
        g_running->temp_dirs = std::move(kept);
        g_running->temp_holds = std::move(holds);
    } else if (g_running) {
        std::unique_lock root_lock(*g_running->root_mu);
        *g_running->root = source;
    } else {
        std::string error;
        g_running = bind_server(source, error);
        if (!g_running) return Error(error);
    }
    if (temp_dir) {
        g_running->temp_dirs.push_back(*temp_dir);
        g_running->temp_holds.push_back(hold_preview_temp(cache / keep.back()));
    }
    uint16_t port = g_running->port;
    return PreviewServerInfo{"http://127.0.0.1:" + std::to_string(port) + "/", port};
}

void stop_preview_server() {
    std::lock_guard lock(g_state_mu);
    shut_down(std::move(g_running));
}

void register_preview_server_commands(CommandRegistry& registry) {
    registry.add("start_preview_server", CommandKind::Async,
                 [](const Json& args, CommandContext&) -> Outcome {
                     Json a;
                     if (auto rejected = require_arg(args, "args", "start_preview_server", a))
                         return *rejected;
                     if (!a.is_object() || !a.contains("sourceDir") || !a["sourceDir"].is_string())
                         return Outcome::plain_rejection(invalid_args_text(
                             "start_preview_server", "args", "missing field `sourceDir`"));
                     std::optional<std::string> temp;
                     if (a.contains("tempDir") && !a["tempDir"].is_null()) {
                         if (!a["tempDir"].is_string())
                             return Outcome::plain_rejection(invalid_args_text(
                                 "start_preview_server", "args",
                                 "invalid type for `tempDir`: expected a string"));
                         temp = a["tempDir"].get<std::string>();
                     }
                     auto cache = effective_cache_dir();
                     if (!cache) return Outcome(cache.error());
                     auto info = start_preview_server(*cache, a["sourceDir"].get<std::string>(), temp);
                     if (!info) return Outcome(info.error());
                     return Json{{"url", info->url}, {"port", info->port}};
                 });
    registry.add("stop_preview_server", CommandKind::Async, [](const Json&, CommandContext&) {
        stop_preview_server();
        return Outcome(Json(nullptr));
    });
}

}  // namespace trelluna
