/*
 * Routes a named command to its registered body and settles the caller's callback once. Sync
 * bodies run inline; Async and Blocking bodies run as tasks on the runtime's general or blocking
 * pool. Every body runs inside run(), which turns exceptions into failures. Bodies get an event
 * sink that drops events whose names the page cannot listen to.
 */
#include "lib/dispatcher.hpp"

#include <cstdio>
#include <exception>
#include <memory>

namespace trelluna {

void Dispatcher::CheckedEvents::emit(const std::string& event, Json payload) {
    // A dropped event is only reported on stderr; emit returns nothing, so the command's outcome
    // is unaffected.
    if (!is_valid_event_name(event)) {
        std::fprintf(stderr, "[lib] event not sent, invalid name: %s\n", event.c_str());
        return;
    }
    inner_.emit(event, std::move(payload));
}

void Dispatcher::add(const std::string& name, CommandKind kind, CommandFn fn) {
    // Registering the same name again replaces the earlier entry.
    commands_[name] = Entry{kind, std::move(fn)};
}

Outcome Dispatcher::run(const std::string& name, const Entry& entry, const Json& args) {
    try {
        // Each call gets its own context, and its sink is the name-checking wrapper rather than
        // the raw sink.
        CommandContext ctx{events_};
        return entry.fn(args, ctx);
    } catch (const std::exception& e) {
        return Outcome::failure(e.what());
    } catch (...) {
        return Outcome::failure("command " + name + " failed");
    }
}

void Dispatcher::dispatch(const std::string& name, Json args, Done done) {
    auto it = commands_.find(name);
    if (it == commands_.end()) {
        // The answer is a bare string rather than a message object, unlike failures from run.
        done(Outcome::plain_rejection("Command " + name + " not found"));
        return;
    }
    const Entry& entry = it->second;
    if (entry.kind == CommandKind::Sync) {
        done(run(name, entry, args));
        return;
    }
    // The task holds `this` and a reference to the map entry, so the dispatcher must outlive every
    // spawned task. The entry must also stay in place until the task runs.
    auto task = [this, name, &entry, args = std::move(args), done = std::move(done)] {
        done(run(name, entry, args));
    };
    if (entry.kind == CommandKind::Blocking)
        runtime_.spawn_blocking(std::move(task));
    else
        runtime_.spawn(std::move(task));
}

}  // namespace trelluna
