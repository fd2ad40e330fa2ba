#pragma once

#include <functional>

namespace trelluna {

// Runs `fn` on the GTK main loop; callable from any thread. Results and events reach the page only
// this way, never from a worker thread directly.
void run_on_main(std::function<void()> fn);

}  // namespace trelluna
