/*
 * Implements the update flow of Updater. check fetches the release document over HTTPS and returns
 * a release only when its version is newer than the running one. download streams that release
 * into a temporary file and verifies its minisign signature, and install copies a verified file
 * beside the program and renames it over the program. Network access goes through the configured
 * FetchFn, https_fetch by default, which reports the content length once and then each chunk. The
 * failure paths of download and install delete the files they created.
 */
#include "platform/services/updater.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/paths.hpp"
#include "platform/services/minisign.hpp"

namespace trelluna {

namespace fs = std::filesystem;

namespace {

// Shared by the fetch, status, parse and version failures of check, so the page gets one message
// for any unusable feed.
constexpr const char* kInvalidRelease = "Could not fetch a valid release JSON from the remote";

bool is_https(std::string_view url) {
    std::string head(url.substr(0, 8));
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return head == "https://" && url.size() > 8;
}

struct Version {
    unsigned long long major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;
};

// Accepts major.minor.patch with an optional leading v or V, an optional pre-release after the
// first '-', and build metadata after '+', which is dropped. For example, "1.2.0-beta.1+b7" gives
// 1, 2, 0 with pre-release ["beta", "1"].
std::optional<Version> parse_version(std::string_view s) {
    if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s.remove_prefix(1);
    s = s.substr(0, s.find('+'));
    Version v;
    std::string_view core = s.substr(0, s.find('-'));
    if (s.find('-') != std::string_view::npos) {
        std::string_view pre = s.substr(s.find('-') + 1);
        if (pre.empty()) return std::nullopt;
        size_t start = 0;
        // Splits the pre-release at dots; an empty identifier, as in "1.2.0-" or "1.2.0-a..b",
        // makes the whole text invalid.
        while (start <= pre.size()) {
            size_t dot = pre.find('.', start);
            std::string id(pre.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
            if (id.empty()) return std::nullopt;
            v.pre.push_back(id);
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
    }
    unsigned long long* parts[] = {&v.major, &v.minor, &v.patch};
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t dot = core.find('.', start);
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        std::string_view n = core.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // A part with a leading zero, such as "01", is refused. The 18-digit limit keeps every
        // accepted number within what stoull can hold.
        if (n.empty() || n.size() > 18 || (n.size() > 1 && n[0] == '0')) return std::nullopt;
        for (char c : n)
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        *parts[i] = std::stoull(std::string(n));
        start = dot + 1;
    }
    return v;
}

bool numeric(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The release platform key is "linux-" plus the machine name from uname, or x86_64 when uname
// fails.
std::string default_target() {
    utsname u{};
    std::string arch = uname(&u) == 0 ? u.machine : "x86_64";
    return "linux-" + arch;
}

fs::path temp_dir() {
    // A TMPDIR that is unset, empty or relative falls back to /tmp.
    if (const char* t = std::getenv("TMPDIR"); t && *t == '/') return t;
    return "/tmp";
}

}  // namespace

std::optional<int> compare_versions(std::string_view a, std::string_view b) {
    auto x = parse_version(a), y = parse_version(b);
    if (!x || !y) return std::nullopt;
    // Yields the sign of p minus q.
    auto cmp = [](auto p, auto q) { return p < q ? -1 : (p > q ? 1 : 0); };
    if (int c = cmp(x->major, y->major)) return c;
    if (int c = cmp(x->minor, y->minor)) return c;
    if (int c = cmp(x->patch, y->patch)) return c;
    // A pre-release comes before its release.
    if (x->pre.empty() != y->pre.empty()) return x->pre.empty() ? 1 : -1;
    for (size_t i = 0; i < std::min(x->pre.size(), y->pre.size()); ++i) {
        const auto &p = x->pre[i], &q = y->pre[i];
        bool pn = numeric(p), qn = numeric(q);
        int c = 0;
        // Two numeric identifiers compare by value: the shorter digit string is smaller, and equal
        // lengths compare as text, so "2" < "10". A numeric identifier ranks below a non-numeric
        // one, so "alpha" > "1".
        if (pn && qn) c = p.size() != q.size() ? cmp(p.size(), q.size()) : cmp(p, q);
        else if (pn != qn) c = pn ? -1 : 1;
        else c = cmp(p, q);
        if (c) return c;
    }
    // When all shared identifiers are equal, the longer list ranks higher.
    return cmp(x->pre.size(), y->pre.size());
}

Json Release::to_json() const {
    Json j = Json::object();
    j["currentVersion"] = current_version;
    j["version"] = version;
    // A release without a date reports null.
    j["date"] = date ? Json(*date) : Json(nullptr);
    j["body"] = body;
    j["rawJson"] = raw;
    return j;
}

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {
    // An unset fetch falls back to https_fetch, and an unset target to the uname-based key.
    if (!config_.fetch) config_.fetch = https_fetch;
    if (config_.target.empty()) config_.target = default_target();
}

fs::path Updater::install_path() const {
    if (!config_.install_path.empty()) return config_.install_path;
    return program_file();
}

Result<std::optional<Release>> Updater::check() const {
    // Both address checks come before any fetch, so an empty or non-https feed is never contacted.
    if (config_.endpoint.empty()) return Error("Updater does not have any endpoints set.");
    if (!is_https(config_.endpoint)) return Error("the update feed must be an https address");
    std::string body;
    FetchRequest req{config_.endpoint, nullptr, [&](std::string_view chunk) {
                         body.append(chunk);
                         // Returning false stops the transfer once the body grows past 8 MiB.
                         return body.size() <= (8u << 20);  // a release document is small
                     }};
    auto status = config_.fetch(req);
    if (!status) return status.error().context(kInvalidRelease);
    // Status 204 means the feed has nothing to offer, which is not an error.
    if (*status == 204) return std::optional<Release>{};  // the feed says: nothing new
    if (*status < 200 || *status >= 300) return Error(kInvalidRelease);
    // With exceptions off, text that is not JSON parses to a discarded value. is_object then
    // rejects it, as it does an HTML page.
    Json doc = Json::parse(body, nullptr, false);
    if (!doc.is_object() || !doc.contains("version") || !doc["version"].is_string()) return Error(kInvalidRelease);

    Release r;
    r.raw = doc;
    r.version = doc["version"].get<std::string>();
    if (!r.version.empty() && (r.version[0] == 'v' || r.version[0] == 'V')) r.version.erase(0, 1);
    r.current_version = config_.current_version;
    // An unparsable version on either side is an error rather than "no update".
    auto order = compare_versions(r.version, config_.current_version);
    if (!order) return Error(kInvalidRelease);
    if (*order <= 0) return std::optional<Release>{};  // never a downgrade or the same version
    if (auto n = doc.find("notes"); n != doc.end() && n->is_string()) r.body = n->get<std::string>();
    if (auto d = doc.find("pub_date"); d != doc.end() && d->is_string()) r.date = d->get<std::string>();

    // With a platforms object, the download comes from the entry for the target key; without one,
    // url and signature are read from the document's top level.
    const Json* entry = &doc;
    if (auto p = doc.find("platforms"); p != doc.end()) {
        if (!p->is_object() || !p->contains(config_.target))
            return Error("the release has no download for " + config_.target);
        entry = &(*p)[config_.target];
    }
    auto url = entry->find("url");
    if (url == entry->end() || !url->is_string()) return Error("the `url` field was not set on the updater response");
    auto sig = entry->find("signature");
    if (sig == entry->end() || !sig->is_string())
        return Error("the `signature` field was not set on the updater response");
    r.url = url->get<std::string>();
    r.signature = sig->get<std::string>();
    return std::optional<Release>(std::move(r));
}

Result<fs::path> Updater::download(const Release& release, const ProgressFn& progress) const {
    // The address and the key are checked before any file exists, so these refusals leave nothing
    // in the download folder.
    if (!is_https(release.url)) return Error("the release download must be an https address");
    auto key = parse_minisign_public_key(config_.pubkey);
    if (!key) return key.error().context("the update public key is missing or invalid");

    fs::path dir = config_.download_dir.empty() ? temp_dir() : config_.download_dir;
    std::string tmpl = (dir / "trelluna-update-XXXXXX").string();
    // mkstemp creates a uniquely named file and fills in the XXXXXX in place, so tmpl then holds
    // its path.
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return Error("cannot create a file for the download in " + dir.string());
    fs::path file = tmpl;
    bool write_failed = false;
    FetchRequest req{release.url,
                     [&](std::optional<uint64_t> len) {
                         if (progress) progress(Progress::Started, len);
                     },
                     [&](std::string_view chunk) {
                         // A short write records the failure and returns false, which stops the
                         // transfer.
                         if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
                             write_failed = true;
                             return false;
                         }
                         if (progress) progress(Progress::Chunk, chunk.size());
                         return true;
                     }};
    auto status = config_.fetch(req);
    // The data is flushed and the descriptor closed before any outcome is decided, so every path
    // below deals with a closed file.
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    // Every failure after the file exists goes through here, which deletes that file.
    auto fail = [&](Error e) -> Result<fs::path> {
        std::error_code ec;
        fs::remove(file, ec);
        return e;
    };
    if (!status) return fail(status.error().context("the update download failed"));
    if (*status < 200 || *status >= 300)
        return fail(Error("the update download failed with HTTP status " + std::to_string(*status)));
    if (write_failed || !synced) return fail(Error("cannot write the downloaded update"));
    // Finished marks the end of the transfer; the signature check comes after it.
    if (progress) progress(Progress::Finished, std::nullopt);
    if (auto v = verify_minisign_file(*key, release.signature, file); !v)
        return fail(v.error().context("the update was not installed"));
    return file;
}

Status Updater::install(const fs::path& downloaded) const {
    fs::path target = install_path();
    if (target.empty()) return Error("cannot tell where the program is installed");
    fs::path dir = target.parent_path();
    // The folder must be writable because the new program is staged inside it.
    if (::access(dir.c_str(), W_OK) != 0)
        return Error("cannot install the update: the program's folder " + dir.string() + " is not writable");
    // The staged copy lives in the program's own folder, hidden by a leading dot, so the rename
    // below stays on one file system. For /opt/x/app the template is /opt/x/.app.update-XXXXXX.
    std::string tmpl = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
    int out = ::mkstemp(tmpl.data());
    if (out < 0) return Error("cannot install the update: cannot write in " + dir.string());
    fs::path staged = tmpl;
    // Closes the staged descriptor and deletes the staged file; it is used only while that
    // descriptor is still open.
    auto fail = [&](const std::string& why) -> Status {
        ::close(out);
        std::error_code ec;
        fs::remove(staged, ec);
        return Error("cannot install the update: " + why);
    };
    std::ifstream in(downloaded, std::ios::binary);
    if (!in) return fail("cannot read the download");
    std::vector<char> buf(1 << 20);
    // The last read hits end of file with a partial count, which is still written. Only bad()
    // below tells a read error apart from the end of the file.
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        auto n = in.gcount();
        if (n > 0 && ::write(out, buf.data(), static_cast<size_t>(n)) != n) return fail("write failed");
    }
    if (in.bad()) return fail("cannot read the download");
    // The copy is made executable and flushed before the rename, so the renamed file already has
    // its mode and data on disk.
    if (::fchmod(out, 0755) != 0 || ::fsync(out) != 0) return fail("cannot finish the new program file");
    ::close(out);
    // rename replaces the target in one step. On failure the old program stays, and the staged
    // copy is removed here directly because out is already closed.
    if (::rename(staged.c_str(), target.c_str()) != 0) {
        std::error_code ec;
        fs::remove(staged, ec);
        return Error("cannot install the update: cannot replace " + target.string());
    }
    // Syncing the folder makes the rename itself durable; a folder that cannot be opened is
    // skipped.
    if (int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    std::error_code ec;
    // Once installed, the verified download is no longer needed.
    fs::remove(downloaded, ec);
    return {};
}

// ---- libcurl ----

namespace {

// Per-transfer state for on_curl_data: the request whose callbacks receive the data, and whether
// on_start has already been called.
struct CurlCall {
    const FetchRequest* req;
    bool started = false;
    CURL* curl;
};

// libcurl's write callback. On the first chunk it reads the announced length, -1 when unknown, and
// calls on_start once. A false from on_data makes it return 0, which libcurl treats as a write
// error and aborts the transfer.
size_t on_curl_data(char* ptr, size_t size, size_t n, void* user) {
    auto* c = static_cast<CurlCall*>(user);
    if (!c->started) {
        c->started = true;
        curl_off_t len = -1;
        curl_easy_getinfo(c->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
        if (c->req->on_start) c->req->on_start(len >= 0 ? std::optional<uint64_t>(len) : std::nullopt);
    }
    if (c->req->on_data && !c->req->on_data(std::string_view(ptr, size * n))) return 0;
    return size * n;
}

}  // namespace

Result<long> https_fetch(const FetchRequest& request) {
    if (!is_https(request.url)) return Error("only https addresses are fetched");
    // The function-local static runs curl_global_init once, on the first call, and remembers
    // whether it succeeded.
    static const bool init = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!init) return Error("the network library did not start");
    CURL* curl = curl_easy_init();
    if (!curl) return Error("the network library did not start");
    CurlCall call{&request, false, curl};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Only https is allowed, both for the first request and for each of at most five redirects.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    // Gives up after 30 s without a connection, or when the transfer stays below 1 byte per second
    // for 60 s. NOSIGNAL keeps libcurl from using signals for these timeouts.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Trelluna360-Updater");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_curl_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &call);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // The status is read before cleanup frees the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) return Error(std::string("the request failed: ") + curl_easy_strerror(rc));
    // A successful response with an empty body never reaches on_curl_data, so on_start is called
    // here with length 0 to keep the order of Started before any data.
    if (!call.started && request.on_start) request.on_start(std::optional<uint64_t>(0));
    return status;
}

}  // namespace trelluna
