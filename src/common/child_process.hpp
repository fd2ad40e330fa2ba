// Child processes started without a shell: an absolute program path and an argument vector, an
// empty standard input, both outputs captured while the child runs, and a time limit after which
// the child's whole process group is killed.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace trelluna {

struct ChildOptions {
    std::chrono::milliseconds timeout{30'000};
    // Captured output beyond this many bytes per stream is read and dropped.
    size_t max_output_bytes = 1 << 20;
    // Extra "NAME=value" entries, added to (or replacing in) the inherited environment.
    std::vector<std::string> env_overrides;
};

struct ChildResult {
    bool timed_out = false;
    bool exited = false;  // false: ended by a signal (or killed at the time limit)
    int exit_code = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

// Fails only when the child cannot be started (the error text is the system's reason).
Result<ChildResult> run_child(const std::filesystem::path& program,
                              const std::vector<std::string>& args, const ChildOptions& options = {});

// The first executable `name` on the absolute entries of `path_value` (relative entries, which
// would depend on the working folder, are skipped).
std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path_value);
// Same, on this process's PATH.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// Invalid UTF-8 replaced by U+FFFD.
std::string sanitize_utf8(std::string_view bytes);
// Without surrounding white space.
std::string trim(std::string_view text);

}  // namespace trelluna
