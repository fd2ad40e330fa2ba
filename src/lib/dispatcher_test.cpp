/*
 * Exercises the dispatcher through the harness, whose call blocks on a future until the callback
 * settles. It checks that every call settles, whether the body returns a value, returns an error,
 * throws, or is unknown, and that Sync bodies run on the caller's thread. It also checks the
 * progress payload shape and that invalid event names are dropped. Finally it covers how argument
 * decoding words its rejections and how path_exists from the real command table answers.
 */
#include "lib/dispatcher.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/args.hpp"
#include "lib/dispatcher_harness.hpp"

namespace trelluna {
namespace {

using test_support::Harness;

TEST(Dispatcher, SettlesEveryCallWhateverTheBodyDoes) {
    Harness h;
    h.dispatcher.add("ok", CommandKind::Async, [](const Json& a, CommandContext&) {
        return Outcome(Json{{"echo", a}});
    });
    h.dispatcher.add("fails", CommandKind::Blocking, [](const Json&, CommandContext&) {
        // An error with context answers with the outermost context text only; "disk full" does not
        // appear.
        return Outcome(Error("disk full").context("保存に失敗しました"));
    });
    h.dispatcher.add("throws", CommandKind::Async, [](const Json&, CommandContext&) -> Outcome {
        throw std::runtime_error("boom");
    });
    h.dispatcher.add("throws_other", CommandKind::Sync, [](const Json&, CommandContext&) -> Outcome {
        // A thrown value that is not a std::exception still settles, with a generic text naming
        // the command.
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
    // Unknown commands answer with a bare string, not a message object.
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
    // The call settled before dispatch returned, with no thread hand-off.
    EXPECT_TRUE(settled);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(Dispatcher, ProgressEventsCarryTheSharedPayload) {
    Harness h;
    h.dispatcher.add("work", CommandKind::Async, [](const Json&, CommandContext& ctx) {
        // emit_progress builds stage, current, total and message, with message null when not
        // given.
        emit_progress(ctx.events, "save-progress", "writing", 10, 20);
        emit_progress(ctx.events, "save-progress", "done", 20, 20, "ok");
        return Outcome(Json(nullptr));
    });
    EXPECT_TRUE(h.call("work").ok);
    // call returns only after the body finished, so both events are already recorded.
    ASSERT_EQ(h.events.seen.size(), 2u);
    EXPECT_EQ(h.events.seen[0].second.dump(),
              R"({"stage":"writing","current":10,"total":20,"message":null})");
    EXPECT_EQ(h.events.seen[1].second["message"], "ok");

    // A name no listener could have is dropped; the command's outcome does not change.
    h.events.seen.clear();
    h.dispatcher.add("bad_event", CommandKind::Async, [](const Json&, CommandContext& ctx) {
        // The space makes this name invalid, so only the underscore name reaches the sink.
        emit_progress(ctx.events, "export progress", "done", 1, 1);
        emit_progress(ctx.events, "cache_migrate_progress", "done", 1, 1);
        return Outcome(Json(nullptr));
    });
    EXPECT_TRUE(h.call("bad_event").ok);
    ASSERT_EQ(h.events.seen.size(), 1u);
    EXPECT_EQ(h.events.seen[0].first, "cache_migrate_progress");
    // Names built from ASCII letters with '-', '_', '/' or ':' pass; empty names, spaces,
    // non-ASCII letters and '.' fail.
    for (const char* name : {"save-progress", "load-progress", "export_progress", "a/b:c"})
        EXPECT_TRUE(is_valid_event_name(name)) << name;
    for (const char* name : {"", "a b", "ä", "x.y"}) EXPECT_FALSE(is_valid_event_name(name)) << name;
}

TEST(Dispatcher, DecodingErrorsNameArgumentAndCommand) {
    Harness h;
    Json seen;
    h.dispatcher.add("probe", CommandKind::Async, [&](const Json& args, CommandContext&) {
        // Each read records a decoding failure instead of throwing, so the body reads every field
        // and checks r.ok() once. The rejection text is the prefix below followed by the failure.
        ArgRecord r(args, "probe", "args", "ProbeArgs");
        Json out = Json::object();
        out["name"] = r.text("name");
        out["quality"] = r.unsigned_int("quality", kU8Max);
        // The third argument is the default used when the field is absent, as the last check
        // shows.
        out["size"] = r.unsigned_int("size", kU32Max, 2048);
        out["zip"] = r.boolean("zip", false);
        out["password"] = r.optional_text("password") ? Json("set") : Json(nullptr);
        out["ids"] = r.text_list("ids", std::vector<std::string>{});
        for (auto& e : r.record_list("files", "ExtraFile", true)) (void)e.text("path");
        if (!r.ok()) return r.rejection();
        return Outcome(out);
    });
    const std::string prefix = "invalid args `args` for command `probe`: ";
    struct Case {
        const char* args;
        const char* error;  // none: accepted
    };
    // Unknown keys are ignored, including those in nested records, and an optional text may be
    // null. Bounds are inclusive: 255 passes as u8 and 256 fails, and 4294967295 passes as u32 and
    // 4294967296 fails. Any floating-point number fails, even 85.0, and 1e2 is reported as 100.0.
    const Case cases[] = {
        {R"({"args":{"name":"a","quality":0,"unknown":[1]}})", nullptr},
        {R"({"args":{"name":"a","quality":255,"size":4294967295,"password":null}})", nullptr},
        {R"({"args":{"name":"a","quality":85,"files":[{"path":"x","other":1}]}})", nullptr},
        {R"({})", "command probe missing required key args"},
        {R"({"args":null})", "invalid type: null, expected struct ProbeArgs"},
        {R"({"args":[1]})", "invalid type: sequence, expected struct ProbeArgs"},
        {R"({"args":{"quality":1}})", "missing field `name`"},
        {R"({"args":{"name":"a"}})", "missing field `quality`"},
        {R"({"args":{"name":7,"quality":1}})", "invalid type: integer `7`, expected a string"},
        {R"({"args":{"name":"a","quality":256}})", "invalid value: integer `256`, expected u8"},
        {R"({"args":{"name":"a","quality":-1}})", "invalid value: integer `-1`, expected u8"},
        {R"({"args":{"name":"a","quality":85.0}})",
         "invalid type: floating point `85.0`, expected u8"},
        {R"({"args":{"name":"a","quality":1e2}})",
         "invalid type: floating point `100.0`, expected u8"},
        {R"({"args":{"name":"a","quality":"85"}})", "invalid type: string \"85\", expected u8"},
        {R"({"args":{"name":"a","quality":1,"size":4294967296}})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"args":{"name":"a","quality":1,"zip":1}})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"args":{"name":"a","quality":1,"ids":null}})",
         "invalid type: null, expected a sequence"},
        {R"({"args":{"name":"a","quality":1,"ids":["x",false]}})",
         "invalid type: boolean `false`, expected a string"},
        {R"({"args":{"name":"a","quality":1,"files":[{}]}})", "missing field `path`"},
        {R"({"args":{"name":"a","quality":1,"files":[3]}})",
         "invalid type: integer `3`, expected struct ExtraFile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome o = h.call_text("probe", c.args);
        if (!c.error) {
            EXPECT_TRUE(o.ok) << o.value.dump();
            continue;
        }
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.value, Json(prefix + c.error));
    }
    // Values built in code rather than parsed are held as signed integers.
    EXPECT_TRUE(h.call("probe", Json{{"args", {{"name", "a"}, {"quality", 255}}}}).ok);
    // -3 fails the u8 range just as parsed -1 does.
    EXPECT_FALSE(h.call("probe", Json{{"args", {{"name", "a"}, {"quality", -3}}}}).ok);
    // Absent fields take their defaults; the absent files list adds nothing to the output.
    Outcome defaults = h.call_text("probe", R"({"args":{"name":"a","quality":9}})");
    EXPECT_EQ(defaults.value.dump(),
              R"({"name":"a","quality":9,"size":2048,"zip":false,"password":null,"ids":[]})");
}

// path_exists reads "path" from the top level and ignores extra keys; an empty path is false.
// Command names are case-sensitive, and decoding rejections are bare strings naming the key and
// the command.
TEST(Commands, PathExists) {
    Harness h;
    register_commands(h.dispatcher);
    EXPECT_EQ(h.call("path_exists", Json{{"path", "/"}}).value, Json(true));
    EXPECT_EQ(h.call("path_exists", Json{{"path", "/"}, {"other", 1}}).value, Json(true));
    EXPECT_EQ(h.call("path_exists", Json{{"path", "/no/such/place"}}).value, Json(false));
    EXPECT_EQ(h.call("path_exists", Json{{"path", ""}}).value, Json(false));
    EXPECT_EQ(h.call("Path_exists", Json{{"path", "/"}}).value, Json("Command Path_exists not found"));
    EXPECT_EQ(h.call("path_exists", Json::object()).value,
              Json("invalid args `path` for command `path_exists`: command path_exists missing "
                   "required key path"));
    EXPECT_EQ(h.call("path_exists", Json{{"path", 3}}).value,
              Json("invalid args `path` for command `path_exists`: invalid type: integer `3`, "
                   "expected a string"));
}

}  // namespace
}  // namespace trelluna
