/*
 * Decodes a command's `args` object one field at a time. The first failure is stored as the
 * rejection, and every later accessor returns an empty default. Callers can therefore read all
 * their fields and then check rejection() once.
 */
#include "commands/image_ops/command_args.hpp"

namespace trelluna {

ArgsRecord::ArgsRecord(const Json& call_args, std::string command) : command_(std::move(command)) {
    Json args;
    // A missing `args` keeps require_arg's own rejection unchanged.
    if (auto rejected = require_arg(call_args, "args", command_, args)) {
        rejection_ = std::move(rejected);
        return;
    }
    // Points into `call_args`, so that JSON must outlive this record.
    record_ = &call_args.at("args");
    if (!record_->is_object()) reject("invalid type: expected a struct");
}

void ArgsRecord::reject(const std::string& detail) {
    // Only the first failure is kept, so the message names the earliest bad field.
    if (!rejection_) rejection_ = Outcome::plain_rejection(invalid_args_text(command_, "args", detail));
}

const Json* ArgsRecord::field(const char* name, bool required) {
    if (rejection_) return nullptr;
    auto it = record_->find(name);
    // For optional fields, null counts as absent. A required field that is null is returned and
    // then fails its type check.
    if (it == record_->end() || (!required && it->is_null())) {
        if (required) reject(std::string("missing field `") + name + "`");
        return nullptr;
    }
    return &*it;
}

std::string ArgsRecord::text(const char* name) {
    const Json* v = field(name, true);
    if (!v) return {};
    if (!v->is_string()) {
        reject(std::string("invalid type for `") + name + "`: expected a string");
        return {};
    }
    return v->get<std::string>();
}

std::optional<std::string> ArgsRecord::optional_text(const char* name) {
    const Json* v = field(name, false);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
        reject(std::string("invalid type for `") + name + "`: expected a string");
        return std::nullopt;
    }
    return v->get<std::string>();
}

uint64_t ArgsRecord::unsigned_int(const char* name, uint64_t max) {
    const Json* v = field(name, true);
    if (!v) return 0;
    // Floats and negative signed integers are rejected. For example, -3 gives "expected a
    // non-negative integer", and 300 with max 255 gives "300, expected at most 255".
    if (!v->is_number_integer() || (!v->is_number_unsigned() && v->get<int64_t>() < 0)) {
        reject(std::string("invalid type for `") + name + "`: expected a non-negative integer");
        return 0;
    }
    uint64_t n = v->get<uint64_t>();
    if (n > max) {
        reject(std::string("invalid value for `") + name + "`: " + std::to_string(n) +
               ", expected at most " + std::to_string(max));
        return 0;
    }
    return n;
}

}  // namespace trelluna
