/*
 * Runs tasks on two independent pools, one for ordinary work and one for blocking work. Each pool
 * is a mutex-guarded queue served by threads that are started on demand, up to that pool's cap.
 * spawn and spawn_blocking only enqueue through push, and run_worker threads take tasks off the
 * queue and run them outside the lock. drain waits on each pool's idle_cv until it is quiet. The
 * destructor stops both pools, and their threads finish the queue before they are joined.
 */
#include "platform/task_runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace trelluna {

// With workers 0 the cap is the hardware thread count, but never below 2; max_blocking 0 becomes
// 1.
TaskRuntime::TaskRuntime(size_t workers, size_t max_blocking)
    : max_workers_(workers ? workers : std::max(2u, std::thread::hardware_concurrency())),
      max_blocking_(std::max<size_t>(1, max_blocking)) {}

TaskRuntime::~TaskRuntime() {
    stop_pool(workers_);
    stop_pool(blocking_);
}

void TaskRuntime::spawn(Task task) { push(workers_, std::move(task), max_workers_); }

void TaskRuntime::spawn_blocking(Task task) { push(blocking_, std::move(task), max_blocking_); }

void TaskRuntime::push(Pool& pool, Task task, size_t max_threads) {
    std::lock_guard lock(pool.mu);
    pool.queue.push_back(std::move(task));
    // Threads are started lazily: an idle one takes the task, otherwise a new one is added.
    if (pool.idle < pool.queue.size() && pool.threads.size() < max_threads) {
        pool.threads.emplace_back([&pool] { run_worker(pool); });
    }
    pool.cv.notify_one();
}

void TaskRuntime::run_worker(Pool& pool) {
    std::unique_lock lock(pool.mu);
    for (;;) {
        // idle counts only threads parked in the wait, which is the number push compares against
        // the queue length.
        ++pool.idle;
        pool.cv.wait(lock, [&] { return pool.stopping || !pool.queue.empty(); });
        --pool.idle;
        if (pool.queue.empty()) return;  // stopping with nothing left
        Task task = std::move(pool.queue.front());
        pool.queue.pop_front();
        ++pool.running;
        // Unlocked so that a running task can push onto its own pool without deadlocking on
        // pool.mu.
        lock.unlock();
        try {
            task();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[runtime] task failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "[runtime] task failed\n");
        }
        lock.lock();
        --pool.running;
        if (pool.running == 0 && pool.queue.empty()) pool.idle_cv.notify_all();
    }
}

void TaskRuntime::drain_pool(Pool& pool) {
    std::unique_lock lock(pool.mu);
    pool.idle_cv.wait(lock, [&] { return pool.running == 0 && pool.queue.empty(); });
}

void TaskRuntime::drain() {
    // Blocking work may be queued by workers and vice versa, so settle both until quiet.
    for (int i = 0; i < 3; ++i) {
        drain_pool(workers_);
        drain_pool(blocking_);
    }
}

void TaskRuntime::stop_pool(Pool& pool) {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(pool.mu);
        pool.stopping = true;
        threads.swap(pool.threads);
    }
    pool.cv.notify_all();
    for (auto& t : threads) t.join();
}

}  // namespace trelluna
