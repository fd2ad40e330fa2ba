// The system's error text as the page sees it: the message, then " (os error N)".
#pragma once

#include <string>
#include <system_error>

#include "common/result.hpp"

namespace trelluna {

std::string os_error_text(int err);
inline std::string os_error_text(const std::error_code& ec) {
    return ec.category() == std::generic_category() || ec.category() == std::system_category()
               ? os_error_text(ec.value())
               : ec.message();
}
inline Error os_error(int err) { return Error(os_error_text(err)); }
inline Error os_error(const std::error_code& ec) { return Error(os_error_text(ec)); }

}  // namespace trelluna
