#include "platform/web_processes.hpp"

#include <dirent.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace trelluna {

namespace {

struct ProcStat {
    std::string name;
    char state = '?';
    pid_t parent = 0;
};

// "/proc/<pid>/stat": pid, the name in parentheses (which may itself hold blanks and
// parentheses, so the last ")" ends it), state, parent.
bool read_stat(pid_t pid, ProcStat& out) {
    // Read with plain calls: a process may end between the opening and the reading, and a
    // stream's reading then throws.
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
    if (!f) return false;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    const std::string text(buf, n);
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    out.name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    return static_cast<bool>(rest >> out.state >> out.parent);
}

}  // namespace

std::vector<pid_t> running_children(std::string_view name_prefix) {
    std::vector<pid_t> found;
    DIR* dir = opendir("/proc");
    if (!dir) return found;
    const pid_t self = getpid();
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        ProcStat st;
        if (!read_stat(static_cast<pid_t>(pid), st) || st.parent != self) continue;
        if (st.state == 'Z' || st.state == 'X') continue;
        if (st.name.compare(0, name_prefix.size(), name_prefix) == 0) found.push_back(static_cast<pid_t>(pid));
    }
    closedir(dir);
    return found;
}

bool wait_for_web_processes(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::vector<pid_t> left = running_children("WebKit");
        if (left.empty()) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "[window] %zu web-view process(es) still running after the window closed\n",
                         left.size());
            return false;
        }
        // The view's process proxies are let go from the main loop, and only then do the helpers hear
        // that they are no longer needed.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace trelluna
