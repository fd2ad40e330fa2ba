// The folders the page's file-system service may touch. Paths are matched absolute, lexically
// normalised, with symlinks of existing prefixes resolved, comparing whole components.
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace trelluna {

// Absolute path → the path it names on disk: lexically normalised, then every existing component
// that is a symlink replaced by its target (dangling ones included), so that what is checked is
// what an operation will reach. Relative or empty input is an error.
Result<std::filesystem::path> resolve_scope_path(std::string_view input);

class FsScope {
public:
    enum class Match {
        Exact,      // the path itself ("$HOME", a picked file)
        Children,   // its direct entries ("$HOME/*")
        Recursive,  // the path and everything below it ("$HOME/**")
    };

    // Patterns are resolved when added, so a root reached through a symlink still matches.
    void allow(const std::filesystem::path& base, Match match);
    // Refused even inside an allowed folder (the web view's profile).
    void deny_recursive(const std::filesystem::path& base);
    // A pattern as the grant table writes it: "/abs", "/abs/*", "/abs/**".
    void allow_pattern(std::string_view pattern);

    bool contains(const std::filesystem::path& resolved) const;
    // Resolves `input` and checks it; the result is the path the operation must use.
    Result<std::filesystem::path> check(std::string_view input) const;
    // As check, and also refuses removing a root of the scope or a folder holding one.
    Result<std::filesystem::path> check_remove(std::string_view input, bool recursive) const;

    void clear();

private:
    struct Entry {
        std::filesystem::path base;
        Match match;
    };
    mutable std::mutex mu_;
    std::vector<Entry> allowed_;
    std::vector<std::filesystem::path> denied_;
};

// The process-wide scope of the file-system service.
FsScope& fs_scope();

// Adds `folder` and everything below it to the file-system service's scope (thread-safe). The
// web-view profile that may live in it (`webview-data`) stays out.
void allow_fs_scope_recursive(const std::filesystem::path& folder);

}  // namespace trelluna
