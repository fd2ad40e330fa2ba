// The cache-folder settings commands.
#pragma once

#include <functional>

#include "common/command.hpp"

namespace trelluna {

void register_app_settings_commands(CommandRegistry& registry);

// The body of set_cache_dir with the step that reads the settings back once the change is saved
// given (the command reads the settings file and resolves the folders again, as
// get_cache_dir_settings does). What the read-back gives, failure included, is the answer.
Outcome set_cache_dir_with_read_back(const Json& args,
                                     const std::function<Result<Json>()>& read_back);

}  // namespace trelluna
