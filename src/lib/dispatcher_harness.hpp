// Test harness: a dispatcher on a small runtime, called the way the page calls it.
#pragma once

#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lib/commands.hpp"
#include "lib/dispatcher.hpp"

namespace trelluna::test_support {

struct RecordingEvents : EventSink {
    std::mutex mu;
    std::vector<std::pair<std::string, Json>> seen;
    void emit(const std::string& e, Json p) override {
        std::lock_guard lock(mu);
        seen.emplace_back(e, std::move(p));
    }
    // Each event as "name payload".
    std::vector<std::string> compact() {
        std::lock_guard lock(mu);
        std::vector<std::string> out;
        for (auto& [e, p] : seen) out.push_back(e + " " + p.dump());
        return out;
    }
};

struct Harness {
    TaskRuntime runtime{2, 4};
    RecordingEvents events;
    Dispatcher dispatcher{runtime, events};

    Outcome call(const std::string& name, Json args = Json::object()) {
        std::promise<Outcome> p;
        auto f = p.get_future();
        dispatcher.dispatch(name, std::move(args), [&p](Outcome o) { p.set_value(std::move(o)); });
        return f.get();
    }
    // The page's call given as JSON text.
    Outcome call_text(const std::string& name, const std::string& json_args) {
        return call(name, Json::parse(json_args));
    }
};

}  // namespace trelluna::test_support
