#include "commands/app_settings/register.hpp"

namespace trelluna {

void register_app_settings_commands(CommandRegistry&) {}

}  // namespace trelluna
