/*
 * Tests run_child against real programs: literal argument passing, separate capture of both
 * outputs, the output cap, environment overrides, the process-group kill at the time limit and
 * start failures. It also tests the PATH search and the text helpers.
 */
#include "common/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace trelluna {
namespace {

using namespace std::chrono_literals;

// Reads the state letter two characters after the last ')' in /proc/<pid>/stat. The search starts
// from the end because the command name in parentheses may itself contain ')'.
bool process_gone(long pid) {
    // Gone, or a zombie waiting for a parent that is not ours.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(ChildProcess, PassesArgumentsLiterallyAndCapturesBothOutputs) {
    // No shell is involved, so the quotes, '$', ';' and spaces reach echo unchanged.
    auto r = run_child("/bin/echo", {"a b", "$HOME", ";", "rm -rf /", "'\""});
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_TRUE(r->exited);
    EXPECT_EQ(r->exit_code, 0);
    EXPECT_EQ(r->out, "a b $HOME ; rm -rf / '\"\n");

    auto both = run_child("/bin/sh", {"-c", "echo out; echo err >&2; cat; exit 3"});
    ASSERT_TRUE(both.ok());
    EXPECT_EQ(both->exit_code, 3);
    EXPECT_EQ(both->out, "out\n");  // standard input is empty: cat ends at once
    EXPECT_EQ(both->err, "err\n");

    ChildOptions small;
    small.max_output_bytes = 1000;
    // 3,000,000 bytes far exceed the 1000-byte cap. The stderr line still arriving shows the
    // dropped output did not hold up the child.
    auto big = run_child("/bin/sh", {"-c", "head -c 3000000 /dev/zero; echo done >&2"}, small);
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(big->out.size(), 1000u);
    EXPECT_EQ(big->err, "done\n");

    ChildOptions env;
    env.env_overrides = {"TRELLUNA_PROBE=42"};
    EXPECT_EQ(run_child("/bin/sh", {"-c", "echo $TRELLUNA_PROBE"}, env)->out, "42\n");
}

TEST(ChildProcess, TimeLimitKillsTheWholeProcessGroup) {
    ChildOptions options;
    options.timeout = 500ms;
    auto start = std::chrono::steady_clock::now();
    // The shell prints the background sleep's pid and then waits. The time limit must also kill
    // that grandchild, since it shares the shell's process group.
    auto r = run_child("/bin/sh", {"-c", "sleep 60 & echo $!; sleep 60"}, options);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->exited);
    EXPECT_LT(took, 5s);
    long grandchild = std::stol(r->out);
    // Allows up to about 2 seconds (100 × 20 ms) for the kill to take effect.
    for (int i = 0; i < 100 && !process_gone(grandchild); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(process_gone(grandchild));
}

TEST(ChildProcess, StartFailuresAndTheProgramSearch) {
    EXPECT_FALSE(run_child("/no/such/program", {}).ok());
    EXPECT_FALSE(run_child("echo", {}).ok());  // never looked up relative to anything
    EXPECT_EQ(find_on_path("sh", "relative/bin:/bin"), std::filesystem::path("/bin/sh"));
    // This path value holds only relative and empty entries, so nothing is searched.
    EXPECT_FALSE(find_on_path("sh", "bin:.:"));
    EXPECT_FALSE(find_on_path("../sh", "/bin"));
    EXPECT_FALSE(find_on_path("passwd", "/etc"));  // not executable
}

TEST(ChildProcess, OutputTextHelpers) {
    EXPECT_EQ(sanitize_utf8("ok é \xFF end \xE3\x81"), "ok é \xEF\xBF\xBD end \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(sanitize_utf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
    EXPECT_EQ(trim("  \r\n text \t\n"), "text");
    EXPECT_EQ(trim(" \n"), "");
}

}  // namespace
}  // namespace trelluna
