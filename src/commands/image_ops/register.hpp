#pragma once

#include "common/command.hpp"

namespace trelluna {

// resize_image
void register_image_ops_commands(CommandRegistry& registry);

}  // namespace trelluna
