#include "platform/fs_scope.hpp"

#include <deque>

namespace trelluna {

namespace fs = std::filesystem;

namespace {

// True when `prefix` is `path` or one of its ancestors, component by component.
bool is_within(const fs::path& path, const fs::path& prefix) {
    auto p = path.begin();
    for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
        if (q->empty()) continue;  // trailing separator of a root
        if (p == path.end() || *p != *q) return false;
    }
    return true;
}

size_t depth(const fs::path& p) {
    size_t n = 0;
    for (const auto& c : p)
        if (!c.empty()) ++n;
    return n;
}

}  // namespace

Result<fs::path> resolve_scope_path(std::string_view input) {
    if (input.empty()) return Error("path is empty");
    if (input.find('\0') != std::string_view::npos) return Error("path holds a NUL character");
    fs::path lexical = fs::path(std::string(input)).lexically_normal();
    if (!lexical.is_absolute()) return Error("path is not absolute: " + std::string(input));

    std::deque<fs::path> pending;
    for (const auto& c : lexical.relative_path()) pending.push_back(c);
    fs::path cur = "/";
    int hops = 0;
    bool missing = false;  // below a component that does not exist nothing can be a symlink
    while (!pending.empty()) {
        fs::path c = pending.front();
        pending.pop_front();
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            // Only a link's target can bring ".." here. Below a missing folder the system would
            // fail the path, and climbing back would skip the link checks of what follows.
            if (missing) return Error("no such folder in " + std::string(input));
            cur = cur.parent_path();  // `cur` holds no symlink, so this is the real parent
            continue;
        }
        fs::path next = cur / c;
        if (!missing) {
            std::error_code ec;
            auto st = fs::symlink_status(next, ec);
            if (ec || st.type() == fs::file_type::not_found) {
                missing = true;
            } else if (st.type() == fs::file_type::symlink) {
                if (++hops > 40) return Error("too many symbolic links in " + std::string(input));
                fs::path target = fs::read_symlink(next, ec);
                if (ec) return Error("cannot read symbolic link " + next.string() + ": " + ec.message());
                if (target.is_absolute()) cur = "/";
                std::deque<fs::path> expanded;
                for (const auto& t : target.relative_path()) expanded.push_back(t);
                pending.insert(pending.begin(), expanded.begin(), expanded.end());
                continue;
            }
        }
        cur = next;
    }
    return cur.lexically_normal();
}

void FsScope::allow(const fs::path& base, Match match) {
    auto r = resolve_scope_path(base.string());
    if (!r) return;
    std::lock_guard lock(mu_);
    allowed_.push_back({*r, match});
}

void FsScope::deny_recursive(const fs::path& base) {
    auto r = resolve_scope_path(base.string());
    if (!r) return;
    std::lock_guard lock(mu_);
    denied_.push_back(*r);
}

void FsScope::allow_pattern(std::string_view pattern) {
    std::string p(pattern);
    if (p.size() >= 3 && p.compare(p.size() - 3, 3, "/**") == 0)
        allow(p.substr(0, p.size() - 3), Match::Recursive);
    else if (p.size() >= 2 && p.compare(p.size() - 2, 2, "/*") == 0)
        allow(p.substr(0, p.size() - 2), Match::Children);
    else
        allow(p, Match::Exact);
}

bool FsScope::contains(const fs::path& path) const {
    std::lock_guard lock(mu_);
    for (const auto& d : denied_)
        if (is_within(path, d)) return false;
    for (const auto& e : allowed_) {
        switch (e.match) {
            case Match::Exact:
                if (path == e.base) return true;
                break;
            case Match::Children:
                if (path.parent_path() == e.base && path != e.base) return true;
                break;
            case Match::Recursive:
                // The folder itself counts as inside "folder/**": listing or creating the cache
                // folder must work; removing it is refused separately (check_remove).
                if (is_within(path, e.base)) return true;
                break;
        }
    }
    return false;
}

Result<fs::path> FsScope::check(std::string_view input) const {
    auto r = resolve_scope_path(input);
    if (!r) return Error("forbidden path: " + r.error().message());
    if (!contains(*r)) return Error("forbidden path: " + std::string(input) + " is outside the allowed folders");
    return r;
}

Result<fs::path> FsScope::check_remove(std::string_view input, bool recursive) const {
    // What is removed is the last component itself: a link is removed, never what it points to,
    // so only the folder holding it is resolved.
    fs::path lexical = fs::path(std::string(input)).lexically_normal();
    if (!lexical.has_filename() && lexical.has_relative_path()) lexical = lexical.parent_path();
    Result<fs::path> r = Error("path is empty");
    if (input.find('\0') != std::string_view::npos || !lexical.is_absolute() || !lexical.has_relative_path()) {
        r = check(input);
    } else {
        auto parent = resolve_scope_path(lexical.parent_path().string());
        if (!parent) return Error("forbidden path: " + parent.error().message());
        r = (*parent / lexical.filename()).lexically_normal();
        if (!contains(*r))
            return Error("forbidden path: " + std::string(input) + " is outside the allowed folders");
    }
    if (!r) return r;
    std::lock_guard lock(mu_);
    for (const auto& e : allowed_) {
        if (e.match == Match::Exact) continue;  // a picked file may be removed
        bool root_itself = *r == e.base;
        bool holds_root = recursive && is_within(e.base, *r) && depth(e.base) > depth(*r);
        if (root_itself || holds_root)
            return Error("forbidden path: " + std::string(input) +
                         (root_itself ? " is an allowed folder itself" : " holds an allowed folder"));
    }
    return r;
}

void FsScope::clear() {
    std::lock_guard lock(mu_);
    allowed_.clear();
    denied_.clear();
}

FsScope& fs_scope() {
    static FsScope scope;
    return scope;
}

void allow_fs_scope_recursive(const fs::path& folder) {
    fs_scope().allow(folder, FsScope::Match::Recursive);
    fs_scope().deny_recursive(folder / "webview-data");
}

}  // namespace trelluna
