// Start-up without a display: the temporary-folder pre-read, the window set-up's retries and
// fall-back with an injected builder, and startup.log.
#include "lib/setup.hpp"

#include <gtest/gtest.h>

#include "commands/app_settings/cache_dir.hpp"
#include "commands/app_settings/settings_file.hpp"
#include "common/test_support.hpp"
#include "lib/startup.hpp"
#include "lib/startup_log.hpp"
#include "platform/window.hpp"

namespace trelluna {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;
using namespace std::chrono;

// Copies of the lines setup.cpp writes, prefix by prefix. They must be changed together with those
// lines.
const std::string L0 = "[lib] webview data_directory 作成失敗、既定挙動にフォールバック: ";
const std::string L1 = "[lib] メインウィンドウ構築失敗 (data_directory 指定、試行 ";
const std::string L2 =
    "[lib] data_directory 指定でのリトライが全て失敗。既定プロファイルでのフォールバックを試みます。";
const std::string L3 = "[lib] 既定プロファイルでのフォールバック構築に成功しました。";
const std::string L4 = "[lib] 既定プロファイルでのフォールバック構築にも失敗しました: ";

// HOME, the configuration folder and the cache folder are redirected into tmp, so settings saved
// by a test and the cache folder it resolves stay inside the temporary folder.
struct Setup : ::testing::Test {
    test_support::TempDir tmp;
    test_support::ScopedEnv home{"HOME", (tmp / "home").string()};
    test_support::ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").string()};
    test_support::ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};

    // What the fake builder and the hooks saw.
    std::vector<std::optional<fs::path>> builds;
    std::vector<milliseconds> pauses;
    std::vector<std::string> err_lines, log_lines;
    // Data-folder attempts numbered up to this count fail. For example, 2 makes attempts 1 and 2
    // fail and attempt 3 succeed.
    int failures_with_data_dir = 0;  // how many data-folder attempts fail
    bool default_fails = false;
    // Counts only the calls made with a folder, so the default-profile call never shifts the
    // numbering of the failure messages.
    int data_attempt = 0;

    SetupHooks hooks() {
        SetupHooks h;
        // Records every folder it is given. Each failure carries the attempt number, which lets
        // the expected lines be rebuilt below.
        h.build_window = [this](const std::optional<fs::path>& dir)
            -> Result<std::unique_ptr<MainWindow>> {
            builds.push_back(dir);
            if (dir) {
                ++data_attempt;
                if (data_attempt <= failures_with_data_dir)
                    return Error("profile locked #" + std::to_string(data_attempt));
            } else if (default_fails) {
                return Error("default profile broken");
            }
            // An empty pointer still counts as a success, so setup_app's result is ok without a
            // real window.
            return std::unique_ptr<MainWindow>{};  // a window nobody looks into
        };
        h.sleep = [this](milliseconds d) { pauses.push_back(d); };
        h.to_stderr = [this](const std::string& m) { err_lines.push_back(m); };
        h.to_log = [this](const std::string& m) { log_lines.push_back(m); };
        return h;
    }
    // The resolver remembers its folder between calls. Resetting it on both sides keeps each
    // test's environment and settings in effect.
    void SetUp() override { reset_effective_cache_dir(); }
    void TearDown() override { reset_effective_cache_dir(); }
    fs::path use_custom_folder() {
        const fs::path dir = tmp / "mine";
        // Saving the setting before setup_app runs is what makes the resolver treat dir as the
        // custom folder.
        EXPECT_TRUE(save_app_settings(AppSettings{dir.string(), {}}).ok());
        return dir;
    }
    std::string l1(int n, const std::string& why) {
        // The "/5" mirrors kWindowAttempts. It must change if the attempt count does.
        return L1 + std::to_string(n) + "/5): " + why;
    }
};

// No settings file exists, so there is no custom folder: one default build, and neither sink
// receives anything.
TEST_F(Setup, NoCustomFolderBuildsOnceWithTheDefaultProfile) {
    ASSERT_TRUE(setup_app(hooks()).ok());
    EXPECT_EQ(builds, (std::vector<std::optional<fs::path>>{std::nullopt}));
    EXPECT_TRUE(err_lines.empty());
    EXPECT_TRUE(log_lines.empty());

    // An unusable custom folder is the same, after the resolver's own line.
    write_file(tmp / "file", "x");
    // A regular file named as the cache folder is unusable. The resolver rejects it and writes its
    // own line to the real standard error, not through the hooks, so the recorded lists are not
    // checked here.
    ASSERT_TRUE(save_app_settings(AppSettings{(tmp / "file").string(), {}}).ok());
    reset_effective_cache_dir();
    builds.clear();
    ASSERT_TRUE(setup_app(hooks()).ok());
    EXPECT_EQ(builds, (std::vector<std::optional<fs::path>>{std::nullopt}));
    // With the custom folder refused, the effective folder is the default one under
    // XDG_CACHE_HOME.
    EXPECT_EQ(*effective_cache_dir(), tmp / "cache/com.trelluna360.studio");
}

TEST_F(Setup, RetriesThenFallsBack) {
    const fs::path data = use_custom_folder() / "webview-data";
    struct Case {
        int failures;
        bool default_fails;
        bool ok;
        size_t builds, pauses;
    };
    // Fields are failures, default_fails, ok, builds and pauses. With five failures the sixth
    // build is the default profile; pauses stay at four because none follows the last attempt.
    for (const Case c : {Case{0, false, true, 1, 0}, Case{1, false, true, 2, 1},
                         Case{4, false, true, 5, 4}, Case{5, false, true, 6, 4},
                         Case{5, true, false, 6, 4}}) {
        SCOPED_TRACE(c.failures);
        // The fixture's recorders and counters persist across cases, so each case starts them
        // over.
        builds.clear(), pauses.clear(), err_lines.clear(), log_lines.clear();
        data_attempt = 0;
        failures_with_data_dir = c.failures;
        default_fails = c.default_fails;

        auto result = setup_app(hooks());
        EXPECT_EQ(result.ok(), c.ok);
        ASSERT_EQ(builds.size(), c.builds);
        // The first five builds, at most, must use the data folder; any later build is the
        // fall-back.
        for (size_t i = 0; i < builds.size() && i < 5; ++i) EXPECT_EQ(builds[i], data);
        EXPECT_EQ(pauses, std::vector<milliseconds>(c.pauses, milliseconds(300)));
        // The data folder is created before the first build and remains after failures.
        EXPECT_TRUE(fs::is_directory(data));

        std::vector<std::string> want_err;
        for (int n = 1; n <= c.failures; ++n) want_err.push_back(l1(n, "profile locked #" + std::to_string(n)));
        if (c.failures == 5) want_err.push_back(L2);
        std::vector<std::string> want_log = want_err;
        // A successful fall-back goes only to the log, so the two expected lists differ by exactly
        // this line.
        if (c.failures == 5 && !c.default_fails) {
            EXPECT_EQ(builds.back(), std::nullopt);
            want_log.push_back(L3);  // the log only
        }
        if (c.default_fails) {
            want_err.push_back(L4 + "default profile broken");
            want_log.push_back(L4 + "default profile broken");
            // The error is the last one with the data folder, not the default profile's.
            EXPECT_EQ(result.error().message(), "profile locked #5");
        }
        EXPECT_EQ(err_lines, want_err);
        EXPECT_EQ(log_lines, want_log);
    }
}

TEST_F(Setup, DataFolderThatCannotBeCreated) {
    const fs::path custom = use_custom_folder();
    // A file where webview-data should go makes the folder creation fail before any build is
    // attempted.
    write_file(custom / "webview-data", "a file in the way");
    default_fails = true;
    auto result = setup_app(hooks());
    ASSERT_FALSE(result.ok());
    // The data-folder path never ran, so the error is the plain default build's.
    EXPECT_EQ(result.error().message(), "default profile broken");  // the plain build's error
    EXPECT_EQ(builds, (std::vector<std::optional<fs::path>>{std::nullopt}));
    ASSERT_EQ(err_lines.size(), 1u);
    EXPECT_TRUE(err_lines[0].starts_with(L0)) << err_lines[0];
    // The text from os_error_text ends the line; this checks the suffix the creation failure
    // produces.
    EXPECT_TRUE(err_lines[0].ends_with("Not a directory (os error 20)")) << err_lines[0];
    EXPECT_EQ(log_lines, err_lines);
}

TEST(StartupLog, TimeStamps) {
    const system_clock::time_point base{seconds(1772356502)};  // 2026-03-01T09:15:02Z
    // A whole second has no fraction. The later cases show the 3-, 6- and 9-digit forms.
    EXPECT_EQ(format_log_timestamp(base), "2026-03-01T09:15:02+00:00");
    EXPECT_EQ(format_log_timestamp(base + milliseconds(480)), "2026-03-01T09:15:02.480+00:00");
    EXPECT_EQ(format_log_timestamp(base + microseconds(480137)),
              "2026-03-01T09:15:02.480137+00:00");
    EXPECT_EQ(format_log_timestamp(base + nanoseconds(480137200)),
              "2026-03-01T09:15:02.480137200+00:00");
    // One nanosecond needs all nine digits, with the leading zeros kept.
    EXPECT_EQ(format_log_timestamp(base + nanoseconds(1)), "2026-03-01T09:15:02.000000001+00:00");
}

TEST(StartupLog, AppendAndRotate) {
    test_support::TempDir tmp;
    const fs::path log = tmp / "startup.log", bak = tmp / "startup.log.bak";
    const system_clock::time_point t{seconds(1772356502)};
    append_startup_log(tmp.path(), "[lib] one", t);
    append_startup_log(tmp.path(), "[lib] two", t + milliseconds(5));
    EXPECT_EQ(read_file(log), "[2026-03-01T09:15:02+00:00] [lib] one\n"
                              "[2026-03-01T09:15:02.005+00:00] [lib] two\n");

    // Exactly the limit stays; one byte more rotates, replacing an older .bak.
    write_file(log, std::string(kStartupLogLimit, 'x'));
    // The file is exactly at the limit, and rotation needs strictly more, so the line is appended
    // to it.
    append_startup_log(tmp.path(), "kept", t);
    EXPECT_EQ(fs::file_size(log), kStartupLogLimit + std::string("[2026-03-01T09:15:02+00:00] kept\n").size());
    EXPECT_FALSE(fs::exists(bak));

    write_file(bak, "older generation");
    write_file(log, std::string(kStartupLogLimit + 1, 'y'));
    // At limit+1 the old log is renamed over the existing .bak, which then holds the full limit+1
    // bytes.
    append_startup_log(tmp.path(), "fresh", t);
    EXPECT_EQ(read_file(log), "[2026-03-01T09:15:02+00:00] fresh\n");
    EXPECT_EQ(fs::file_size(bak), kStartupLogLimit + 1);

    // When the rename fails the log is emptied instead.
    fs::remove(bak);
    // A non-empty folder at the .bak path makes the rename fail, which takes the truncating
    // branch.
    fs::create_directories(bak / "in-the-way");
    write_file(log, std::string(kStartupLogLimit + 1, 'z'));
    append_startup_log(tmp.path(), "after a failed rename", t);
    EXPECT_EQ(read_file(log), "[2026-03-01T09:15:02+00:00] after a failed rename\n");

    // A folder that is not there: nothing happens, nothing throws.
    append_startup_log(tmp / "missing", "lost", t);
    EXPECT_FALSE(fs::exists(tmp / "missing"));
}

TEST(StartupEnvironment, TemporaryFolderInTheCache) {
    test_support::TempDir tmp;
    test_support::ScopedEnv tmpdir{"TMPDIR", std::string("/inherited")};
    test_support::ScopedEnv temp{"TEMP", std::string("/inherited")};
    // nullopt unsets TMP, so a later setenv on it is observable.
    test_support::ScopedEnv tmpv{"TMP", std::nullopt};
    const fs::path file = tmp / "settings.json";
    auto vars_unchanged = [] {
        return std::string(getenv("TMPDIR")) == "/inherited" &&
               std::string(getenv("TEMP")) == "/inherited" && getenv("TMP") == nullptr;
    };

    // Nothing to do: no file, not JSON, no folder, empty folder, duplicate key, refused folder.
    for (const char* text : {"", "not json", "{}", R"({"assetCacheDir":null})",
                             R"({"assetCacheDir":""})",
                             R"({"assetCacheDir":"/x","assetCacheDir":"/y"})",
                             R"({"assetCacheDir":"/"})"}) {
        SCOPED_TRACE(text);
        // The first case writes nothing, so the settings file does not exist; later cases
        // overwrite it.
        if (*text) write_file(file, text);
        EXPECT_EQ(point_temp_dir_into_cache(file), std::nullopt);
        EXPECT_TRUE(vars_unchanged());
    }
    write_file(tmp / "blocker", "x");
    // A regular file as the cache folder: webview-temp cannot be made inside it, so nothing
    // changes.
    write_file(file, R"({"assetCacheDir":")" + (tmp / "blocker").string() + R"("})");
    EXPECT_EQ(point_temp_dir_into_cache(file), std::nullopt);
    EXPECT_TRUE(vars_unchanged());

    // A folder: webview-temp made inside it, all three variables pointed there. Other keys,
    // even malformed ones, do not matter to this reader.
    const fs::path cache = tmp / "cache dir";
    // A null value for another key does not stop this reader.
    write_file(file, R"({"staleCacheDirs":null,"assetCacheDir":")" + cache.string() + R"("})");
    auto used = point_temp_dir_into_cache(file);
    ASSERT_TRUE(used);
    EXPECT_EQ(*used, cache / "webview-temp");
    EXPECT_TRUE(fs::is_directory(*used));
    for (const char* var : {"TMPDIR", "TEMP", "TMP"}) EXPECT_EQ(getenv(var), used->string()) << var;
}

}  // namespace
}  // namespace trelluna
