/*
 * Decodes a command's JSON arguments into typed values and produces the bridge's rejection texts.
 * A record and every record derived from it through record_list share one State, so the first
 * failure anywhere is the only one kept. After a failure, every accessor returns an empty or
 * default value, so callers read all fields and then check ok() once. top_level_text handles a
 * single required string without building a record.
 */
#include "common/args.hpp"

#include <cmath>
#include <cstdio>

namespace trelluna {

std::string describe_json_value(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        // The bool is shown in backticks, as in boolean `true`.
        case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
        case Json::value_t::number_float: {
            double d = v.get<double>();
            std::string s = Json(d).dump();
            // A whole-valued float that dumps without a decimal point or exponent gets ".0"
            // appended so it still reads as floating point, e.g. 85 becomes 85.0.
            if (std::isfinite(d) && s.find_first_of(".eE") == std::string::npos) s += ".0";
            return "floating point `" + s + "`";
        }
        case Json::value_t::string: return "string " + Json(v.get<std::string>()).dump();
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

namespace {

// A max other than the four named limits is described as a range, e.g. max 100 gives "an integer
// from 0 to 100".
std::string int_kind(uint64_t max) {
    if (max == kU8Max) return "u8";
    if (max == kU16Max) return "u16";
    if (max == kU32Max) return "u32";
    if (max == kU64Max) return "u64";
    return "an integer from 0 to " + std::to_string(max);
}

}  // namespace

ArgRecord::ArgRecord(const Json& call_args, std::string command, std::string key,
                     std::string record)
    : state_(std::make_shared<State>()), record_(std::move(record)) {
    state_->command = std::move(command);
    state_->key = std::move(key);
    // Arguments that are not an object are reported as missing the key.
    if (!call_args.is_object() || !call_args.contains(state_->key)) {
        fail("command " + state_->command + " missing required key " + state_->key);
        return;
    }
    const Json& v = call_args.at(state_->key);
    if (!v.is_object()) {
        fail("invalid type: " + describe_json_value(v) + ", expected struct " + record_);
        return;
    }
    object_ = &v;
}

ArgRecord::ArgRecord(std::shared_ptr<State> state, const Json* value, std::string record)
    : state_(std::move(state)), record_(std::move(record)) {
    // A child built after an earlier failure keeps object_ null, so all its reads return empty
    // values.
    if (!ok()) return;
    if (!value->is_object()) {
        fail("invalid type: " + describe_json_value(*value) + ", expected struct " + record_);
        return;
    }
    object_ = value;
}

void ArgRecord::fail(std::string message) {
    // Only the first message is kept; later failures are dropped.
    if (!state_->error) state_->error = std::move(message);
}

Outcome ArgRecord::rejection() const {
    // The fallback "" applies only when this is called while ok() is still true.
    return Outcome::plain_rejection(
        invalid_args_text(state_->command, state_->key, state_->error.value_or("")));
}

const Json* ArgRecord::field_value(std::string_view field, bool required) {
    // A null object_ marks a record whose constructor failed, and it yields no fields.
    if (!ok() || !object_) return nullptr;
    auto it = object_->find(std::string(field));
    if (it == object_->end()) {
        // An absent optional field is not an error; the caller applies its own default.
        if (required) fail("missing field `" + std::string(field) + "`");
        return nullptr;
    }
    return &*it;
}

std::string ArgRecord::text(std::string_view field) {
    const Json* v = field_value(field, true);
    if (!v) return {};
    if (!v->is_string()) {
        fail("invalid type: " + describe_json_value(*v) + ", expected a string");
        return {};
    }
    return v->get<std::string>();
}

std::optional<std::string> ArgRecord::optional_text(std::string_view field) {
    const Json* v = field_value(field, false);
    // Null counts as absent only in the optional readers. text() rejects null as an invalid type.
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_string()) {
        fail("invalid type: " + describe_json_value(*v) + ", expected a string");
        return std::nullopt;
    }
    return v->get<std::string>();
}

bool ArgRecord::boolean(std::string_view field, std::optional<bool> default_value) {
    // The field is required only when no default is given. An absent field then yields the
    // default, or false.
    const Json* v = field_value(field, !default_value);
    if (!v) return default_value.value_or(false);
    if (!v->is_boolean()) {
        fail("invalid type: " + describe_json_value(*v) + ", expected a boolean");
        return false;
    }
    return v->get<bool>();
}

uint64_t ArgRecord::unsigned_int(std::string_view field, uint64_t max,
                                 std::optional<uint64_t> default_value) {
    const Json* v = field_value(field, !default_value);
    if (!v) return default_value.value_or(0);
    return checked_unsigned(*v, max);
}

std::optional<uint64_t> ArgRecord::optional_unsigned(std::string_view field, uint64_t max) {
    const Json* v = field_value(field, false);
    if (!v || v->is_null()) return std::nullopt;
    return checked_unsigned(*v, max);
}

uint64_t ArgRecord::checked_unsigned(const Json& v, uint64_t max) {
    const std::string want = int_kind(max);
    // Example with max kU8Max: 300 gives "invalid value: integer `300`, expected u8", and 85.0
    // gives "invalid type: floating point `85.0`, expected u8".
    if (!v.is_number_integer()) {  // floats (85.0 included), texts, …
        fail("invalid type: " + describe_json_value(v) + ", expected " + want);
        return 0;
    }
    // A value built in code may be a signed integer even when it is not negative.
    if (v.is_number_unsigned() || v.get<int64_t>() >= 0) {
        // A negative value skips this branch and falls through to the invalid-value failure.
        const uint64_t n = v.is_number_unsigned() ? v.get<uint64_t>()
                                                  : static_cast<uint64_t>(v.get<int64_t>());
        if (n <= max) return n;
    }
    fail("invalid value: " + describe_json_value(v) + ", expected " + want);
    return 0;
}

std::vector<std::string> ArgRecord::text_list(std::string_view field,
                                               std::optional<std::vector<std::string>> def) {
    // A null list is found as a present value, so it fails the array check even when a default
    // exists.
    const Json* v = field_value(field, !def);
    if (!v) return def.value_or(std::vector<std::string>{});
    if (!v->is_array()) {
        fail("invalid type: " + describe_json_value(*v) + ", expected a sequence");
        return {};
    }
    std::vector<std::string> out;
    out.reserve(v->size());
    for (const auto& e : *v) {
        if (!e.is_string()) {
            fail("invalid type: " + describe_json_value(e) + ", expected a string");
            return {};
        }
        out.push_back(e.get<std::string>());
    }
    return out;
}

std::vector<ArgRecord> ArgRecord::record_list(std::string_view field, std::string record,
                                              bool has_default_empty) {
    // With has_default_empty, an absent field gives an empty list with no error.
    const Json* v = field_value(field, !has_default_empty);
    if (!v) return {};
    if (!v->is_array()) {
        fail("invalid type: " + describe_json_value(*v) + ", expected a sequence");
        return {};
    }
    std::vector<ArgRecord> out;
    out.reserve(v->size());
    for (const auto& e : *v) {
        // Each element shares this record's State, so an element that is not an object fails the
        // whole decode, and the list is returned empty.
        out.push_back(ArgRecord(state_, &e, record));
        if (!ok()) return {};
    }
    return out;
}

std::optional<std::string> top_level_text(const Json& call_args, const std::string& command,
                                          const std::string& key, Outcome& rejection) {
    // The texts match ArgRecord's, so a top-level string is rejected the same way a record field
    // is.
    if (!call_args.is_object() || !call_args.contains(key)) {
        rejection = Outcome::plain_rejection(
            invalid_args_text(command, key, "command " + command + " missing required key " + key));
        return std::nullopt;
    }
    const Json& v = call_args.at(key);
    if (!v.is_string()) {
        rejection = Outcome::plain_rejection(invalid_args_text(
            command, key, "invalid type: " + describe_json_value(v) + ", expected a string"));
        return std::nullopt;
    }
    return v.get<std::string>();
}

}  // namespace trelluna
