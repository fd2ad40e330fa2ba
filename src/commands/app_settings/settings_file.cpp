/*
 * Reads and writes settings.json in the configuration folder and compares folder paths.
 * load_app_settings creates the configuration folder, reads the file whole and decodes it with
 * parse_app_settings, falling back to defaults on any failure. save_app_settings serialises the
 * record in object form and replaces the file through write_file_atomic. Decoding takes the object
 * form or a positional array of up to two elements. It rejects invalid UTF-8, a byte-order mark, a
 * repeated known key and values of the wrong type. paths_equal and the stale-list helpers compare
 * by device and inode when both paths exist, else by normalize_for_compare.
 */
#include "commands/app_settings/settings_file.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "commands/app_settings/cache_dir.hpp"
#include "common/atomic_file.hpp"
#include "common/json.hpp"
#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "platform/paths.hpp"

namespace trelluna {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsFile = "settings.json";
constexpr const char* kCacheDirKey = "assetCacheDir";
constexpr const char* kStaleKey = "staleCacheDirs";

bool starts_with_bom(std::string_view text) {
    return text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF";
}

// Parses the whole text as one JSON value, refusing a byte-order mark, and a known top-level
// key given twice (the parser itself would silently keep the last one).
std::optional<Json> parse_strict(std::string_view text, bool& duplicate_known_key) {
    duplicate_known_key = false;
    if (starts_with_bom(text)) return std::nullopt;
    bool root_is_object = false;
    bool seen_first = false;
    bool seen_dir = false, seen_stale = false;
    // Called by the parser for each event. Only keys at depth 1 of an object root are tracked, so
    // the same names inside nested values are not counted. Returning true keeps every value.
    auto cb = [&](int depth, Json::parse_event_t ev, Json& parsed) {
        if (!seen_first) {
            seen_first = true;
            root_is_object = ev == Json::parse_event_t::object_start;
        }
        if (root_is_object && depth == 1 && ev == Json::parse_event_t::key) {
            const auto& k = parsed.get_ref<const std::string&>();
            bool* seen = k == kCacheDirKey ? &seen_dir : k == kStaleKey ? &seen_stale : nullptr;
            if (seen) {
                // Example: {"assetCacheDir":"/a","assetCacheDir":"/b"} sets the flag on the second
                // key, and the whole file is rejected rather than read as "/b".
                if (*seen) duplicate_known_key = true;
                *seen = true;
            }
        }
        return true;
    };
    // With exceptions off, a syntax error gives a discarded value instead of throwing.
    Json value = Json::parse(text.begin(), text.end(), cb, /*allow_exceptions=*/false);
    if (value.is_discarded() || duplicate_known_key) return std::nullopt;
    return value;
}

// A string is the custom folder, and null means the default folder. Any other type gives the outer
// none, which makes the whole file invalid.
std::optional<std::optional<std::string>> decode_cache_dir(const Json& v) {
    if (v.is_null()) return std::optional<std::string>{};
    if (v.is_string()) return std::optional<std::string>{v.get<std::string>()};
    return std::nullopt;
}

// A single element that is not a string rejects the list, and with it the file.
std::optional<std::vector<std::string>> decode_stale(const Json& v) {
    if (!v.is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& e : v) {
        if (!e.is_string()) return std::nullopt;
        out.push_back(e.get<std::string>());
    }
    return out;
}

std::optional<std::string> read_whole_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    // bad() catches a read failure after opening. An empty file still gives an empty string, which
    // the parser then rejects.
    if (in.bad()) return std::nullopt;
    return std::move(ss).str();
}

}  // namespace

Result<fs::path> ensure_app_dir() {
    const fs::path dir = app_config_dir(kAppIdentifier);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return os_error(ec);
    return dir;
}

std::optional<AppSettings> parse_app_settings(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    bool dup = false;
    auto value = parse_strict(text, dup);
    if (!value) return std::nullopt;

    AppSettings s;
    // Unknown keys are ignored, and missing known keys keep their defaults.
    if (value->is_object()) {
        if (auto it = value->find(kCacheDirKey); it != value->end()) {
            auto d = decode_cache_dir(*it);
            if (!d) return std::nullopt;
            s.asset_cache_dir = std::move(*d);
        }
        if (auto it = value->find(kStaleKey); it != value->end()) {
            auto l = decode_stale(*it);
            if (!l) return std::nullopt;
            s.stale_cache_dirs = std::move(*l);
        }
        return s;
    }
    // Array form: element 0 is the cache folder and element 1 the stale list, e.g. ["/data/cache",
    // []].
    if (value->is_array()) {
        if (value->size() > 2) return std::nullopt;
        if (value->size() >= 1) {
            auto d = decode_cache_dir((*value)[0]);
            if (!d) return std::nullopt;
            s.asset_cache_dir = std::move(*d);
        }
        if (value->size() == 2) {
            auto l = decode_stale((*value)[1]);
            if (!l) return std::nullopt;
            s.stale_cache_dirs = std::move(*l);
        }
        return s;
    }
    // Any other root, such as a string, number or null, is invalid.
    return std::nullopt;
}

// Here an array root may hold at most one element, so a two-element array that parse_app_settings
// accepts is refused. The object form's stale list is never decoded, but a repeat of either known
// key still rejects.
std::optional<std::optional<std::string>> parse_startup_cache_dir(std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    bool dup = false;
    auto value = parse_strict(text, dup);
    if (!value) return std::nullopt;
    if (value->is_object()) {
        auto it = value->find(kCacheDirKey);
        if (it == value->end()) return std::optional<std::string>{};
        return decode_cache_dir(*it);
    }
    if (value->is_array()) {
        if (value->size() > 1) return std::nullopt;
        if (value->empty()) return std::optional<std::string>{};
        return decode_cache_dir((*value)[0]);
    }
    return std::nullopt;
}

std::string serialize_app_settings(const AppSettings& s) {
    Json j = Json::object();
    // Both keys are always written in object form, so a file read in array form becomes an object
    // on the next save.
    j[kCacheDirKey] = s.asset_cache_dir ? Json(*s.asset_cache_dir) : Json(nullptr);
    j[kStaleKey] = Json::array();
    for (const auto& d : s.stale_cache_dirs) j[kStaleKey].push_back(d);
    // The replace handler swaps invalid UTF-8 for the replacement character instead of throwing.
    return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

AppSettings load_app_settings() {
    auto dir = ensure_app_dir();
    // A failure to create the configuration folder also gives the defaults, with no way to tell it
    // apart from a missing file.
    if (!dir) return {};
    auto text = read_whole_file(*dir / kSettingsFile);
    if (!text) return {};
    return parse_app_settings(*text).value_or(AppSettings{});
}

Status save_app_settings(const AppSettings& settings) {
    auto dir = ensure_app_dir();
    if (!dir) return std::move(dir).error();
    return write_file_atomic(*dir / kSettingsFile, serialize_app_settings(settings));
}

std::string normalize_for_compare(const fs::path& path) {
    std::error_code ec;
    if (!path.empty()) {
        // canonical needs the whole path to exist and follows every link.
        fs::path canon = fs::canonical(path, ec);
        if (!ec) return path_text(canon);
    }
    // A path that does not resolve: the absolute, lexically normal spelling without trailing
    // separators. Letter case is kept: on this system two spellings are two folders.
    fs::path p = path;
    if (!p.empty() && p.is_relative()) {
        fs::path abs = fs::absolute(p, ec);
        // If absolute fails, the relative spelling is kept.
        if (!ec) p = abs;
    }
    std::string text = path_text(p.lexically_normal());
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool paths_equal(const fs::path& a, const fs::path& b) {
    struct stat sa {}, sb {};
    // Both paths must exist for the inode test. If only one exists, the text comparison sets a
    // canonical spelling against a lexical one.
    if (!a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return normalize_for_compare(a) == normalize_for_compare(b);
}

// Reads the settings file again on each call.
bool is_stale_cache_dir(const std::string& dir) {
    const AppSettings s = load_app_settings();
    for (const auto& e : s.stale_cache_dirs)
        if (paths_equal(e, dir)) return true;
    return false;
}

// Changes only the record in memory. set_cache_dir_with_read_back saves it afterwards.
void record_stale_cache_dir(AppSettings& settings, const std::string& dir) {
    for (const auto& e : settings.stale_cache_dirs)
        if (paths_equal(e, dir)) return;
    settings.stale_cache_dirs.push_back(dir);
}

}  // namespace trelluna
