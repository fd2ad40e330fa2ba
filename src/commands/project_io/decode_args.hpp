// Decoding of command argument records from the page's JSON, with the dispatcher's texts:
// "invalid args `<key>` for command `<cmd>`: missing field `x`" or "…: invalid type: …, expected …".
// Unknown keys are ignored.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/command.hpp"

namespace trelluna::args {

inline std::string describe(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
        case Json::value_t::string: return "string " + v.dump();
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

inline std::string invalid_type(const Json& v, const std::string& expected) {
    return "invalid type: " + describe(v) + ", expected " + expected;
}

// Reads one record: the fields are checked in the order the getters are called and the first
// fault is kept.
class Record {
public:
    Record(const Json& value, std::string record_name) : v_(value) {
        if (!v_.is_object()) fault_ = invalid_type(v_, std::move(record_name));
    }

    bool text(const char* field, std::string& out) {
        const Json* f = member(field, true);
        if (!f) return false;
        if (!f->is_string()) return fail(invalid_type(*f, "a string"));
        out = f->get<std::string>();
        return true;
    }
    // Absent or null → none.
    bool optional_text(const char* field, std::optional<std::string>& out) {
        const Json* f = member(field, false);
        if (!f || f->is_null()) return true;
        if (!f->is_string()) return fail(invalid_type(*f, "a string"));
        out = f->get<std::string>();
        return true;
    }
    bool texts(const char* field, std::vector<std::string>& out) {
        const Json* f = member(field, true);
        if (!f) return false;
        if (!f->is_array()) return fail(invalid_type(*f, "a sequence"));
        for (const Json& e : *f) {
            if (!e.is_string()) return fail(invalid_type(e, "a string"));
            out.push_back(e.get<std::string>());
        }
        return true;
    }
    // A list of records; `each` decodes one element from its Record. Absent → empty.
    template <typename T, typename F>
    bool records(const char* field, std::vector<T>& out, const std::string& record_name, F each) {
        const Json* f = member(field, false);
        if (!f) return true;
        if (!f->is_array()) return fail(invalid_type(*f, "a sequence"));
        for (const Json& e : *f) {
            Record r(e, record_name);
            T item{};
            if (!r.ok() || !each(r, item)) return fail(r.fault());
            out.push_back(std::move(item));
        }
        return true;
    }

    bool ok() const { return fault_.empty(); }
    const std::string& fault() const { return fault_; }

private:
    const Json* member(const char* field, bool required) {
        if (!ok()) return nullptr;
        auto it = v_.find(field);
        if (it == v_.end()) {
            if (required) fail(std::string("missing field `") + field + "`");
            return nullptr;
        }
        return &*it;
    }
    bool fail(std::string text) {
        if (fault_.empty()) fault_ = std::move(text);
        return false;
    }

    const Json& v_;
    std::string fault_;
};

// The member `key` of the call's arguments, or the rejection that names it.
inline std::optional<Outcome> member(const Json& call_args, const std::string& key, const std::string& command,
                                     const Json*& out) {
    if (!call_args.is_object() || !call_args.contains(key))
        return Outcome::plain_rejection(
            invalid_args_text(command, key, "command " + command + " missing required key " + key));
    out = &call_args.at(key);
    return std::nullopt;
}

inline Outcome rejection(const std::string& command, const std::string& key, const std::string& fault) {
    return Outcome::plain_rejection(invalid_args_text(command, key, fault));
}

}  // namespace trelluna::args
