// The web view's helper processes (web content, network, GPU): children of this process that go
// on writing into the profile and shader caches for a moment after the view is gone.
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace trelluna {

// Children of this process whose name begins with `name_prefix` and that have not exited yet (a
// child that has exited but is not reaped yet has closed its files and does not count).
std::vector<pid_t> running_children(std::string_view name_prefix);

// Runs the main loop until no web-view helper process of ours runs, or the time is up; true when
// none runs.
bool wait_for_web_processes(std::chrono::milliseconds limit);

}  // namespace trelluna
