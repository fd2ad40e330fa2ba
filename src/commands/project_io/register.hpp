#pragma once

#include "common/command.hpp"

namespace trelluna {

// save_project, load_project.
void register_project_io_commands(CommandRegistry& registry);

}  // namespace trelluna
