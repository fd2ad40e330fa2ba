#include "lib/commands.hpp"

#include <filesystem>

#include "commands/app_settings/register.hpp"
#include "commands/convert_office/register.hpp"
#include "commands/image_ops/register.hpp"
#include "commands/mosaic_bake/register.hpp"

namespace trelluna {

namespace {

Outcome path_exists(const Json& args, CommandContext&) {
    Json path;
    if (auto rejected = require_arg(args, "path", "path_exists", path)) return *rejected;
    if (!path.is_string())
        return Outcome::plain_rejection(
            invalid_args_text("path_exists", "path", "invalid type: expected a string"));
    std::error_code ec;
    return Json(std::filesystem::exists(path.get<std::string>(), ec));
}

}  // namespace

void register_commands(Dispatcher& d) {
    d.add("path_exists", CommandKind::Sync, path_exists);
    register_app_settings_commands(d);
    register_image_ops_commands(d);
    register_mosaic_bake_commands(d);
    register_convert_office_commands(d);
}

}  // namespace trelluna
