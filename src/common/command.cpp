/*
 * Shared helpers for host commands: event-name validation, the progress payload sender, and the
 * plain-text rejection for a missing argument.
 */
#include "common/command.hpp"

namespace trelluna {

bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

void emit_progress(EventSink& sink, const std::string& event, const std::string& stage,
                   uint64_t current, uint64_t total, std::optional<std::string> message) {
    // "message" is always present and is null unless given, so the ordered payload always has the
    // same four keys in the same order.
    Json payload{{"stage", stage}, {"current", current}, {"total", total}, {"message", nullptr}};
    if (message) payload["message"] = *message;
    sink.emit(event, std::move(payload));
}

std::string invalid_args_text(const std::string& command, const std::string& key,
                              const std::string& detail) {
    return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

std::optional<Outcome> require_arg(const Json& args, const std::string& key,
                                   const std::string& command, Json& out) {
    // Arguments that are not an object count as missing the key. For example, command "open"
    // without "path" rejects with "invalid args `path` for command `open`: command open missing
    // required key path".
    if (!args.is_object() || !args.contains(key))
        return Outcome::plain_rejection(
            invalid_args_text(command, key, "command " + command + " missing required key " + key));
    out = args.at(key);
    // nullopt means out now holds the argument and the caller may continue.
    return std::nullopt;
}

}  // namespace trelluna
