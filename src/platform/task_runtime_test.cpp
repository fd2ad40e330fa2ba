/*
 * Checks that every task runs even when some throw, that blocking tasks get threads of their own
 * so a worker task is not held up, and that destruction runs work still queued.
 */
#include "platform/task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace trelluna {
namespace {

TEST(TaskRuntime, RunsEveryTaskAndSurvivesThrowingOnes) {
    std::atomic<int> done{0};
    {
        TaskRuntime rt(2, 4);
        for (int i = 0; i < 100; ++i) {
            rt.spawn([&, i] {
                if (i % 10 == 0) throw std::runtime_error("task failure");
                ++done;
            });
            rt.spawn_blocking([&] { ++done; });
        }
        rt.drain();
        // Ten worker tasks (i = 0, 10, …, 90) throw, leaving 90 worker increments plus 100
        // blocking ones.
        EXPECT_EQ(done.load(), 190);
    }
}

TEST(TaskRuntime, BlockingWorkDoesNotStarveWorkers) {
    TaskRuntime rt(1, 8);
    std::atomic<bool> release{false};
    std::atomic<int> blocked{0};
    for (int i = 0; i < 4; ++i)
        rt.spawn_blocking([&] {
            ++blocked;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    std::atomic<bool> worker_ran{false};
    rt.spawn([&] { worker_ran = true; });
    // Polls for up to about two seconds, since the threads start asynchronously.
    for (int i = 0; i < 2000 && !(worker_ran && blocked == 4); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(worker_ran);
    EXPECT_EQ(blocked.load(), 4);  // all four blocking tasks run at once on their own threads
    release = true;
    rt.drain();
}

TEST(TaskRuntime, DestructorFinishesQueuedWork) {
    std::atomic<int> done{0};
    {
        TaskRuntime rt(1, 1);
        // No drain here: the destructor alone must run all twenty.
        for (int i = 0; i < 20; ++i) rt.spawn([&] { ++done; });
    }
    EXPECT_EQ(done.load(), 20);
}

}  // namespace
}  // namespace trelluna
