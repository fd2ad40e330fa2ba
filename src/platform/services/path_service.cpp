/*
 * Maps folder keys to per-user directories and does POSIX-style path arithmetic for the page's
 * path commands. base_directory turns a key into a directory from XDG environment variables,
 * GLib's user special folders and the app's own folders. expand_path_variable builds on it to
 * rewrite a leading "$KEY" in a pattern. The string helpers work on '/'-separated text without
 * touching the disk, except that resolve reads the current directory. path_command reads and
 * type-checks the JSON arguments, then dispatches to one of these by command name.
 */
#include "platform/services/path_service.hpp"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "platform/paths.hpp"

namespace trelluna {

namespace fs = std::filesystem;

namespace {

// GLib gives null or an empty string when no XDG user directory is configured for the kind; both
// become nullopt, so callers can report the folder as not defined.
std::optional<fs::path> special(GUserDirectory d) {
    const char* p = g_get_user_special_dir(d);
    if (!p || !*p) return std::nullopt;
    return fs::path(p);
}

// Only absolute values count: an unset, empty or relative variable yields nullopt, so callers fall
// back to their default.
std::optional<fs::path> env_dir(const char* var) {
    if (const char* v = std::getenv(var); v && *v == '/') return fs::path(v);
    return std::nullopt;
}

fs::path state_home() { return env_dir("XDG_STATE_HOME").value_or(home_dir() / ".local/state"); }

// nullopt when program_file() is empty, so "resource" is reported as undefined rather than
// resolving to a relative path.
std::optional<fs::path> exe_folder() {
    if (program_file().empty()) return std::nullopt;
    return program_file().parent_path();
}

}  // namespace

// Keys compare case-sensitively here; expand_path_variable lowercases them first. "applog" is a
// per-app logs folder under the state home, e.g. id "org.x" gives ~/.local/state/org.x/logs.
// "runtime" has no fallback and is nullopt when XDG_RUNTIME_DIR is unset or relative. Unknown keys
// yield nullopt.
std::optional<fs::path> base_directory(std::string_view key, std::string_view id) {
    std::string k(key);
    if (k == "appconfig") return app_config_dir(id);
    if (k == "appdata" || k == "applocaldata") return app_data_dir(id);
    if (k == "appcache") return app_cache_dir(id);
    if (k == "applog") return state_home() / std::string(id) / "logs";
    if (k == "home") return home_dir();
    if (k == "config") return xdg_config_home();
    if (k == "data" || k == "localdata") return xdg_data_home();
    if (k == "cache") return xdg_cache_home();
    if (k == "log") return state_home();
    if (k == "temp") return env_dir("TMPDIR").value_or("/tmp");
    if (k == "runtime") return env_dir("XDG_RUNTIME_DIR");
    if (k == "font") return xdg_data_home() / "fonts";
    if (k == "exe") return home_dir() / ".local/bin";
    if (k == "resource") return exe_folder();
    if (k == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
    if (k == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
    if (k == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
    if (k == "picture") return special(G_USER_DIRECTORY_PICTURES);
    if (k == "video") return special(G_USER_DIRECTORY_VIDEOS);
    if (k == "audio") return special(G_USER_DIRECTORY_MUSIC);
    if (k == "template") return special(G_USER_DIRECTORY_TEMPLATES);
    if (k == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
    return std::nullopt;
}

std::optional<std::string> expand_path_variable(std::string_view pattern, std::string_view id) {
    if (pattern.empty() || pattern[0] != '$') return std::string(pattern);
    size_t end = pattern.find('/');
    // Starting at 1 with length end - 1 takes exactly the characters between '$' and the first
    // '/'.
    std::string var(pattern.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    for (char& c : var) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto dir = base_directory(var, id);
    if (!dir) return std::nullopt;
    std::string rest = end == std::string_view::npos ? "" : std::string(pattern.substr(end));
    return dir->string() + rest;
}

// lexically_normal collapses ".", ".." and repeated slashes but keeps a trailing slash, so
// trailing slashes are trimmed afterwards while a lone "/" is kept. Example: "a/./b/../c/" becomes
// "a/c/", then "a/c". Empty input, or a result that ends up empty, becomes ".".
std::string path_normalize(std::string_view path) {
    if (path.empty()) return ".";
    std::string out = fs::path(std::string(path)).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out.empty() ? "." : out;
}

// Empty parts are skipped so they add no extra slash. Absolute parts are not special here: {"a",
// "/b"} joins to "a//b", which normalizes to "a/b".
std::string path_join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& p : parts) {
        if (p.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += p;
    }
    return path_normalize(joined);
}

// Walks from the last part backwards, prepending each, and stops at the first absolute part, so
// everything before it is ignored: {"/x", "y", "/z", "w"} gives "/z/w". If no part is absolute,
// the current directory is prefixed.
std::string path_resolve(const std::vector<std::string>& parts) {
    std::string acc;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it->empty()) continue;
        acc = acc.empty() ? *it : *it + "/" + acc;
        if ((*it)[0] == '/') break;
    }
    if (acc.empty() || acc[0] != '/') {
        std::error_code ec;
        std::string cwd = fs::current_path(ec).string();
        acc = acc.empty() ? cwd : cwd + "/" + acc;
    }
    return path_normalize(acc);
}

// Trailing slashes are ignored before finding the last '/', and slashes left before the cut are
// trimmed too: "/a//b/" gives "/a". No slash gives ".", and a slash only at the start gives "/".
std::string path_dirname(std::string_view path) {
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    p.resize(slash);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// The suffix is cut only when the base is longer than it: "/a/b.txt" with ".txt" gives "b", but
// ".txt" with ".txt" stays ".txt". The root gives "".
std::string path_basename(std::string_view path, std::string_view ext) {
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == "/") return "";
    auto slash = p.rfind('/');
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    if (!ext.empty() && base.size() > ext.size() && base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
        base.resize(base.size() - ext.size());
    return base;
}

// A dot at index 0 counts as no extension, so ".bashrc" gives "" and "a.tar.gz" gives ".gz".
std::string path_extname(std::string_view path) {
    std::string base = path_basename(path);
    auto dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return base.substr(dot);
}

// text and list return nullopt for missing or wrongly typed arguments, and list rejects the whole
// array if any element is not a string. Commands other than resolve_directory, join and resolve
// all need a string "path", checked before dispatch; an unknown command without one is therefore
// reported as a bad "path" rather than as not found.
Outcome path_command(const std::string& command, const Json& args, std::string_view id) {
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = args.find(key);
        if (it == args.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto list = [&](const char* key) -> std::optional<std::vector<std::string>> {
        auto it = args.find(key);
        if (it == args.end() || !it->is_array()) return std::nullopt;
        std::vector<std::string> out;
        for (const auto& v : *it) {
            if (!v.is_string()) return std::nullopt;
            out.push_back(v.get<std::string>());
        }
        return out;
    };
    auto bad = [&](const char* key) {
        return Outcome::plain_rejection(invalid_args_text(command, key, "expected a text"));
    };
    if (command == "resolve_directory") {
        auto dir = text("directory");
        if (!dir) return bad("directory");
        auto base = base_directory(*dir, id);
        if (!base) return Outcome::plain_rejection("the folder `" + *dir + "` is not defined on this system");
        auto sub = text("path").value_or("");
        // An empty or missing "path" returns the base directory unnormalized; otherwise the join
        // normalizes it.
        return Json(sub.empty() ? base->string() : path_join({base->string(), sub}));
    }
    if (command == "join" || command == "resolve") {
        auto parts = list("paths");
        if (!parts) return bad("paths");
        return Json(command == "join" ? path_join(*parts) : path_resolve(*parts));
    }
    auto path = text("path");
    if (!path) return bad("path");
    if (command == "normalize") return Json(path_normalize(*path));
    if (command == "dirname") return Json(path_dirname(*path));
    if (command == "basename") return Json(path_basename(*path, text("ext").value_or("")));
    if (command == "extname") return Json(path_extname(*path));
    // Only the first character is checked, so "./a" or "~/a" count as relative.
    if (command == "is_absolute") return Json(!path->empty() && (*path)[0] == '/');
    return Outcome::plain_rejection("path command " + command + " not found");
}

}  // namespace trelluna
