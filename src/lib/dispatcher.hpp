#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "common/command.hpp"
#include "platform/task_runtime.hpp"

namespace trelluna {

class Dispatcher : public CommandRegistry {
public:
    using Done = std::function<void(Outcome)>;

    Dispatcher(TaskRuntime& runtime, EventSink& events) : runtime_(runtime), events_(events) {}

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

    TaskRuntime& runtime_;
    EventSink& events_;
    std::unordered_map<std::string, Entry> commands_;
};

}  // namespace trelluna
