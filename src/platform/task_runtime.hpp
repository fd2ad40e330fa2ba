// Worker threads for command bodies plus a growing pool for blocking work (file and archive I/O).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace trelluna {

class TaskRuntime {
public:
    using Task = std::function<void()>;

    // `workers` fixed threads; the blocking pool starts empty and grows up to `max_blocking`.
    explicit TaskRuntime(size_t workers = 0, size_t max_blocking = 64);
    ~TaskRuntime();
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    void spawn(Task task);
    void spawn_blocking(Task task);

    // Waits until every queued and running task has finished (used by tests and at shutdown).
    void drain();

private:
    struct Pool {
        std::mutex mu;
        std::condition_variable cv;
        std::condition_variable idle_cv;
        std::deque<Task> queue;
        std::vector<std::thread> threads;
        size_t idle = 0;
        size_t running = 0;
        bool stopping = false;
    };
    static void run_worker(Pool& pool);
    void push(Pool& pool, Task task, size_t max_threads);
    static void drain_pool(Pool& pool);
    static void stop_pool(Pool& pool);

    Pool workers_;
    Pool blocking_;
    size_t max_workers_;
    size_t max_blocking_;
};

}  // namespace trelluna
