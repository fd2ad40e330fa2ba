/*
 * Formats an errno value as the generic category's message followed by its number.
 */
#include "common/os_error.hpp"

#include <cstring>

namespace trelluna {

std::string os_error_text(int err) {
    return std::generic_category().message(err) + " (os error " + std::to_string(err) + ")";
}

}  // namespace trelluna
