#include "lib/commands.hpp"

#include <filesystem>

namespace trelluna {

namespace {

Outcome path_exists(const Json& args, CommandContext&) {
    auto path = require_arg(args, "path", "path_exists");
    if (!path) return Outcome::plain_rejection(path.error().message());
    if (!path->is_string())
        return Outcome::plain_rejection(
            invalid_args_text("path_exists", "path", "invalid type: expected a string"));
    std::error_code ec;
    return Json(std::filesystem::exists(path->get<std::string>(), ec));
}

}  // namespace

void register_commands(Dispatcher& d) { d.add("path_exists", CommandKind::Sync, path_exists); }

}  // namespace trelluna
