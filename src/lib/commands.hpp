// The host's command table: every command the page can call by name.
#pragma once

#include "lib/dispatcher.hpp"

namespace trelluna {

void register_commands(Dispatcher& dispatcher);

}  // namespace trelluna
