/*
 * Runs a program by absolute path through posix_spawn, with standard input from /dev/null and both
 * outputs sent through close-on-exec pipes. It polls the pipes until both close or the deadline
 * passes, keeping at most a capped number of bytes per stream. Then it waits for the child within
 * the same deadline; on timeout it kills the child's process group and reaps it. The result
 * records either the exit code or the signal. The child's environment is the inherited one, with
 * overrides merged in by name.
 */
#include "common/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

extern char** environ;

namespace trelluna {

namespace {

// Owns one pipe end and closes it at scope exit, so every early error return leaves no descriptor
// open.
struct Fd {
    int fd = -1;
    ~Fd() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Merges by variable name: an override replaces the inherited entry in that entry's position, and
// a new name goes after all inherited ones. An entry without '=' uses its whole text as the name.
// For example, inherited A=1,B=2 with overrides B=9,C=3 gives A=1,B=9,C=3.
std::vector<std::string> merged_environment(const std::vector<std::string>& overrides) {
    std::map<std::string, std::string> by_name;
    std::vector<std::string> order;
    auto put = [&](const std::string& entry) {
        std::string name = entry.substr(0, entry.find('='));
        if (!by_name.count(name)) order.push_back(name);
        by_name[name] = entry;
    };
    for (char** e = environ; e && *e; ++e) put(*e);
    for (const auto& e : overrides) put(e);
    std::vector<std::string> out;
    out.reserve(order.size());
    for (const auto& n : order) out.push_back(by_name[n]);
    return out;
}

}  // namespace

Result<ChildResult> run_child(const std::filesystem::path& program,
                              const std::vector<std::string>& args, const ChildOptions& options) {
    if (!program.is_absolute()) return Error("not an absolute program path: " + program.string());

    Fd out_r, out_w, err_r, err_w;
    int p[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child. The dup2 actions below still give
    // the child its copies on descriptors 1 and 2, because dup2 clears close-on-exec on the new
    // descriptor.
    if (::pipe2(p, O_CLOEXEC) != 0) return Error(std::strerror(errno));
    out_r.fd = p[0], out_w.fd = p[1];
    if (::pipe2(p, O_CLOEXEC) != 0) return Error(std::strerror(errno));
    err_r.fd = p[0], err_w.fd = p[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_w.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_w.fd, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Where glibc provides it, this closes every descriptor from 3 upward in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so the time limit can end the child and everything it started.
    posix_spawnattr_setpgroup(&attr, 0);
    // These signals are reset to their default action in the child, so a SIGPIPE, SIGINT or
    // SIGTERM ignored by this process is not inherited. The empty mask below likewise unblocks
    // every signal.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv_s;
    argv_s.push_back(program.string());
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into argv_s and envp points into env_s, so both string vectors must outlive the
    // spawn call.
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s = merged_environment(options.env_overrides);
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return Error(std::strerror(rc));
    // The parent's write ends must be closed here, or the reads would never see end of file after
    // the child exits.
    out_w.close();
    err_w.close();

    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    // Reads one chunk at a time. Bytes beyond max_output_bytes are still read, so the pipe keeps
    // draining, but they are dropped. End of file or a real error closes the descriptor, which
    // removes that stream from polling.
    auto drain = [&](Fd& fd, std::string& sink) {
        char buf[8192];
        ssize_t n = ::read(fd.fd, buf, sizeof buf);
        if (n > 0) {
            size_t room = options.max_output_bytes > sink.size() ? options.max_output_bytes - sink.size() : 0;
            sink.append(buf, std::min<size_t>(room, size_t(n)));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            fd.close();
        }
    };
    while (out_r.fd >= 0 || err_r.fd >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            break;
        }
        pollfd fds[2];
        int n = 0;
        if (out_r.fd >= 0) fds[n++] = {out_r.fd, POLLIN, 0};
        if (err_r.fd >= 0) fds[n++] = {err_r.fd, POLLIN, 0};
        // Each poll waits at most one second, so the deadline is re-checked often. A poll error
        // other than EINTR stops the reading loop.
        int ready = ::poll(fds, nfds_t(n), int(std::min<int64_t>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; i < n && ready > 0; ++i) {
            // POLLHUP and POLLERR also lead to a read, which returns 0 or fails and so closes the
            // descriptor.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (fds[i].fd == out_r.fd) drain(out_r, result.out);
            else drain(err_r, result.err);
        }
    }

    // Both outputs closed: the child is ending. Wait for it within what is left of the limit.
    int status = 0;
    bool reaped = false;
    // Polls waitpid every 2 ms instead of blocking, so the deadline still applies after both
    // outputs have closed.
    while (!result.timed_out) {
        pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR)) {
            reaped = w == pid;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) result.timed_out = true;
        else ::usleep(2000);
    }
    // The negative pid targets the group created by setpgroup(0), whose id equals the child's pid.
    // After the kill, a blocking wait reaps the child.
    if (result.timed_out) {
        ::kill(-pid, SIGKILL);  // the child and whatever it started in its group
        if (!reaped) {
            pid_t w;
            while ((w = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
            }
            reaped = w == pid;
        }
    }
    // A child that could not be reaped leaves the result without an exit status.
    if (!reaped) return result;
    // If the time limit was reached, a child that happened to exit normally still counts as timed
    // out and not exited.
    if (WIFEXITED(status) && !result.timed_out) {
        result.exited = true;
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

// Walks the colon-separated entries while start <= size, so a trailing ':' yields one last empty
// entry, which is skipped like any relative entry. A name containing '/' is refused, so the search
// cannot leave the listed directories. For example, "relative/bin:/bin" with "sh" skips the first
// entry and checks /bin/sh.
std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path_value) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    size_t start = 0;
    while (start <= path_value.size()) {
        size_t end = path_value.find(':', start);
        if (end == std::string_view::npos) end = path_value.size();
        std::string_view dir = path_value.substr(start, end - start);
        if (!dir.empty() && dir.front() == '/') {
            std::filesystem::path candidate = std::filesystem::path(std::string(dir)) / std::string(name);
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// If PATH is unset, nothing is searched.
std::optional<std::filesystem::path> find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    return find_on_path(name, path ? path : "");
}

// Reads the sequence length from the lead byte, checks that many continuation bytes, then rejects
// overlong forms, values above U+10FFFF and surrogates. Each failure emits one U+FFFD and resumes
// at the next byte, so a trailing "\xE3\x81" gives two replacements.
std::string sanitize_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k)
            ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (ok && len > 1) {
            // Keeps the lead byte's payload bits: 0xFF >> (len + 1) is 0x1F for two bytes, 0x0F
            // for three and 0x07 for four.
            uint32_t cp = c & (0xFF >> (len + 1));
            for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            ok = !(len == 2 && cp < 0x80) && !(len == 3 && cp < 0x800) && !(len == 4 && cp < 0x10000) &&
                 cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            i += 1;
        }
    }
    return out;
}

// Trims space, tab, CR, LF, form feed and vertical tab; text made only of these gives an empty
// string.
std::string trim(std::string_view t) {
    const char* ws = " \t\r\n\f\v";
    size_t b = t.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    size_t e = t.find_last_not_of(ws);
    return std::string(t.substr(b, e - b + 1));
}

}  // namespace trelluna
