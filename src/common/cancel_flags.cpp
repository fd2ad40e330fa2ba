/*
 * Each accessor returns its own function-local static flag, which starts false and is shared
 * across the process.
 */
#include "common/cancel_flags.hpp"

namespace trelluna {

std::atomic<bool>& export_cancel_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

std::atomic<bool>& migration_cancel_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace trelluna
