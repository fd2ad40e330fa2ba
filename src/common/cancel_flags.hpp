// The process-wide cancellation flags: one for exports, one for cache migrations. A long job
// clears its flag when it starts and checks it between steps; the page's cancel command sets it.
#pragma once

#include <atomic>

namespace trelluna {

std::atomic<bool>& export_cancel_flag();
std::atomic<bool>& migration_cancel_flag();

}  // namespace trelluna
