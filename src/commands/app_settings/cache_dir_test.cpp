/*
 * Tests the cache-folder rules inside a private temporary tree. HOME, XDG_CONFIG_HOME and
 * XDG_CACHE_HOME point into a TempDir, and the process-wide memo is cleared around each test. The
 * tests cover the writable probe and its error texts, and refused and allowed paths including
 * links and trailing separators. They also cover how the memo of effective_cache_dir reacts when
 * the setting changes or the folder goes bad.
 */
#include "commands/app_settings/cache_dir.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "commands/app_settings/settings_file.hpp"
#include "common/test_support.hpp"

namespace trelluna {
namespace {

namespace fs = std::filesystem;
using test_support::write_file;

struct CacheHome : ::testing::Test {
    test_support::TempDir tmp;
    test_support::ScopedEnv home{"HOME", (tmp / "home").string()};
    test_support::ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").string()};
    test_support::ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    // kAppIdentifier below the redirected XDG_CACHE_HOME.
    fs::path default_dir() const { return tmp / "cache/com.trelluna360.studio"; }
    // The memo is process-wide, so without these resets one test could see a folder from another
    // test's temporary tree.
    void SetUp() override { reset_effective_cache_dir(); }
    void TearDown() override { reset_effective_cache_dir(); }
    void set_stored(std::optional<std::string> dir) {
        // Saves a record with an empty stale list.
        ASSERT_TRUE(save_app_settings(AppSettings{std::move(dir), {}}).ok());
    }
};

TEST_F(CacheHome, WritableCheckCreatesAndProbes) {
    const fs::path deep = tmp / "new/a/b";
    ASSERT_TRUE(check_dir_writable(deep).ok());
    EXPECT_TRUE(fs::is_directory(deep));
    // An empty folder proves the probe file was removed after it was written.
    EXPECT_TRUE(fs::is_empty(deep));  // the probe is gone

    write_file(tmp / "plain", "x");
    Status on_file = check_dir_writable(tmp / "plain");
    ASSERT_FALSE(on_file.ok());
    EXPECT_EQ(on_file.error().message(), "failed to create dir: " + (tmp / "plain").string());
    // Two links: the context message and the system error as its cause.
    EXPECT_EQ(on_file.error().chain().size(), 2u);

    Status unwritable = [&] {
        // A one-byte file size limit lets fopen succeed but makes the two-byte write fail with
        // EFBIG (27). This exercises the write path rather than the open path.
        test_support::FileSizeLimit limit(1);
        return check_dir_writable(tmp / "full");
    }();
    ASSERT_FALSE(unwritable.ok());
    EXPECT_EQ(unwritable.error().full_chain(),
              "directory not writable: " + (tmp / "full").string() + ": File too large (os error 27)");
}

TEST_F(CacheHome, RefusedFolders) {
    fs::create_directories(tmp / "home");
    fs::create_symlink("/usr", tmp / "to-usr");
    // tmp/home is refused because HOME points there. "home/../home" checks that normalisation
    // happens before the comparison, and the to-usr link checks that links are followed.
    for (const fs::path& bad : std::vector<fs::path>{fs::path("/"), fs::path("//"), fs::path("/usr"),
                               fs::path("/usr/share/x"), fs::path("/etc/"), fs::path("/proc/1"),
                               fs::path("/tmp"), fs::path("/home"), tmp / "home", tmp / "home/",
                               tmp / "to-usr/lib/cache", tmp / "home/../home"}) {
        SCOPED_TRACE(bad);
        Status st = check_cache_dir_allowed(bad);
        ASSERT_FALSE(st.ok());
        EXPECT_TRUE(st.error().message().starts_with("not allowed as a cache folder: "));
    }
    // /usrlocal passes because the /usr prefix must end at a separator. /tmp/x and /var/tmp/x pass
    // because shared top-level folders are refused only themselves.
    for (const fs::path& ok : std::vector<fs::path>{tmp / "home/Cache", fs::path("/tmp/x"), fs::path("/var/tmp/x"),
                              fs::path("/mnt/disk/cache"), fs::path("/usrlocal")}) {
        SCOPED_TRACE(ok);
        EXPECT_TRUE(check_cache_dir_allowed(ok).ok());
    }
}

TEST_F(CacheHome, EffectiveFolderAndItsMemo) {
    // Nothing stored: the default folder, not created here.
    EXPECT_EQ(*effective_cache_dir(), default_dir());
    EXPECT_FALSE(fs::exists(default_dir()));
    EXPECT_EQ(custom_cache_dir(), std::nullopt);

    // A custom folder that can be made becomes effective in its stored spelling.
    const std::string custom = (tmp / "mine/./cache/").string();
    set_stored(custom);
    // A new stored setting without a reset still returns the remembered default.
    EXPECT_EQ(*effective_cache_dir(), default_dir());  // remembered until reset
    reset_effective_cache_dir();
    // The answer is the stored text verbatim, "./" and trailing separator included, while the
    // folder actually created is tmp/mine/cache.
    EXPECT_EQ(effective_cache_dir()->string(), custom);
    EXPECT_TRUE(fs::is_directory(tmp / "mine/cache"));
    EXPECT_EQ(custom_cache_dir()->string(), custom);

    // It goes bad while running: still the answer until the setting changes.
    fs::remove_all(tmp / "mine");
    // Replacing the parent with a file makes the custom folder impossible to create.
    write_file(tmp / "mine", "now a file");
    EXPECT_EQ(effective_cache_dir()->string(), custom);
    EXPECT_EQ(custom_cache_dir(), std::nullopt);
    reset_effective_cache_dir();
    EXPECT_EQ(*effective_cache_dir(), default_dir());

    // The empty text and refused folders count as no custom folder.
    for (const char* stored : {"", "/", "/usr"}) {
        set_stored(stored);
        reset_effective_cache_dir();
        EXPECT_EQ(*effective_cache_dir(), default_dir()) << stored;
        EXPECT_EQ(custom_cache_dir(), std::nullopt) << stored;
    }
    // Falling back never rewrites the stored setting.
    EXPECT_EQ(load_app_settings().asset_cache_dir, "/usr");  // the setting itself stays
}

}  // namespace
}  // namespace trelluna
