/*
 * Tests the bridge guard and the bridge scripts. A fresh launch token is made per test and passed
 * both inside the message and as the expected token. Cases vary one thing at a time — token, page
 * URI, JSON shape or ticket type — and each case must be refused on its own. The script tests
 * check that only the world script holds the token and the handler, and the reply tests pin the
 * exact envelope and event text.
 */
#include "platform/bridge.hpp"

#include <gtest/gtest.h>

namespace trelluna {
namespace {

// A page URI under the application's own origin, which the guard requires.
const std::string kPage = "app://localhost/index.html";

std::string message(const Json& j) { return j.dump(); }

TEST(BridgeGuard, AcceptsOnlyTheLaunchTokenFromTheAppPage) {
    std::string token = make_launch_token();
    ASSERT_EQ(token.size(), 64u);
    // Two calls must give different tokens.
    EXPECT_NE(token, make_launch_token());

    auto ok = accept_bridge_message(
        message({{"token", token}, {"cmd", "path_exists"}, {"args", {{"path", "/"}}}}), token,
        kPage);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->cmd, "path_exists");
    EXPECT_EQ(ok->args["path"], "/");

    std::string wrong = token;
    // Changes one character and keeps the length, so only the byte comparison can catch it.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    struct Case {
        const char* what;
        std::string msg;
        std::string page;
    } refused[] = {
        {"no token (a sub-frame never sees it)", message({{"cmd", "path_exists"}}), kPage},
        {"wrong token", message({{"token", wrong}, {"cmd", "path_exists"}}), kPage},
        {"short token", message({{"token", token.substr(1)}, {"cmd", "x"}}), kPage},
        {"token of wrong type", message({{"token", 5}, {"cmd", "x"}}), kPage},
        {"foreign page", message({{"token", token}, {"cmd", "x"}}), "https://evil.example/"},
        {"look-alike origin", message({{"token", token}, {"cmd", "x"}}),
         "app://localhost.evil/index.html"},
        {"no command", message({{"token", token}}), kPage},
        {"not JSON", "{token:", kPage},
        {"not an object", message(Json::array({token, "x"})), kPage},
    };
    for (const auto& c : refused) EXPECT_FALSE(accept_bridge_message(c.msg, token, c.page)) << c.what;
}

TEST(BridgeGuard, AnAnswerIsCollectedByItsTicketWithTheLaunchToken) {
    std::string token = make_launch_token();
    // Written as raw text so the ticket is the exact unsigned integer 17; a collect leaves cmd
    // empty.
    auto ok = accept_bridge_message(R"({"token":")" + token + R"(","collect":17})", token, kPage);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->collect, 17u);
    EXPECT_EQ(ok->cmd, "");
    auto call =
        accept_bridge_message(message({{"token", token}, {"cmd", "path_exists"}}), token, kPage);
    ASSERT_TRUE(call);
    EXPECT_FALSE(call->collect);

    struct Case {
        const char* what;
        std::string msg;
    } refused[] = {
        {"no token", R"({"collect":17})"},
        {"negative ticket", R"({"token":")" + token + R"(","collect":-1})"},
        {"fractional ticket", R"({"token":")" + token + R"(","collect":1.5})"},
        {"ticket as text", R"({"token":")" + token + R"(","collect":"17"})"},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(accept_bridge_message(c.msg, token, kPage)) << c.what;
}

TEST(BridgeGuard, MissingArgsBecomeAnEmptyObject) {
    std::string token = make_launch_token();
    auto ok = accept_bridge_message(message({{"token", token}, {"cmd", "list_system_fonts"}}),
                                    token, kPage);
    ASSERT_TRUE(ok);
    // With no "args" field, the command still receives an object.
    EXPECT_TRUE(ok->args.is_object());
}

TEST(BridgeScript, OnlyTheBridgeWorldHoldsTheTokenAndTheHandler) {
    std::string world = bridge_world_script("abc\"def");
    std::string page = bridge_script();
    // The quote inside the token must appear escaped in the script, so the literal still ends
    // where it should.
    EXPECT_NE(world.find("const token = \"abc\\\"def\";"), std::string::npos);
    EXPECT_NE(world.find("messageHandlers.trelluna"), std::string::npos);
    // The page script holds neither the token nor a handler reference; both must stay in the world
    // script.
    EXPECT_EQ(page.find("token ="), std::string::npos);
    EXPECT_EQ(page.find("messageHandlers"), std::string::npos);
    for (const std::string& script : {world, page}) {
        EXPECT_NE(script.find("window.top !== window"), std::string::npos);
        EXPECT_NE(script.find("location.protocol !== 'app:'"), std::string::npos);
    }
}

TEST(BridgeReply, EnvelopesAndEvents) {
    EXPECT_EQ(bridge_reply_json(true, Json(nullptr)), R"({"ok":true,"value":null})");
    EXPECT_EQ(bridge_reply_json(false, Json{{"message", "x"}}),
              R"({"ok":false,"error":{"message":"x"}})");
    EXPECT_EQ(bridge_event_script("save-progress", Json{{"stage", "done"}}),
              R"(window.__TRELLUNA_BRIDGE__&&window.__TRELLUNA_BRIDGE__.__emit("save-progress",{"stage":"done"});)");
    // Invalid UTF-8 in a payload must not abort the event.
    EXPECT_NO_THROW(bridge_event_script("e", Json(std::string("\xFF"))));
}

}  // namespace
}  // namespace trelluna
