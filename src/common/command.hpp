// What a host command is: a name, where it runs, and a body that takes the page's JSON arguments.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/json.hpp"
#include "common/result.hpp"

namespace trelluna {

// The settled value of a call: a JSON result, or the value the page's promise is rejected with.
// A failing command rejects with {message}; undecodable arguments reject with plain text.
struct Outcome {
    bool ok = true;
    Json value;

    Outcome() = default;
    Outcome(Json v) : ok(true), value(std::move(v)) {}
    Outcome(const Error& e) : ok(false), value(Json{{"message", e.message()}}) {}
    Outcome(Result<Json> r)
        : Outcome(r.ok() ? Outcome(std::move(r).value()) : Outcome(r.error())) {}

    static Outcome failure(std::string message) { return Outcome(Error(std::move(message))); }
    static Outcome plain_rejection(std::string text) {
        Outcome o;
        o.ok = false;
        o.value = std::move(text);
        return o;
    }
};

// Host → page events. Implementations are safe to call from any thread.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(const std::string& event, Json payload) = 0;
};

// Event names the page can listen to: letters, digits, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

// Emits the shared progress payload {stage, current, total, message}.
void emit_progress(EventSink& sink, const std::string& event, const std::string& stage,
                   uint64_t current, uint64_t total, std::optional<std::string> message = {});

enum class CommandKind {
    Sync,      // answered on the calling (main) thread
    Async,     // a task on the runtime's worker threads
    Blocking,  // a task on the runtime's blocking pool
};

struct CommandContext {
    EventSink& events;
};

using CommandFn = std::function<Outcome(const Json& args, CommandContext& ctx)>;

// Where command areas register their commands (the dispatcher implements it).
class CommandRegistry {
public:
    virtual ~CommandRegistry() = default;
    virtual void add(const std::string& name, CommandKind kind, CommandFn fn) = 0;
};

// Reads a required member of the call's arguments. On failure the outcome is the plain-text
// rejection that names argument and command, as for a record that does not decode.
std::optional<Outcome> require_arg(const Json& args, const std::string& key,
                                   const std::string& command, Json& out);

std::string invalid_args_text(const std::string& command, const std::string& key,
                              const std::string& detail);

}  // namespace trelluna
