#include "lib/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "lib/commands.hpp"

namespace trelluna {
namespace {

struct RecordingEvents : EventSink {
    std::mutex mu;
    std::vector<std::pair<std::string, Json>> seen;
    void emit(const std::string& e, Json p) override {
        std::lock_guard lock(mu);
        seen.emplace_back(e, std::move(p));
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
};

TEST(Dispatcher, SettlesEveryCallWhateverTheBodyDoes) {
    Harness h;
    h.dispatcher.add("ok", CommandKind::Async, [](const Json& a, CommandContext&) {
        return Outcome(Json{{"echo", a}});
    });
    h.dispatcher.add("fails", CommandKind::Blocking, [](const Json&, CommandContext&) {
        return Outcome(Error("disk full").context("保存に失敗しました"));
    });
    h.dispatcher.add("throws", CommandKind::Async, [](const Json&, CommandContext&) -> Outcome {
        throw std::runtime_error("boom");
    });
    h.dispatcher.add("throws_other", CommandKind::Sync, [](const Json&, CommandContext&) -> Outcome {
        throw 42;
    });

    Outcome ok = h.call("ok", Json{{"x", 1}});
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.value, (Json{{"echo", {{"x", 1}}}}));

    Outcome fails = h.call("fails");
    EXPECT_FALSE(fails.ok);
    EXPECT_EQ(fails.value, (Json{{"message", "保存に失敗しました"}}));

    EXPECT_EQ(h.call("throws").value, (Json{{"message", "boom"}}));
    EXPECT_EQ(h.call("throws_other").value, (Json{{"message", "command throws_other failed"}}));

    Outcome unknown = h.call("nope");
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.value, Json("Command nope not found"));
}

TEST(Dispatcher, SyncCommandsAnswerOnTheCallingThread) {
    Harness h;
    std::thread::id ran_on;
    h.dispatcher.add("sync", CommandKind::Sync, [&](const Json&, CommandContext&) {
        ran_on = std::this_thread::get_id();
        return Outcome(Json(true));
    });
    bool settled = false;
    h.dispatcher.dispatch("sync", Json::object(), [&](Outcome o) { settled = o.ok; });
    EXPECT_TRUE(settled);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(Dispatcher, ProgressEventsCarryTheSharedPayload) {
    Harness h;
    h.dispatcher.add("work", CommandKind::Async, [](const Json&, CommandContext& ctx) {
        emit_progress(ctx.events, "save-progress", "writing", 10, 20);
        emit_progress(ctx.events, "save-progress", "done", 20, 20, "ok");
        return Outcome(Json(nullptr));
    });
    EXPECT_TRUE(h.call("work").ok);
    ASSERT_EQ(h.events.seen.size(), 2u);
    EXPECT_EQ(h.events.seen[0].second.dump(),
              R"({"stage":"writing","current":10,"total":20,"message":null})");
    EXPECT_EQ(h.events.seen[1].second["message"], "ok");
}

TEST(Commands, PathExists) {
    Harness h;
    register_commands(h.dispatcher);
    EXPECT_EQ(h.call("path_exists", Json{{"path", "/"}}).value, Json(true));
    EXPECT_EQ(h.call("path_exists", Json{{"path", "/no/such/place"}}).value, Json(false));
    Outcome missing = h.call("path_exists", Json::object());
    EXPECT_FALSE(missing.ok);
    ASSERT_TRUE(missing.value.is_string());
    EXPECT_NE(missing.value.get<std::string>().find("path"), std::string::npos);
    EXPECT_FALSE(h.call("path_exists", Json{{"path", 3}}).ok);
}

}  // namespace
}  // namespace trelluna
