// The command table as the page uses it: the cache-folder settings, the cancel flags, the font
// list, all through the dispatcher with the page's JSON.
#include <gtest/gtest.h>

#include "commands/app_settings/cache_dir.hpp"
#include "commands/app_settings/register.hpp"
#include "common/cancel_flags.hpp"
#include "common/test_support.hpp"
#include "lib/dispatcher_harness.hpp"
#include "lib/fonts.hpp"

namespace trelluna {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

// Points HOME and the XDG config and cache variables into a fresh temporary folder, so the default
// cache folder is tmp/cache/com.trelluna360.studio and the settings file sits under tmp/config.
// Members are built in declaration order, which is why tmp comes first.
struct CacheCommands : ::testing::Test {
    test_support::TempDir tmp;
    test_support::ScopedEnv home{"HOME", (tmp / "home").string()};
    test_support::ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").string()};
    test_support::ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    // Declared after the environment overrides, so it is built after them and destroyed before
    // they are undone.
    test_support::Harness h;
    const std::string default_dir = (tmp / "cache/com.trelluna360.studio").string();
    const fs::path settings = tmp / "config/com.trelluna360.studio/settings.json";

    void SetUp() override {
        // The chosen cache folder is remembered process-wide; clearing it before and after each
        // test keeps one test's folder out of the next.
        reset_effective_cache_dir();
        register_commands(h.dispatcher);
    }
    void TearDown() override { reset_effective_cache_dir(); }

    Json ok(const std::string& cmd, Json args = Json::object()) {
        Outcome o = h.call(cmd, std::move(args));
        EXPECT_TRUE(o.ok) << cmd << ": " << o.value.dump();
        return o.value;
    }
    // A rejection from argument decoding comes back as a bare string and is marked "plain:". Any
    // other failure is an object, and its "message" field is returned.
    std::string failure(const std::string& cmd, Json args) {
        Outcome o = h.call(cmd, std::move(args));
        EXPECT_FALSE(o.ok) << cmd;
        if (o.value.is_string()) return "plain:" + o.value.get<std::string>();
        return o.value.value("message", std::string("?"));
    }
    // set_cache_dir takes its fields wrapped in an "args" object; a null dir means back to the
    // default.
    Json set(const Json& dir) { return ok("set_cache_dir", Json{{"args", {{"dir", dir}}}}); }
    Json settings_json(const Json& custom, const std::string& effective) {
        Json j = Json::object();
        j["customDir"] = custom;
        j["effectiveDir"] = effective;
        j["defaultDir"] = default_dir;
        return j;
    }
};

// A folder is recorded as stale, in the spelling it was stored with, when another folder replaces
// it; the default is never recorded. For example, A then A/ then B lists only A/. Going back to A
// keeps A/ listed, and the reset to the default adds B.
TEST_F(CacheCommands, SetGetAndTheFormerFolders) {
    EXPECT_EQ(ok("get_cache_dir_settings").dump(), settings_json(nullptr, default_dir).dump());
    EXPECT_EQ(ok("list_stale_cache_dirs"), Json::array());

    const std::string a = (tmp / "A").string(), b = (tmp / "B").string();
    EXPECT_EQ(set(a).dump(), settings_json(a, a).dump());  // created on the way
    EXPECT_TRUE(fs::is_directory(a));
    EXPECT_EQ(ok("list_stale_cache_dirs"), Json::array());  // the default is never recorded

    // The same folder in another spelling: stored as given, not recorded.
    EXPECT_EQ(set(a + "/").dump(), settings_json(a + "/", a + "/").dump());
    EXPECT_EQ(ok("list_stale_cache_dirs"), Json::array());

    EXPECT_EQ(set(b)["effectiveDir"], b);
    EXPECT_EQ(ok("list_stale_cache_dirs"), Json::array({a + "/"}));
    EXPECT_EQ(set(a)["customDir"], a);  // a listed folder becomes current and stays listed
    EXPECT_EQ(set(nullptr).dump(), settings_json(nullptr, default_dir).dump());
    EXPECT_EQ(ok("list_stale_cache_dirs"), Json::array({a + "/", b}));
    // The settings file is written pretty-printed with two-space indents, with the cleared custom
    // folder stored as null.
    EXPECT_EQ(read_file(settings),
              "{\n  \"assetCacheDir\": null,\n  \"staleCacheDirs\": [\n    \"" + a + "/\",\n    \"" +
                  b + "\"\n  ]\n}");

    // Letter case names another folder on this system, so the former one is recorded.
    const std::string upper = (tmp / "Case").string(), lower = (tmp / "case").string();
    set(upper);
    // On a case-sensitive file system Case and case are two folders, so switching records Case.
    EXPECT_EQ(set(lower)["effectiveDir"], lower);
    EXPECT_EQ(ok("list_stale_cache_dirs"), Json::array({a + "/", b, upper}));

    // A missing `dir` means back to the default as well; unknown fields are ignored.
    EXPECT_EQ(ok("set_cache_dir", Json{{"args", {{"other", 1}}}})["customDir"], nullptr);

    // Forgetting removes every equal entry and writes only when something went.
    EXPECT_EQ(ok("forget_stale_cache_dir", Json{{"args", {{"dir", a}}}}), nullptr);
    // Forgetting A also removed A/, the same folder in another spelling. lower is listed because
    // the reset to the default just above replaced it.
    EXPECT_EQ(ok("list_stale_cache_dirs"), Json::array({b, upper, lower}));
    fs::remove(settings.parent_path() / "settings.json");
    write_file(settings, R"({"staleCacheDirs":["/x","/y"]})");
    const auto stamp = fs::last_write_time(settings);
    EXPECT_EQ(ok("forget_stale_cache_dir", Json{{"args", {{"dir", "/z"}}}}), nullptr);
    // No entry matched /z, so the file was not rewritten: its time stamp and compact layout are
    // unchanged.
    EXPECT_EQ(fs::last_write_time(settings), stamp);
    EXPECT_EQ(read_file(settings), R"({"staleCacheDirs":["/x","/y"]})");
}

TEST_F(CacheCommands, RefusedAndUnusableFolders) {
    write_file(tmp / "file", "x");
    const std::string file = (tmp / "file").string();
    // A regular file stands where the folder should be, so creating it fails. set_cache_dir
    // reports the OS error text behind a validation_failed tag.
    EXPECT_EQ(failure("set_cache_dir", Json{{"args", {{"dir", file}}}}),
              "validation_failed:failed to create dir: " + file + ": Not a directory (os error 20)");
    // validate_cache_dir words the same failure without the tag or the OS error.
    EXPECT_EQ(failure("validate_cache_dir", Json{{"dir", file}}), "failed to create dir: " + file);
    EXPECT_FALSE(fs::exists(settings));  // nothing was saved

    // The file-system root, a system folder and the home folder itself are refused by both
    // commands, and nothing is created for them.
    for (const std::string& bad : std::vector<std::string>{"/", "/usr/share/cache", (tmp / "home").string()}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(failure("set_cache_dir", Json{{"args", {{"dir", bad}}}})
                        .starts_with("validation_failed:not allowed as a cache folder: " + bad));
        EXPECT_TRUE(failure("validate_cache_dir", Json{{"dir", bad}})
                        .starts_with("validation_failed:not allowed as a cache folder: " + bad));
    }
    EXPECT_FALSE(fs::exists("/usr/share/cache"));
    EXPECT_EQ(ok("get_cache_dir_settings")["effectiveDir"], default_dir);

    // validate creates a missing folder and changes nothing else.
    EXPECT_EQ(ok("validate_cache_dir", Json{{"dir", (tmp / "v/w").string()}}), nullptr);
    EXPECT_TRUE(fs::is_directory(tmp / "v/w"));
    EXPECT_FALSE(fs::exists(settings));

    // A stored folder that is not usable: reported as stored, the default in use.
    write_file(settings, R"({"assetCacheDir":")" + file + R"("})");
    // Drops the memo so the next read takes the hand-written file, whose folder is a regular file.
    reset_effective_cache_dir();
    // The unusable stored folder is still reported as customDir, while effectiveDir falls back to
    // the default.
    EXPECT_EQ(ok("get_cache_dir_settings").dump(), settings_json(file, default_dir).dump());
}

TEST_F(CacheCommands, DamagedSettingsAndFailedSaves) {
    // The same key twice damages the file; set_cache_dir still succeeds and writes a new file over
    // it.
    write_file(settings, "{\"assetCacheDir\":\"/old\",\"assetCacheDir\":\"/old\"}");
    const std::string a = (tmp / "A").string();
    EXPECT_EQ(set(a)["customDir"], a);
    // The damaged file read as having no folder, so nothing was recorded.
    EXPECT_EQ(ok("list_stale_cache_dirs"), Json::array());

    const std::string before = read_file(settings);
    std::string message;
    {
        // With the limit at the current file's length, the longer folder name cannot be saved. The
        // block ends the limit before the checks below.
        test_support::FileSizeLimit limit(before.size());
        message = failure("set_cache_dir",
                          Json{{"args", {{"dir", (tmp / "a-longer-folder-name").string()}}}});
    }
    EXPECT_EQ(message, "File too large (os error 27)");
    // The failed save leaves the earlier file whole rather than truncated.
    EXPECT_EQ(read_file(settings), before);
    EXPECT_EQ(ok("get_cache_dir_settings")["effectiveDir"], a);  // the memo kept the old folder
}

// set_cache_dir_with_read_back lets the test replace the read that follows the save. The callback
// first sees the file as saved, then fails.
TEST_F(CacheCommands, AFailedReadBackIsTheAnswerNotTheFolderAsked) {
    const std::string a = (tmp / "A").string();
    std::string file_at_read_back;
    Outcome o = set_cache_dir_with_read_back(Json{{"args", {{"dir", a}}}}, [&]() -> Result<Json> {
        file_at_read_back = read_file(settings);
        return Error("settings.json: Input/output error");
    });
    ASSERT_FALSE(o.ok) << o.value.dump();
    EXPECT_EQ(o.value.dump(), R"({"message":"settings.json: Input/output error"})");
    EXPECT_NE(file_at_read_back.find("\"assetCacheDir\": \"" + a + "\""), std::string::npos)
        << file_at_read_back;
    // The change stays saved; a later read finds it.
    EXPECT_EQ(ok("get_cache_dir_settings").dump(), settings_json(a, a).dump());
}

TEST_F(CacheCommands, DecodingTexts) {
    // Decoding rejections name both the argument and the command. validate_cache_dir takes dir at
    // the top level, not inside "args".
    EXPECT_EQ(failure("set_cache_dir", Json::object()),
              "plain:invalid args `args` for command `set_cache_dir`: command set_cache_dir "
              "missing required key args");
    EXPECT_EQ(failure("set_cache_dir", Json{{"args", "x"}}),
              "plain:invalid args `args` for command `set_cache_dir`: invalid type: string \"x\", "
              "expected struct SetCacheDirArgs");
    EXPECT_EQ(failure("forget_stale_cache_dir", Json{{"args", Json::object()}}),
              "plain:invalid args `args` for command `forget_stale_cache_dir`: missing field `dir`");
    EXPECT_EQ(failure("validate_cache_dir", Json{{"dir", nullptr}}),
              "plain:invalid args `dir` for command `validate_cache_dir`: invalid type: null, "
              "expected a string");
}

// The flags are process-wide, so the test lowers both first and lowers the migration flag again at
// the end. Extra arguments are ignored.
TEST(Commands, CancelFlags) {
    test_support::Harness h;
    register_commands(h.dispatcher);
    export_cancel_flag() = false;
    migration_cancel_flag() = false;
    EXPECT_EQ(h.call("cancel_export").value, nullptr);
    EXPECT_TRUE(export_cancel_flag());
    EXPECT_FALSE(migration_cancel_flag());
    EXPECT_EQ(h.call("cancel_export_reset", Json{{"ignored", true}}).value, nullptr);
    EXPECT_FALSE(export_cancel_flag());
    EXPECT_EQ(h.call("cancel_cache_migration").value, nullptr);
    EXPECT_TRUE(migration_cancel_flag());
    migration_cancel_flag() = false;
}

TEST(Fonts, FamilyNameDerivation) {
    // Each name is cut at the first '(' and trimmed of Unicode white space, and at most one style
    // suffix comes off. For example, "Light Italic" loses only " Italic". A differently cased "
    // Semibold" is not a known suffix and stays, and names that end up empty vanish.
    const std::vector<std::string> faces = {
        "Arial (TrueType)",
        "Arial Bold Italic (TrueType)",
        "Arial Black (TrueType)",
        "Segoe UI Light Italic (TrueType)",
        "Segoe UI Semibold (TrueType)",
        "  Bold (TrueType)",
        "Cambria & Cambria Math (TrueType)",
        "(TrueType)",
        "   ",
        "\xE3\x80\x80游ゴシック Regular\xE3\x80\x80",  // ideographic spaces trimmed
        "lower case",
        "Zapf",
    };
    // Output is unique and sorted by bytes, so every capitalised name precedes "lower case" and
    // the non-ASCII name comes last.
    EXPECT_EQ(derive_font_families(faces),
              (std::vector<std::string>{"Arial", "Bold", "Cambria & Cambria Math",
                                        "Segoe UI Light", "Segoe UI Semibold", "Zapf",
                                        "lower case", "游ゴシック"}));
}

TEST(Commands, SystemFontsAnswerAtOnce) {
    test_support::Harness h;
    register_commands(h.dispatcher);
    bool settled = false;
    Json result;
    // dispatch is called directly, not through the harness's future, to see the answer arrive
    // before it returns.
    h.dispatcher.dispatch("list_system_fonts", Json{{"any", 1}}, [&](Outcome o) {
        settled = o.ok;
        result = std::move(o.value);
    });
    EXPECT_TRUE(settled);  // synchronous: answered within the call
    ASSERT_TRUE(result.is_array());
    // Strictly increasing neighbours mean the list is sorted and free of duplicates.
    for (size_t i = 1; i < result.size(); ++i)
        EXPECT_LT(result[i - 1].get<std::string>(), result[i].get<std::string>());
}

}  // namespace
}  // namespace trelluna
