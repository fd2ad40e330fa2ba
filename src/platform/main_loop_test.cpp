#include "platform/main_loop.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace trelluna {
namespace {

// A worker's call waits for the main thread even while that thread is away from its loop (as at
// start-up, at teardown or in a blocking wait), and then runs there.
TEST(RunOnMain, AWorkersCallRunsOnTheMainThreadEvenWhileItIsAwayFromTheLoop) {
    const std::thread::id main = std::this_thread::get_id();
    std::atomic<bool> ran = false;
    std::thread::id ran_on;
    std::thread worker([&] {
        run_on_main([&] {
            ran_on = std::this_thread::get_id();
            ran = true;
        });
    });
    worker.join();
    EXPECT_FALSE(ran) << "ran on the worker";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ran && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran_on, main);
}

}  // namespace
}  // namespace trelluna
