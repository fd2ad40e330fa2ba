#include "platform/web_processes.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace trelluna {
namespace {

// Processes end all the time on a busy machine, some between the opening of their /proc entry
// and its reading; the scan passes over them.
TEST(RunningChildren, ProcessesEndingDuringTheScanAreSkipped) {
    std::atomic<bool> stop = false;
    std::vector<std::thread> churn;
    for (int i = 0; i < 4; ++i)
        churn.emplace_back([&] {
            while (!stop) {
                const pid_t pid = fork();
                if (pid == 0) _exit(0);
                if (pid > 0) waitpid(pid, nullptr, 0);
            }
        });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    bool threw = false;
    while (!threw && std::chrono::steady_clock::now() < until) {
        try {
            running_children("WebKit");
        } catch (const std::exception&) {
            threw = true;
        }
    }
    stop = true;
    for (auto& t : churn) t.join();
    EXPECT_FALSE(threw);
}

}  // namespace
}  // namespace trelluna
