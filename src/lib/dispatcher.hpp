#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/command.hpp"
#include "platform/task_runtime.hpp"

namespace trelluna {


class Dispatcher : public CommandRegistry {
public:
    using Done = std::function<void(Outcome)>;

    Dispatcher(TaskRuntime& runtime, EventSink& events) : runtime_(runtime), events_(events) {}
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    void add(const std::string& name, CommandKind kind, CommandFn fn) override;
    bool has(const std::string& name) const { return commands_.count(name) != 0; }

    // Runs `name` with `args`. `done` is called exactly once: on this thread for synchronous and
    // unknown commands, else on a runtime thread. Anything a body throws becomes its error.
    void dispatch(const std::string& name, Json args, Done done);

private:
    struct Entry {
        CommandKind kind;
        CommandFn fn;
    };
    Outcome run(const std::string& name, const Entry& entry, const Json& args);

    // Drops (and reports) events whose name the page could never listen to.
    class CheckedEvents : public EventSink {
    public:
        explicit CheckedEvents(EventSink& inner) : inner_(inner) {}
        void emit(const std::string& event, Json payload) override;

    private:
        EventSink& inner_;
    };

    TaskRuntime& runtime_;
    CheckedEvents events_;
    std::unordered_map<std::string, Entry> commands_;
};

}  // namespace trelluna
