// Decoding the page's JSON arguments into a command's record, with the bridge's rejection texts:
// "invalid args `<key>` for command `<cmd>`: " followed by "missing field `f`",
// "invalid type: <what was given>, expected <what was wanted>" or "invalid value: …".
// Unknown fields are ignored. The first problem found is the one reported.
//
//   ArgRecord r(args, "set_cache_dir", "args", "SetCacheDirArgs");
//   auto dir = r.optional_text("dir");
//   if (!r.ok()) return r.rejection();
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command.hpp"
#include "common/json.hpp"

namespace trelluna {

inline constexpr uint64_t kU8Max = 0xFF;
inline constexpr uint64_t kU16Max = 0xFFFF;
inline constexpr uint64_t kU32Max = 0xFFFFFFFFull;
inline constexpr uint64_t kU64Max = UINT64_MAX;

// How a JSON value is named in a decoding message: null, boolean `true`, integer `5`,
// floating point `85.0`, string "x", sequence, map.
std::string describe_json_value(const Json& v);

class ArgRecord {
public:
    // The record stored under `key` of the call's arguments.
    ArgRecord(const Json& call_args, std::string command, std::string key, std::string record);

    bool ok() const { return !state_->error; }
    // The plain-text rejection for the first problem (only when !ok()).
    Outcome rejection() const;

    // Required fields (an absent field is an error unless a default is given).
    std::string text(std::string_view field);
    bool boolean(std::string_view field, std::optional<bool> default_value = {});
    // A non-negative JSON integer no larger than `max` (kU8Max, kU32Max, …).
    uint64_t unsigned_int(std::string_view field, uint64_t max,
                          std::optional<uint64_t> default_value = {});
    // Absent or null gives none.
    std::optional<std::string> optional_text(std::string_view field);
    std::optional<uint64_t> optional_unsigned(std::string_view field, uint64_t max);
    // A list of texts; absent gives the default when there is one, null is always an error.
    std::vector<std::string> text_list(std::string_view field,
                                       std::optional<std::vector<std::string>> default_value = {});
    // A list of records; each element is decoded with `element`.
    std::vector<ArgRecord> record_list(std::string_view field, std::string record,
                                       bool has_default_empty = false);

private:
    struct State {
        std::string command, key;
        std::optional<std::string> error;
    };
    ArgRecord(std::shared_ptr<State> state, const Json* value, std::string record);
    const Json* field_value(std::string_view field, bool required);
    void fail(std::string message);
    uint64_t checked_unsigned(const Json& v, uint64_t max);

    std::shared_ptr<State> state_;
    const Json* object_ = nullptr;
    std::string record_;
};

// A required top-level text (path_exists's `path`, validate_cache_dir's `dir`).
std::optional<std::string> top_level_text(const Json& call_args, const std::string& command,
                                          const std::string& key, Outcome& rejection);

}  // namespace trelluna
