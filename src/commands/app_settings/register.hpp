#pragma once

#include "common/command.hpp"

namespace trelluna {

void register_app_settings_commands(CommandRegistry& registry);

}  // namespace trelluna
