/*
 * Serves local files to the web view under the asset scheme. serve_asset collects a WebKit request
 * into an AssetRequest. plan_asset_response then decides status, headers and byte slice without
 * touching WebKit, and finish turns that plan into a response. A plan with a file streams the
 * chosen slice through a SliceStream using pread; any other plan sends its body text from memory.
 * register_asset_scheme installs the handler and marks the scheme as secure and CORS-enabled.
 */
#include "platform/asset_protocol.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "common/regular_file.hpp"
#include "platform/asset_table.hpp"

namespace trelluna {

namespace fs = std::filesystem;

namespace {

// ASCII lower-casing. The unsigned char cast keeps tolower defined for bytes above 127.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// substr clamps, so a string shorter than the prefix simply fails the comparison.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Turns each "%XX" into one byte: "%2F" becomes '/'. A '%' without two hex digits after it, as in
// "a%2" or "%zz", rejects the whole string. Decoded bytes may include NUL, which the caller
// checks.
std::optional<std::string> percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(s[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
        i += 2;
    }
    return out;
}

// Extensions of content that can run script or pull in other documents. Matches are
// case-insensitive, so ".SVG" counts, and they get the sandbox policy in plan_asset_response.
bool needs_sandbox(const fs::path& file) {
    static const char* const kActive[] = {".html", ".htm", ".xhtml", ".svg", ".svgz", ".xml", ".xsl", ".xslt"};
    std::string ext = lower(file.extension().string());
    return std::any_of(std::begin(kActive), std::end(kActive), [&](const char* e) { return ext == e; });
}

// Both ends inclusive, so first 0 and last 9 cover ten bytes.
struct ByteRange {
    uint64_t first = 0, last = 0;
};

// One "bytes=" range against a file of `size` bytes. nullopt: ignore the header (serve the whole
// file); a range with first > last: not satisfiable.
std::optional<ByteRange> parse_range(std::string_view header, uint64_t size) {
    // Lower-cased and with blanks removed, so "Bytes = 0-9" parses like "bytes=0-9".
    std::string h = lower(std::string(header));
    h.erase(std::remove_if(h.begin(), h.end(), [](char c) { return c == ' ' || c == '\t'; }), h.end());
    if (!starts_with(h, "bytes=")) return std::nullopt;
    std::string spec = h.substr(6);
    if (spec.find(',') != std::string::npos) return std::nullopt;  // several ranges: whole file
    auto dash = spec.find('-');
    if (dash == std::string::npos) return std::nullopt;
    std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    auto digits = [](const std::string& t) {
        // Nineteen digits always fit in uint64_t, so stoull cannot overflow here.
        return !t.empty() && t.size() <= 19 && std::all_of(t.begin(), t.end(), ::isdigit);
    };
    // Suffix form "-n" asks for the last n bytes. On 100 bytes, "-30" gives 70–99 and "-500" gives
    // 0–99.
    if (a.empty()) {
        if (!digits(b)) return std::nullopt;
        uint64_t n = std::stoull(b);
        // "-0", or any suffix on an empty file, selects no bytes and is answered with 416.
        if (n == 0 || size == 0) return ByteRange{1, 0};
        return ByteRange{size > n ? size - n : 0, size - 1};
    }
    if (!digits(a) || (!b.empty() && !digits(b))) return std::nullopt;
    uint64_t first = std::stoull(a);
    // Open-ended "a-" runs to the end of the file: "10-" on 100 bytes gives 10–99.
    uint64_t last = b.empty() ? (size ? size - 1 : 0) : std::stoull(b);
    if (!b.empty() && last < first) return std::nullopt;  // syntactically invalid: ignored
    // A start at or past the end is unsatisfiable: "100-" on 100 bytes.
    if (first >= size) return ByteRange{1, 0};
    // A last byte beyond the end is clamped: "90-200" on 100 bytes gives 90–99.
    return ByteRange{first, std::min(last, size - 1)};
}

// A plan with no file, so serve_asset sends the text body. nosniff stops the browser from guessing
// another type.
AssetPlan refuse(int status, std::string text) {
    AssetPlan p;
    p.status = status;
    p.body = std::move(text);
    p.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"X-Content-Type-Options", "nosniff"}};
    return p;
}

}  // namespace

// Case-insensitive search that returns the first match, or null when the header is absent.
const std::string* AssetPlan::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (lower(k) == lower(std::string(name))) return &v;
    return nullptr;
}

std::optional<std::string> asset_uri_to_path(std::string_view uri) {
    constexpr std::string_view prefix = "asset://localhost/";
    if (!starts_with(uri, prefix)) return std::nullopt;
    uri.remove_prefix(prefix.size());
    uri = uri.substr(0, uri.find_first_of("?#"));
    auto decoded = percent_decode(uri);
    // An embedded NUL would cut the path short once it is passed as a C string.
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    if (decoded->empty() || (*decoded)[0] != '/') decoded->insert(decoded->begin(), '/');
    return decoded;
}

// Looked up by lower-cased extension. Unknown or missing extensions get application/octet-stream.
std::string asset_content_type(const fs::path& file) {
    static const std::map<std::string, std::string> kTypes = {
        {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},     {".png", "image/png"},
        {".webp", "image/webp"},     {".gif", "image/gif"},       {".avif", "image/avif"},
        {".bmp", "image/bmp"},       {".svg", "image/svg+xml"},   {".svgz", "image/svg+xml"},
        {".ico", "image/x-icon"},    {".tif", "image/tiff"},      {".tiff", "image/tiff"},
        {".mp4", "video/mp4"},       {".m4v", "video/mp4"},       {".webm", "video/webm"},
        {".mov", "video/quicktime"}, {".ogv", "video/ogg"},       {".mkv", "video/x-matroska"},
        {".mp3", "audio/mpeg"},      {".m4a", "audio/mp4"},       {".aac", "audio/aac"},
        {".wav", "audio/wav"},       {".ogg", "audio/ogg"},       {".oga", "audio/ogg"},
        {".opus", "audio/ogg"},      {".flac", "audio/flac"},     {".pdf", "application/pdf"},
        {".json", "application/json"}, {".txt", "text/plain; charset=utf-8"},
        {".csv", "text/csv; charset=utf-8"}, {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"}, {".xhtml", "application/xhtml+xml"},
        {".xml", "application/xml"}, {".xsl", "application/xml"}, {".xslt", "application/xml"},
        {".css", "text/css; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".glb", "model/gltf-binary"},
        {".gltf", "model/gltf+json"}, {".woff", "font/woff"}, {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},        {".otf", "font/otf"},        {".wasm", "application/wasm"},
    };
    auto it = kTypes.find(lower(file.extension().string()));
    return it == kTypes.end() ? "application/octet-stream" : it->second;
}

AssetPlan plan_asset_response(const AssetRequest& req) {
    const std::string app_origin(kAppOrigin);
    // Only the editor's own pages may load local files, and only for themselves.
    if (!starts_with(req.page_uri, app_origin + "/")) return refuse(403, "asset requests are served to the application's pages only");
    if (req.origin && *req.origin != app_origin) return refuse(403, "asset request from a foreign origin refused");
    // A missing or empty Referer is accepted; only a present one naming another page is refused.
    if (req.referer && !req.referer->empty() && !starts_with(*req.referer, app_origin + "/"))
        return refuse(403, "asset request from a foreign page refused");

    std::string method = req.method.empty() ? "GET" : req.method;
    // A CORS preflight is answered from the origin alone, before any path is looked at.
    if (method == "OPTIONS") {
        AssetPlan p;
        p.status = 204;
        p.headers = {{"Access-Control-Allow-Origin", app_origin},
                     {"Access-Control-Allow-Methods", "GET, HEAD"},
                     {"Access-Control-Allow-Headers", "Range"},
                     {"Vary", "Origin"}};
        return p;
    }
    if (method != "GET" && method != "HEAD") return refuse(405, "method not allowed");

    auto path = asset_uri_to_path(req.uri);
    if (!path) return refuse(400, "not an asset address");
    // lexically_normal resolves "." and ".." by text only. stat then follows symbolic links, so a
    // link to a regular file passes.
    fs::path file = fs::path(*path).lexically_normal();
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return refuse(404, "file not found");
    // Folders, FIFOs, sockets and devices are refused here, before any open.
    if (!S_ISREG(st.st_mode)) return refuse(403, "not a file");
    uint64_t size = static_cast<uint64_t>(st.st_size);

    AssetPlan p;
    p.file = file;
    p.headers = {{"Content-Type", asset_content_type(file)},
                 {"Accept-Ranges", "bytes"},
                 {"Access-Control-Allow-Origin", app_origin},
                 {"Access-Control-Expose-Headers", "Content-Range, Content-Length, Accept-Ranges"},
                 {"Vary", "Origin"},
                 {"Cache-Control", "no-cache"},
                 {"X-Content-Type-Options", "nosniff"}};
    // Marked for a sandbox because these types can run script when loaded as a document.
    if (needs_sandbox(file)) p.headers.emplace_back("Content-Security-Policy", "sandbox");
    p.offset = 0;
    p.length = size;
    // A Range header that parse_range ignores leaves status 200 and the whole file.
    if (req.range) {
        if (auto r = parse_range(*req.range, size)) {
            if (r->first > r->last) {
                // A 416 reply names the file size in Content-Range and still carries the CORS
                // header, so the page can read it.
                AssetPlan u = refuse(416, "range not satisfiable");
                u.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
                u.headers.emplace_back("Access-Control-Allow-Origin", app_origin);
                return u;
            }
            p.status = 206;
            p.offset = r->first;
            // The inclusive range 0–9 is a length of 10.
            p.length = r->last - r->first + 1;
            p.headers.emplace_back("Content-Range", "bytes " + std::to_string(r->first) + "-" +
                                                        std::to_string(r->last) + "/" + std::to_string(size));
        }
    }
    // The slice length for 206 and the file size for 200. The 416 path returned earlier and never
    // gets this header.
    p.headers.emplace_back("Content-Length", std::to_string(p.length));
    // HEAD keeps every header but clears the file. serve_asset then sends the plan's empty body
    // instead of opening anything.
    if (method == "HEAD") p.file.clear();
    return p;
}

// ---- Streaming: a read-only stream over one slice of a file, read with pread on demand. ----

namespace {

// parent must come first, because GObject casts the instance pointer straight to this struct. fd
// is owned by the stream; offset is the next read position and remaining the bytes still due.
struct SliceStream {
    GInputStream parent;
    int fd;
    uint64_t offset;
    uint64_t remaining;
};
struct SliceStreamClass {
    GInputStreamClass parent_class;
};

// Generates slice_stream_get_type and slice_stream_parent_class. It needs the class_init and init
// functions below.
G_DEFINE_TYPE(SliceStream, slice_stream, G_TYPE_INPUT_STREAM)

gssize slice_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                         GError** error) {
    auto* s = reinterpret_cast<SliceStream*>(stream);
    // A cancelled read fails before any I/O.
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
    if (s->remaining == 0) return 0;
    // Never asks for more than the slice has left, so bytes past the range are never read.
    size_t want = static_cast<size_t>(std::min<uint64_t>(count, s->remaining));
    ssize_t n;
    // A read interrupted by a signal is retried instead of failing the stream.
    do {
        n = ::pread(s->fd, buffer, want, static_cast<off_t>(s->offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        g_set_error(error, G_IO_ERROR, g_io_error_from_errno(errno), "read failed: %s", g_strerror(errno));
        return -1;
    }
    s->offset += static_cast<uint64_t>(n);
    // A zero-byte read before the slice is done means the file shrank: the stream then reports its
    // end.
    s->remaining = n == 0 ? 0 : s->remaining - static_cast<uint64_t>(n);  // a shrunk file ends early
    return n;
}

// Resets fd to -1, so finalize will not close the same descriptor again.
gboolean slice_stream_close(GInputStream* stream, GCancellable*, GError**) {
    auto* s = reinterpret_cast<SliceStream*>(stream);
    if (s->fd >= 0) ::close(s->fd);
    s->fd = -1;
    return TRUE;
}

// Covers a stream released without being closed, so the descriptor is still closed.
void slice_stream_finalize(GObject* object) {
    auto* s = reinterpret_cast<SliceStream*>(object);
    if (s->fd >= 0) ::close(s->fd);
    G_OBJECT_CLASS(slice_stream_parent_class)->finalize(object);
}

void slice_stream_class_init(SliceStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = slice_stream_finalize;
    G_INPUT_STREAM_CLASS(klass)->read_fn = slice_stream_read;
    G_INPUT_STREAM_CLASS(klass)->close_fn = slice_stream_close;
}

void slice_stream_init(SliceStream* s) {
    s->fd = -1;
    s->offset = 0;
    s->remaining = 0;
}

// Tolerates a request with no header set. soup_message_headers_get_one gives a single value.
std::optional<std::string> request_header(SoupMessageHeaders* headers, const char* name) {
    if (!headers) return std::nullopt;
    const char* v = soup_message_headers_get_one(headers, name);
    if (!v) return std::nullopt;
    return std::string(v);
}

// status is passed without a reason phrase. Content-Type is also set on the response itself,
// beside the header list.
void finish(WebKitURISchemeRequest* request, const AssetPlan& plan, GInputStream* stream, gint64 length) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(plan.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [k, v] : plan.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
    if (const std::string* type = plan.header("Content-Type"))
        webkit_uri_scheme_response_set_content_type(response, type->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// Order of work: collect the request, plan it, then either stream the file slice or send the body
// text. Every plan status of 400 or above is also printed to standard error.
void serve_asset(WebKitURISchemeRequest* request, gpointer) {
    AssetRequest req;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    req.uri = uri ? uri : "";
    if (const char* m = webkit_uri_scheme_request_get_http_method(request)) req.method = m;
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request))
        if (const char* page = webkit_web_view_get_uri(view)) req.page_uri = page;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    req.origin = request_header(headers, "Origin");
    req.referer = request_header(headers, "Referer");
    req.range = request_header(headers, "Range");

    AssetPlan plan = plan_asset_response(req);
    if (plan.status >= 400) std::fprintf(stderr, "[asset] %d %s\n", plan.status, plan.body.c_str());
    if (!plan.file.empty()) {
        // On the main loop: a FIFO named by the page must not stall the window.
        int open_errno = 0;
        // The error callback records the errno for choosing a status below. The Error it returns
        // is discarded.
        auto opened = open_regular_file(plan.file, 0, [&](int err) {
            open_errno = err;
            return Error("");
        });
        // release hands the descriptor to the SliceStream, which closes it on close or finalize.
        const int fd = opened ? opened->fd.release() : -1;
        if (fd < 0) {
            // A file missing at open time, for example removed after stat, gives 404; every other
            // open failure gives 403.
            plan = refuse(open_errno == ENOENT ? 404 : 403, "cannot open the file");
        } else {
            auto* s = static_cast<SliceStream*>(g_object_new(slice_stream_get_type(), nullptr));
            s->fd = fd;
            s->offset = plan.offset;
            s->remaining = plan.length;
            finish(request, plan, G_INPUT_STREAM(s), static_cast<gint64>(plan.length));
            // Drops this function's own reference after the response is built.
            g_object_unref(s);
            return;
        }
    }
    // Refusals, preflights, HEAD replies and failed opens all take this path with the plan's body
    // text.
    GBytes* bytes = g_bytes_new(plan.body.data(), plan.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    finish(request, plan, stream, static_cast<gint64>(plan.body.size()));
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

// Registering the scheme as secure and CORS-enabled lets the app's pages fetch asset URIs. The
// cross-origin headers in plan_asset_response then apply.
void register_asset_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kAssetScheme, serve_asset, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace trelluna
