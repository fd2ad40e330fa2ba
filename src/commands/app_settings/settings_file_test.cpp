/*
 * Tests the settings file reader, writer and helpers: a strict JSON reader checked against a table
 * of accepted and refused texts, a startup reader that needs only the cache folder, a byte-exact
 * pretty writer, and load and save. The fixture points XDG_CONFIG_HOME at a temporary folder, so
 * load_app_settings and save_app_settings touch only that tree, and the settings file is expected
 * at a fixed path beneath it. Path comparison and the stale-folder list are tested last, through
 * record_stale_cache_dir, a save, and is_stale_cache_dir checks made afterwards.
 */
#include "commands/app_settings/settings_file.hpp"

#include <gtest/gtest.h>

#include "common/test_support.hpp"

namespace trelluna {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

// config is declared after tmp because its initializer reads tmp's path; member order also means
// it is destroyed before tmp.
struct ConfigHome : ::testing::Test {
    test_support::TempDir tmp;
    test_support::ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").string()};
    // The tests read this file directly and check its parent folder, so it must match where the
    // code under test writes.
    fs::path settings_file() const { return tmp / "config/com.trelluna360.studio/settings.json"; }
};

// Besides the object form, the reader accepts a one- or two-element array (folder, then list);
// three elements, a repeated known key, a byte-order mark, a trailing comma or text, wrong value
// types and invalid UTF-8 are refused. Unknown keys are skipped even when one repeats, as the "x"
// row shows.
TEST(SettingsFormat, StrictReaderTable) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<AppSettings> want;  // none: read as the defaults (a parse failure)
    };
    const AppSettings folder_only{"/data/cache", {}};
    const std::vector<Case> cases = {
        {"both keys", R"({"assetCacheDir":"/data/cache","staleCacheDirs":["/old","/older"]})",
         AppSettings{"/data/cache", {"/old", "/older"}}},
        {"empty object", "{}", AppSettings{}},
        {"folder only", R"({"assetCacheDir":"/data/cache"})", folder_only},
        {"null folder", R"({"assetCacheDir":null,"staleCacheDirs":[]})", AppSettings{}},
        {"empty text kept", R"({"assetCacheDir":""})", AppSettings{"", {}}},
        {"unknown keys skipped", R"({"x":{"y":[1,2]},"assetCacheDir":"/data/cache","x":3})",
         folder_only},
        {"white space around", " \n\t{\"assetCacheDir\":\"/data/cache\"}\r\n ", folder_only},
        {"array form", R"(["/data/cache",["/old"]])", AppSettings{"/data/cache", {"/old"}}},
        {"array of one", R"(["/data/cache"])", folder_only},
        {"empty array", "[]", AppSettings{}},
        {"non-ASCII", "{\"assetCacheDir\":\"/写真/キャッシュ\"}", AppSettings{"/写真/キャッシュ", {}}},
        {"array of three", R"(["/a",[],null])", std::nullopt},
        {"duplicate folder key", R"({"assetCacheDir":"/a","assetCacheDir":"/b"})", std::nullopt},
        {"duplicate list key", R"({"staleCacheDirs":[],"staleCacheDirs":[]})", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{\"assetCacheDir\":\"/a\"}", std::nullopt},
        {"trailing comma", R"({"assetCacheDir":"/a",})", std::nullopt},
        {"trailing garbage", R"({"assetCacheDir":"/a"} x)", std::nullopt},
        {"two values", R"({} {})", std::nullopt},
        {"folder is a number", R"({"assetCacheDir":5})", std::nullopt},
        {"list is null", R"({"assetCacheDir":"/a","staleCacheDirs":null})", std::nullopt},
        {"list holds a number", R"({"staleCacheDirs":["/a",1]})", std::nullopt},
        {"list is a text", R"({"staleCacheDirs":"/a"})", std::nullopt},
        {"a bare text", R"("/a")", std::nullopt},
        {"empty file", "", std::nullopt},
        {"invalid UTF-8", "{\"assetCacheDir\":\"\xff\"}", std::nullopt},
    };
    // Without the trace, a failure in the loop would not say which row failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_app_settings(c.text), c.want);
    }
}

// The outer optional is empty on a parse failure, the inner one when the text parses but names no
// folder. staleCacheDirs is not checked, so a null list the strict reader refuses still yields
// "/a", yet a two-element array the strict reader accepts is refused here.
TEST(SettingsFormat, StartupReaderTakesOnlyTheFolder) {
    using R = std::optional<std::optional<std::string>>;
    const std::optional<std::string> none;
    EXPECT_EQ(parse_startup_cache_dir(R"({"assetCacheDir":"/a","staleCacheDirs":null})"),
              R(std::optional<std::string>("/a")));
    EXPECT_EQ(parse_startup_cache_dir(R"({"other":1})"), R(none));
    EXPECT_EQ(parse_startup_cache_dir(R"(["/a"])"), R(std::optional<std::string>("/a")));
    EXPECT_EQ(parse_startup_cache_dir(R"(["/a",[]])"), std::nullopt);
    EXPECT_EQ(parse_startup_cache_dir(R"({"assetCacheDir":"/a","assetCacheDir":"/b"})"),
              std::nullopt);
    EXPECT_EQ(parse_startup_cache_dir("\xEF\xBB\xBF{}"), std::nullopt);
    EXPECT_EQ(parse_startup_cache_dir(R"({"assetCacheDir":true})"), std::nullopt);
}

TEST(SettingsFormat, PrettyWriterByteForByte) {
    EXPECT_EQ(serialize_app_settings(AppSettings{}),
              "{\n  \"assetCacheDir\": null,\n  \"staleCacheDirs\": []\n}");
    EXPECT_EQ(serialize_app_settings(AppSettings{"D:\\キャッシュ \"x\"\t\x01", {"/a", "/b"}}),
              "{\n  \"assetCacheDir\": \"D:\\\\キャッシュ \\\"x\\\"\\t\\u0001\",\n"
              "  \"staleCacheDirs\": [\n    \"/a\",\n    \"/b\"\n  ]\n}");
    // Whatever the writer produces must read back unchanged through the strict reader.
    const AppSettings round{"/x/y", {"/z"}};
    EXPECT_EQ(parse_app_settings(serialize_app_settings(round)), round);
}

// Loading with no file gives the defaults and also creates the application folder. An unknown key
// is dropped on load, so the save that follows rewrites the file in the pretty form without it.
TEST_F(ConfigHome, LoadSaveAndDamagedFiles) {
    EXPECT_EQ(load_app_settings(), AppSettings{});  // no file yet
    EXPECT_TRUE(fs::is_directory(settings_file().parent_path()));  // the folder is created

    write_file(settings_file(), R"({"assetCacheDir":"/a","extra":true})");
    AppSettings s = load_app_settings();
    EXPECT_EQ(s, (AppSettings{"/a", {}}));
    s.stale_cache_dirs.push_back("/old");
    ASSERT_TRUE(save_app_settings(s).ok());
    EXPECT_EQ(read_file(settings_file()),
              "{\n  \"assetCacheDir\": \"/a\",\n  \"staleCacheDirs\": [\n    \"/old\"\n  ]\n}");

    // A byte-order mark makes the strict reader refuse the file, so the load falls back to the
    // defaults instead of failing.
    write_file(settings_file(), "\xEF\xBB\xBF" + read_file(settings_file()));
    EXPECT_EQ(load_app_settings(), AppSettings{});
}

// The size limit lets the first file fit but not the larger one, so this save fails partway; the
// message must carry the OS error code, and the old file must be unchanged byte for byte.
TEST_F(ConfigHome, FailedSaveKeepsThePreviousFile) {
    ASSERT_TRUE(save_app_settings(AppSettings{"/kept", {}}).ok());
    const std::string before = read_file(settings_file());

    AppSettings big{"/new", {}};
    // Fifty entries of 28 characters make the new text far larger than the old file plus the
    // ten-byte margin.
    for (int i = 0; i < 50; ++i) big.stale_cache_dirs.push_back("/a/rather/long/former/folder");
    // The limit object lives only inside the lambda, so it has ended before the file is read back
    // and the folder listed.
    Status st = [&] {
        test_support::FileSizeLimit limit(before.size() + 10);
        return save_app_settings(big);
    }();
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().message().find("(os error 27)"), std::string::npos) << st.error().message();
    EXPECT_EQ(read_file(settings_file()), before);
    // No temporary file is left beside it.
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(settings_file().parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

// A plain file where the configuration home folder should be makes creating the application folder
// fail; load still returns the defaults, while save reports the error.
TEST_F(ConfigHome, AppDirThatCannotBeCreated) {
    write_file(tmp / "config", "a file where the folder should be");
    auto dir = ensure_app_dir();
    ASSERT_FALSE(dir.ok());
    EXPECT_NE(dir.error().message().find("(os error 20)"), std::string::npos)
        << dir.error().message();
    EXPECT_EQ(load_app_settings(), AppSettings{});
    EXPECT_FALSE(save_app_settings(AppSettings{}).ok());
}

// Existing folders are compared after resolving links, dot segments and trailing separators, so a
// link and a sub/.. spelling equal the real folder. A missing folder is compared as text with only
// trailing separators and single-dot segments dropped, keeping letter case, and the root "/" stays
// "/" rather than being trimmed to empty.
TEST_F(ConfigHome, FolderComparisonAndStaleList) {
    fs::create_directories(tmp / "Cache/sub");
    fs::create_symlink(tmp / "Cache", tmp / "link");
    const std::string cache = (tmp / "Cache").string();

    // An existing folder: every spelling of it is equal.
    EXPECT_TRUE(paths_equal(cache, cache + "/"));
    EXPECT_TRUE(paths_equal(cache, (tmp / "Cache/sub/..").string()));
    EXPECT_TRUE(paths_equal(cache, (tmp / "link").string()));
    // Letter case tells two folders apart here.
    EXPECT_FALSE(paths_equal(cache, (tmp / "cache").string()));
    // A missing folder follows the text: trailing separators and dots only.
    EXPECT_EQ(normalize_for_compare("/gone/Tours/Cache//"), "/gone/Tours/Cache");
    EXPECT_TRUE(paths_equal("/gone/Tours/./Cache/", "/gone/Tours/Cache"));
    EXPECT_FALSE(paths_equal("/gone/Tours/Cache", "/gone/tours/cache"));
    EXPECT_EQ(normalize_for_compare("/"), "/");

    // A folder equal under paths_equal to one already listed is skipped, so the trailing-slash and
    // link spellings add nothing and the list keeps the first spelling recorded.
    AppSettings s;
    record_stale_cache_dir(s, cache);
    record_stale_cache_dir(s, cache + "/");           // same folder: not added
    record_stale_cache_dir(s, (tmp / "link").string());  // same folder through a link
    record_stale_cache_dir(s, "/gone/x");
    EXPECT_EQ(s.stale_cache_dirs, (std::vector<std::string>{cache, "/gone/x"}));

    // The list is saved before the checks because is_stale_cache_dir takes no settings argument. A
    // sub-folder of a listed folder does not count.
    ASSERT_TRUE(save_app_settings(s).ok());
    EXPECT_TRUE(is_stale_cache_dir(cache + "//"));
    EXPECT_TRUE(is_stale_cache_dir("/gone/x/"));
    EXPECT_FALSE(is_stale_cache_dir("/gone/X"));
    EXPECT_FALSE(is_stale_cache_dir((tmp / "Cache/sub").string()));
}

}  // namespace
}  // namespace trelluna
