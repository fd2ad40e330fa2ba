// Decoding of a command's `args` record the way the dispatcher's framework does: a missing field,
// a wrong JSON type or an integer out of range rejects the call with plain text naming the
// argument and the command, before the body runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/command.hpp"

namespace trelluna {

class ArgsRecord {
public:
    ArgsRecord(const Json& call_args, std::string command);

    // The call's rejection, if any field so far failed to decode.
    const std::optional<Outcome>& rejection() const { return rejection_; }

    std::string text(const char* field);
    // Absent or null gives std::nullopt.
    std::optional<std::string> optional_text(const char* field);
    uint64_t unsigned_int(const char* field, uint64_t max);

private:
    const Json* field(const char* name, bool required);
    void reject(const std::string& detail);

    const Json* record_ = nullptr;
    std::string command_;
    std::optional<Outcome> rejection_;
};

}  // namespace trelluna
