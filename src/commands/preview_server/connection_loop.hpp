// The preview server's front stage: one event thread accepts loopback connections and reads each
// request head without blocking; only a connection with a whole head (and its small body) goes to
// a worker, which answers it through the HTTP server's request handling. Idle and slow clients
// therefore hold no worker, a connection that has not sent a whole head within a short time is
// closed, and stop returns at once whatever the clients do.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace trelluna {

struct ConnectionLoopOptions {
    // From accept, or from the end of the previous answer on a kept-alive connection.
    std::chrono::milliseconds head_timeout{3000};
    // Longest wait for one read or write while a worker answers.
    std::chrono::milliseconds io_timeout{2000};
    size_t workers = 8;
    size_t max_connections = 1024;
    size_t max_head_bytes = 16 * 1024;
    size_t max_body_bytes = 64 * 1024;
};

// Answers one request read from `stream`, whose first bytes, `head`, hold the whole request head
// (and any small body after it); `closing` asks for "Connection: close". Returns false when the
// connection must be closed; `closed` tells that the request asked for it.
using ServeRequest =
    std::function<bool(httplib::Stream& stream, std::string_view head, bool closing, bool& closed)>;

class ConnectionLoop {
public:
    // Binds 127.0.0.1 on a free port and starts the event thread and the workers.
    static std::unique_ptr<ConnectionLoop> start(ServeRequest serve, ConnectionLoopOptions options,
                                                 std::string& error);
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;

    uint16_t port() const;
    // False once the event thread has ended (stopped or failed).
    bool alive() const;
    // Closes every connection and ends all threads; answers under way are cut off.
    void stop();

    struct State;

private:
    explicit ConnectionLoop(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace trelluna
