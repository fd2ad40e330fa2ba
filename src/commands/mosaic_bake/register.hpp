#pragma once

#include "common/command.hpp"

namespace trelluna {

// bake_mosaics, bake_mosaics_to_file
void register_mosaic_bake_commands(CommandRegistry& registry);

}  // namespace trelluna
