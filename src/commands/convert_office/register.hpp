#pragma once

#include "common/command.hpp"

namespace trelluna {

// convert_office_to_pdf, diagnose_converters
void register_convert_office_commands(CommandRegistry& registry);

}  // namespace trelluna
