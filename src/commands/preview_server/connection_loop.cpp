/*
 * Runs a loopback HTTP front stage. One event thread accepts connections and uses epoll to buffer
 * each request head. A pool of worker threads answers every connection whose head, and small body,
 * has fully arrived, by calling the ServeRequest callback over a ConnectionStream. A connection
 * moves between the event thread's waiting map, the work deque that workers drain, and the
 * returned vector that workers fill with kept-alive connections before signalling the eventfd; the
 * two queues and open_count are guarded by State::mu. stop sets the stopping flag, wakes both
 * sides, joins every thread and closes whatever is still queued.
 */
#include "commands/preview_server/connection_loop.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace trelluna {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kSlice{50};  // how soon a waiting worker notices a stop

// One client socket as it passes between the event thread and the workers; deadline is when a
// whole head must have arrived, set afresh each time watch takes the connection.
struct Connection {
    int fd = -1;
    std::string pending;  // bytes received and not yet consumed
    Clock::time_point deadline;
};

// Whether `head` ends a request head, and the body bytes that belong with it.
bool head_is_complete(const std::string& data, size_t max_body, bool& complete) {
    // Accepts CRLF CRLF or, failing that, a bare LF LF as the end of the head; skip is the
    // terminator's length, so end + skip is where the body starts.
    size_t end = data.find("\r\n\r\n");
    size_t skip = 4;
    if (end == std::string::npos) {
        end = data.find("\n\n");
        skip = 2;
    }
    // With no terminator it returns false and leaves complete untouched, so the caller must
    // initialise it.
    if (end == std::string::npos) return false;
    // A small body comes along with its head, so a worker never waits for a slow one.
    uint64_t length = 0;
    // Only the head is lowercased and searched, so a Content-Length line inside the body is never
    // matched, and the leading newline keeps the request line from matching.
    std::string lower = data.substr(0, end);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (size_t at = lower.find("\ncontent-length:"); at != std::string::npos) {
        // 16 skips the newline plus the 15 characters of "content-length:"; the digit loop that
        // follows stops adding once the value exceeds max_body, so it stays bounded rather than
        // growing with every digit.
        const char* p = lower.c_str() + at + 16;
        while (*p == ' ' || *p == '\t') ++p;
        while (*p >= '0' && *p <= '9' && length <= max_body) length = length * 10 + uint64_t(*p++ - '0');
    }
    // A declared length over max_body counts as complete, so it is handed on at once instead of
    // buffered; otherwise the whole body must be present. Example: end = 100 with CRLF CRLF and
    // Content-Length 20 needs data.size() >= 124.
    complete = length > max_body || data.size() >= end + skip + length;
    return true;
}

}  // namespace

// Shared through shared_ptr by the handle, the event thread and every worker, whose lambdas each
// hold a copy; the destructor closes the three descriptors it owns.
struct ConnectionLoop::State {
    ServeRequest serve;
    ConnectionLoopOptions options;
    int listen_fd = -1;
    // An eventfd watched by the event thread; writing to it makes epoll_wait return for returned
    // connections or for a stop.
    int wake_fd = -1;
    int epoll_fd = -1;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    // Set only at the end of run_loop; alive reads it.
    std::atomic<bool> loop_done{false};
    std::thread loop;
    std::vector<std::thread> workers;

    // Guards work, returned and open_count; stop also stores stopping under it, so a worker
    // between testing its wait predicate and sleeping cannot miss the notify.
    std::mutex mu;
    std::condition_variable work_ready;
    std::deque<Connection> work;      // whole heads, for the workers
    std::vector<Connection> returned; // kept-alive connections, back to the event thread
    size_t open_count = 0;            // connections anywhere, for the limit

    ~State() {
        for (int fd : {listen_fd, wake_fd, epoll_fd})
            if (fd >= 0) ::close(fd);
    }

    void wake() {
        uint64_t one = 1;
        (void)!::write(wake_fd, &one, sizeof one);
    }

    // Closes the socket, marks it -1 and gives its slot in open_count back; it takes mu itself, so
    // callers must not already hold it.
    void close_connection(Connection& c) {
        if (c.fd >= 0) ::close(c.fd);
        c.fd = -1;
        std::lock_guard lock(mu);
        --open_count;
    }

    void run_loop();
    void run_worker();
};

namespace {

// A connection as the HTTP server reads and writes it: first the bytes the event thread already
// received, then the socket, each wait bounded and cut short by a stop.
class ConnectionStream final : public httplib::Stream {
public:
    // Holds references only: the Connection lives on the worker's stack and the options and stop
    // flag live in State, all outliving the stream.
    ConnectionStream(Connection& c, const ConnectionLoopOptions& options, const std::atomic<bool>& stopping)
        : c_(c), options_(options), stopping_(stopping) {}

    bool is_readable() const override { return pos_ < c_.pending.size() || wait(POLLIN); }
    bool is_writable() const override { return wait(POLLOUT); }

    // Hands out the bytes the event thread already buffered first, in pieces of at most size; only
    // when they run out does it wait up to io_timeout and recv, returning -1 on timeout or stop
    // and 0 when the peer closed.
    ssize_t read(char* ptr, size_t size) override {
        if (pos_ < c_.pending.size()) {
            const size_t n = std::min(size, c_.pending.size() - pos_);
            std::memcpy(ptr, c_.pending.data() + pos_, n);
            pos_ += n;
            return static_cast<ssize_t>(n);
        }
        if (!wait(POLLIN)) return -1;
        ssize_t n;
        do n = ::recv(c_.fd, ptr, size, 0);
        while (n < 0 && errno == EINTR);
        return n;
    }

    // The socket is nonblocking, so each send follows a bounded wait and may write only part of
    // the buffer; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    ssize_t write(const char* ptr, size_t size) override {
        if (!wait(POLLOUT)) return -1;
        ssize_t n;
        do n = ::send(c_.fd, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
    socket_t socket() const override { return c_.fd; }

    // The bytes received beyond what the answered request used (a pipelined next request).
    std::string leftover() const { return c_.pending.substr(std::min(pos_, c_.pending.size())); }

private:
    // Polls in slices of at most kSlice until io_timeout runs out, so a stop is seen within about
    // 50 ms. Example: a 2000 ms timeout allows about 40 polls. Hangup and error count as ready, so
    // the following recv or send reports the failure instead of waiting on.
    bool wait(short events) const {
        const auto end = Clock::now() + options_.io_timeout;
        while (!stopping_.load()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{c_.fd, events, 0};
            const int r = ::poll(&p, 1, static_cast<int>(std::min(left, kSlice).count()));
            if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
            if (r < 0 && errno != EINTR) return false;
        }
        return false;
    }

    // Fills ip and port only on success, reading the address as IPv4, which matches the AF_INET
    // listener; on failure both are left as they were.
    template <typename Lookup>
    void address(Lookup lookup, std::string& ip, int& port) const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        if (lookup(c_.fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(a.sin_port);
    }

    Connection& c_;
    const ConnectionLoopOptions& options_;
    const std::atomic<bool>& stopping_;
    size_t pos_ = 0;
};

}  // namespace

// Takes one queued connection at a time, answers one request on it through serve, then either
// closes it or hands it back to the event thread.
void ConnectionLoop::State::run_worker() {
    for (;;) {
        Connection c;
        {
            std::unique_lock lock(mu);
            work_ready.wait(lock, [&] { return stopping.load() || !work.empty(); });
            // stopping is checked before the queue, so on stop a worker exits even with work still
            // queued; stop closes those sockets.
            if (stopping.load()) return;
            c = std::move(work.front());
            work.pop_front();
        }
        ConnectionStream stream(c, options, stopping);
        bool closed = false;
        // The connection is kept only if serve succeeds, the request did not ask to close, and no
        // stop began while it was answered.
        const bool keep = serve(stream, c.pending, false, closed) && !closed && !stopping.load();
        if (!keep) {
            close_connection(c);
            continue;
        }
        // Bytes beyond what this request consumed become the start of the next head, so a
        // pipelined request is not lost.
        c.pending = stream.leftover();
        {
            std::lock_guard lock(mu);
            returned.push_back(std::move(c));
        }
        wake();
    }
}

// Only this thread touches waiting, so the map needs no lock; mu is taken just for the hand-offs
// through work and returned and for open_count.
void ConnectionLoop::State::run_loop() {
    std::unordered_map<int, Connection> waiting;  // connections whose next head is still coming
    // Removes the fd from epoll before closing it; a second call for the same fd finds no entry
    // and does nothing.
    auto close_waiting = [&](int fd) {
        auto it = waiting.find(fd);
        if (it == waiting.end()) return;
        ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
        close_connection(it->second);
        waiting.erase(it);
    };
    // Hands the connection on when its head is whole; false when it is still waiting.
    auto dispatch_if_complete = [&](int fd) {
        Connection& c = waiting.at(fd);
        bool body_complete = false;
        const bool head = head_is_complete(c.pending, options.max_body_bytes, body_complete);
        if (!head) {
            // Without a whole head, more than max_head_bytes buffered closes the connection; a
            // head whose body is still arriving waits, bounded only by the deadline.
            if (c.pending.size() > options.max_head_bytes) close_waiting(fd);
            return;
        }
        if (!body_complete) return;
        ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
        {
            std::lock_guard lock(mu);
            work.push_back(std::move(c));
        }
        // Erased by fd because c refers to the map entry that was just moved from.
        waiting.erase(fd);
        work_ready.notify_one();
    };
    // Gives the connection a fresh head_timeout deadline and adds it to epoll; if it already
    // carries pipelined bytes it tries to dispatch at once, since epoll never reports bytes that
    // were already read.
    auto watch = [&](Connection c) {
        const int fd = c.fd;
        c.deadline = Clock::now() + options.head_timeout;
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.fd = fd;
        if (::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, fd, &ev) != 0) {
            close_connection(c);
            return;
        }
        waiting.emplace(fd, std::move(c));
        if (!waiting.at(fd).pending.empty()) dispatch_if_complete(fd);
    };

    // epoll is level-triggered here, so ready sockets beyond these 64 are reported again on the
    // next pass.
    std::vector<epoll_event> events(64);
    char buf[16 * 1024];
    while (!stopping.load()) {
        // Waits at most one second, or until the earliest head deadline; the +1 makes up for
        // truncation to milliseconds. Example: a deadline 12.4 ms away casts to 12, so the wait is
        // 13 ms.
        auto next = Clock::now() + std::chrono::seconds(1);
        for (const auto& [fd, c] : waiting) next = std::min(next, c.deadline);
        const auto wait_ms = std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count() + 1);
        const int n = ::epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), static_cast<int>(wait_ms));
        // Any epoll error other than EINTR ends the loop, after which alive reports false.
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            // Reading the counter resets the eventfd so it stops being readable, then every
            // returned connection is watched again.
            if (fd == wake_fd) {
                uint64_t count;
                (void)!::read(wake_fd, &count, sizeof count);
                std::vector<Connection> back;
                {
                    std::lock_guard lock(mu);
                    back.swap(returned);
                }
                for (Connection& c : back) watch(std::move(c));
            } else if (fd == listen_fd) {
                // Accepts until accept4 fails, which on the nonblocking listener includes an empty
                // backlog.
                for (;;) {
                    const int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (client < 0) break;
                    {
                        std::lock_guard lock(mu);
                        // Over the limit, the new socket is closed at once without an answer and
                        // never counted.
                        if (open_count >= options.max_connections) {
                            ::close(client);
                            continue;
                        }
                        ++open_count;
                    }
                    watch(Connection{client, {}, {}});
                }
            } else if (waiting.count(fd)) {
                // Reads until the socket would block, so the level-triggered epoll does not report
                // data that is already buffered.
                for (;;) {
                    const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
                    if (got > 0) {
                        waiting.at(fd).pending.append(buf, static_cast<size_t>(got));
                        // Stops reading once more than max_head_bytes + max_body_bytes (81920 with
                        // the defaults) are buffered, bounding memory per connection; the rest
                        // stays in the socket.
                        if (waiting.at(fd).pending.size() > options.max_head_bytes + options.max_body_bytes) break;
                        continue;
                    }
                    // recv returning 0 means the peer closed; any error other than would-block or
                    // EINTR also closes.
                    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                        close_waiting(fd);
                        break;
                    }
                    if (errno == EINTR) continue;
                    // Would block: everything available has been read, so check for a whole head.
                    dispatch_if_complete(fd);
                    break;
                }
                // When reading stopped at the size cap, dispatch_if_complete has not run yet, so
                // the buffered bytes are judged now rather than on the next readable event.
                if (waiting.count(fd) && waiting.at(fd).pending.size() > options.max_head_bytes + options.max_body_bytes)
                    dispatch_if_complete(fd);
            }
        }
        // A client that has not sent a whole head in time loses its connection.
        const auto now = Clock::now();
        // Collected first because close_waiting erases from waiting, which would invalidate this
        // loop's iterators.
        std::vector<int> late;
        for (const auto& [fd, c] : waiting)
            if (c.deadline <= now) late.push_back(fd);
        for (int fd : late) close_waiting(fd);
    }
    // Closes the connections still waiting for a head; those queued for workers or returned by
    // them are closed by stop.
    for (auto& [fd, c] : waiting) close_connection(c);
    waiting.clear();
    loop_done.store(true);
}

// Sets up the listener, the eventfd and epoll, then the threads; any setup failure writes the step
// and the errno text into error and returns null, and State's destructor closes whatever was
// opened.
std::unique_ptr<ConnectionLoop> ConnectionLoop::start(ServeRequest serve, ConnectionLoopOptions options,
                                                      std::string& error) {
    auto state = std::make_shared<State>();
    state->serve = std::move(serve);
    state->options = options;
    auto fail = [&](const char* what) -> std::unique_ptr<ConnectionLoop> {
        error = std::string(what) + ": " + std::strerror(errno);
        return nullptr;
    };
    state->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (state->listen_fd < 0) return fail("failed to bind preview server");
    const int yes = 1;
    ::setsockopt(state->listen_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // sin_port stays 0, so the kernel picks a free port; getsockname reads it back into addr.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(state->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(state->listen_fd, 512) != 0 ||
        ::getsockname(state->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return fail("failed to bind preview server");
    state->port = ntohs(addr.sin_port);
    state->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    state->epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (state->wake_fd < 0 || state->epoll_fd < 0) return fail("failed to start preview server");
    // Both are watched level-triggered for input; client sockets are added later by watch.
    for (int fd : {state->listen_fd, state->wake_fd}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (::epoll_ctl(state->epoll_fd, EPOLL_CTL_ADD, fd, &ev) != 0) return fail("failed to start preview server");
    }
    // Made before any thread starts, so if starting one throws, stop can join the threads already
    // running.
    std::unique_ptr<ConnectionLoop> loop(new ConnectionLoop(state));
    try {
        // At least one worker runs even when options.workers is 0.
        for (size_t i = 0; i < std::max<size_t>(1, options.workers); ++i)
            state->workers.emplace_back([state] { state->run_worker(); });
        state->loop = std::thread([state] { state->run_loop(); });
    } catch (const std::exception& e) {
        error = std::string("failed to start preview server thread: ") + e.what();
        loop->stop();
        return nullptr;
    }
    return loop;
}

// A second stop finds nothing left to join or close, so destroying a stopped loop does no further
// work.
ConnectionLoop::~ConnectionLoop() { stop(); }

uint16_t ConnectionLoop::port() const { return state_->port; }

bool ConnectionLoop::alive() const { return !state_->loop_done.load(); }

void ConnectionLoop::stop() {
    {
        std::lock_guard lock(state_->mu);
        state_->stopping.store(true);
    }
    state_->work_ready.notify_all();
    state_->wake();
    // Workers may still push to returned until they are joined, so the queues are emptied only
    // after every join.
    if (state_->loop.joinable()) state_->loop.join();
    for (auto& w : state_->workers)
        if (w.joinable()) w.join();
    state_->workers.clear();
    std::lock_guard lock(state_->mu);
    // These sockets are closed directly, without going through close_connection, so open_count is
    // not decremented for them.
    for (Connection& c : state_->work) ::close(c.fd);
    for (Connection& c : state_->returned) ::close(c.fd);
    state_->work.clear();
    state_->returned.clear();
}

}  // namespace trelluna
