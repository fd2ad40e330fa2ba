/*
 * Tests the asset cache commands end to end: measuring and cleaning the asset folder, deleting
 * single files, moving the cache to another folder with progress and cancel, and deleting files
 * from former cache folders. Most tests build an Env, which points the XDG cache and config homes
 * into a temporary folder, resets the effective cache folder, and registers every command on a
 * harness dispatcher, so calls go through argument parsing and error formatting. Migration tests
 * also call migrate_asset_files directly with a Trigger sink that sets the cancel flag or changes
 * files at a chosen progress event. File times are set with utimensat so the 60-second recent-file
 * rule can be exercised.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>

#include "commands/app_settings/cache_dir.hpp"
#include "commands/app_settings/settings_file.hpp"
#include "commands/asset_cache/asset_cache.hpp"
#include "common/cancel_flags.hpp"
#include "common/test_support.hpp"
#include "lib/dispatcher_harness.hpp"

namespace trelluna {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

// Cache and configuration folders inside a temporary folder; the whole command table.
struct Env {
    // Both ScopedEnv members read tmp's path, so tmp must come first; the cache folder is resolved
    // in the constructor body only once both variables are set.
    test_support::TempDir tmp;
    test_support::ScopedEnv cache_env{"XDG_CACHE_HOME", (tmp.path() / "xdg-cache").string()};
    test_support::ScopedEnv config_env{"XDG_CONFIG_HOME", (tmp.path() / "xdg-config").string()};
    test_support::Harness h;
    fs::path cache;
    fs::path assets;

    // The effective cache folder is reset before it is read and again in the destructor, so a
    // value resolved under one Env does not carry into the next test.
    Env() {
        reset_effective_cache_dir();
        cache = *effective_cache_dir();
        assets = cache / "assets";
        register_commands(h.dispatcher);
    }
    ~Env() { reset_effective_cache_dir(); }

    // A failed outcome holds either a bare string or an object with a message field. A success is
    // shown as "<ok ...>", so comparing it with an error text fails with the value visible.
    std::string error_of(const Outcome& o) {
        if (o.ok) return "<ok " + o.value.dump() + ">";
        return o.value.is_string() ? o.value.get<std::string>() : o.value.value("message", "");
    }
    // Reads the recorded events under the harness's mutex and returns each payload as JSON text.
    std::vector<std::string> events() {
        std::lock_guard lock(h.events.mu);
        std::vector<std::string> out;
        for (auto& [e, p] : h.events.seen) out.push_back(p.dump());
        return out;
    }
};

// Sets a path's modification time `age_s` seconds in the past (negative: in the future).
void age(const fs::path& p, int64_t age_s) {
    // Both access and modification time start at now, then only the modification time moves back
    // by age_s; AT_SYMLINK_NOFOLLOW changes a link's own times, not its target's. For example, age
    // 61 puts a file one second past the 60-second recent window, and -3600 puts it an hour in the
    // future.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    timespec times[2] = {now, now};
    times[1].tv_sec -= age_s;
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// With the error_code overload, a missing folder gives an empty set instead of throwing.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
    return out;
}

// With no asset folder, size and cleanup report zeros and deleting a file reports false.
TEST(AssetCache, WithoutAnAssetFolderEverythingIsZero) {
    Env env;
    EXPECT_EQ(env.h.call("get_asset_cache_size").value.dump(), R"({"fileCount":0,"totalBytes":0})");
    EXPECT_EQ(env.h.call("cleanup_asset_cache", Json{{"args", {{"activeIds", Json::array()}}}}).value.dump(),
              R"({"deletedCount":0,"bytesFreed":0,"remainingCount":0,"remainingBytes":0,"skippedRecent":0})");
    EXPECT_EQ(env.h.call("delete_asset_file", Json{{"args", {{"filePath", (env.assets / "a_x.jpg").string()}}}}).value,
              Json(false));
    EXPECT_FALSE(fs::exists(env.assets)) << "nothing creates the asset folder here";
}

// One file is claimed by the id a_k3x through the "a_k3x_" prefix; the others only look claimed:
// the bare id, the same id in upper case, and a name starting with the separator. Only files and
// links directly in the folder count, 8 here; the sub-folder and the link to a folder are neither
// measured nor removed.
TEST(AssetCache, MeasuresAndCleansOnlyUnclaimedOldFiles) {
    Env env;
    const fs::path a = env.assets;
    write_file(a / "a_k3x_photo.jpg", std::string(100, 'p'));
    write_file(a / "a_k3x", std::string(10, 'b'));
    write_file(a / "A_K3X_photo.jpg", std::string(20, 'c'));
    write_file(a / "_x.jpg", std::string(30, 'u'));
    write_file(a / "old61.jpg", std::string(40, 'o'));
    write_file(a / "recent30.jpg", std::string(50, 'r'));
    write_file(a / "future.jpg", std::string(60, 'f'));
    write_file(a / "sub/inner.jpg", std::string(70, 'i'));
    write_file(env.tmp.path() / "outside.jpg", std::string(80, 'x'));
    fs::create_symlink(env.tmp.path() / "outside.jpg", a / "link.jpg");
    fs::create_symlink(env.tmp.path(), a / "dirlink");
    for (const char* n : {"a_k3x_photo.jpg", "a_k3x", "A_K3X_photo.jpg", "_x.jpg", "old61.jpg", "link.jpg"})
        age(a / n, 61);
    age(a / "recent30.jpg", 30);
    age(a / "future.jpg", -3600);
    age(a / "sub/inner.jpg", 3600);
    // A link is measured by its own size, which is the length of the target path it stores, so the
    // expected totals add that length.
    const uint64_t link_size = fs::symlink_status(a / "link.jpg").type() == fs::file_type::symlink
                                   ? (env.tmp.path() / "outside.jpg").string().size()
                                   : 0;

    Outcome size = env.h.call("get_asset_cache_size");
    EXPECT_EQ(size.value["fileCount"], 8);
    EXPECT_EQ(size.value["totalBytes"], 100 + 10 + 20 + 30 + 40 + 50 + 60 + link_size);

    // a_k3x_photo.jpg is claimed and kept; recent30.jpg is unclaimed but only 30 seconds old, so
    // it is kept and counted as skipped. The other six go, including future.jpg, whose time an
    // hour ahead is not treated as recent. That gives 6 deleted and 2 remaining, holding 150
    // bytes. The id zzz claims nothing.
    Outcome cleaned = env.h.call("cleanup_asset_cache", Json{{"args", {{"activeIds", {"a_k3x", "zzz"}}}}});
    ASSERT_TRUE(cleaned.ok) << cleaned.value.dump();
    EXPECT_EQ(cleaned.value.dump(),
              Json({{"deletedCount", 6}, {"bytesFreed", 10 + 20 + 30 + 40 + 60 + link_size}, {"remainingCount", 2},
                    {"remainingBytes", 100 + 50}, {"skippedRecent", 1}})
                  .dump());
    EXPECT_EQ(names_in(a), (std::set<std::string>{"a_k3x_photo.jpg", "recent30.jpg", "sub", "dirlink"}));
    EXPECT_EQ(read_file(env.tmp.path() / "outside.jpg"), std::string(80, 'x')) << "a link is removed, not its target";

    // With an empty id the claiming prefix is just the separator, so _y.jpg is kept, while
    // a_k3x_photo.jpg, no longer claimed and over 60 seconds old, is deleted.
    write_file(a / "_y.jpg", "y");
    age(a / "_y.jpg", 120);
    Outcome empty_id = env.h.call("cleanup_asset_cache", Json{{"args", {{"activeIds", {""}}}}});
    EXPECT_EQ(empty_id.value["deletedCount"], 1) << "an empty id claims only names beginning with _";
    EXPECT_FALSE(fs::exists(a / "a_k3x_photo.jpg"));
    EXPECT_TRUE(fs::exists(a / "_y.jpg"));

    // A string where a list is expected is refused during argument parsing, and the message names
    // the field and the expected type.
    EXPECT_EQ(env.error_of(env.h.call("cleanup_asset_cache", Json{{"args", {{"activeIds", "a_1"}}}})),
              "invalid args `args` for command `cleanup_asset_cache`: invalid type: string \"a_1\", expected a "
              "sequence");
}

// When "assets" is a plain file, cleanup fails with its own message naming the folder, while
// measuring passes on the operating system's error text and code.
TEST(AssetCache, CleanupOfAnAssetFolderThatIsAFile) {
    Env env;
    write_file(env.assets, "not a folder");
    EXPECT_EQ(env.error_of(env.h.call("cleanup_asset_cache", Json{{"args", {{"activeIds", Json::array()}}}})),
              "failed to read " + env.assets.string());
    EXPECT_EQ(env.error_of(env.h.call("get_asset_cache_size")), "Not a directory (os error 20)");
}

// A path with a ".." segment, a relative path, or a path that leaves the asset folder, including
// through a linked folder inside it, is refused. A name that merely contains two dots, or a file
// already gone, gives false. Doubled separators and "." segments are accepted, sub-folders are
// allowed, and a link inside the folder is removed itself.
TEST(AssetCache, DeletesOneFileOnlyInsideTheAssetFolder) {
    Env env;
    const fs::path a = env.assets;
    write_file(a / "a_1_x.jpg", "x");
    write_file(a / "sub/a_2_y.jpg", "y");
    write_file(env.cache / "assets2/a_3.jpg", "z");
    write_file(env.tmp.path() / "victim/file.jpg", "victim");
    fs::create_symlink(env.tmp.path() / "victim", a / "escape");
    fs::create_symlink(env.tmp.path() / "victim/file.jpg", a / "a_4_link.jpg");

    auto del = [&](const std::string& p) {
        return env.h.call("delete_asset_file", Json{{"args", {{"filePath", p}}}});
    };
    struct Case {
        std::string path;
        std::string expected;  // "true", "false" or an error text
    };
    const std::string base = a.string();
    // Cases run in order: a_1_x.jpg is deleted through the "//./" spelling first, so the plain
    // spelling after it finds nothing and returns false.
    for (const Case& c : std::vector<Case>{
             {base + "/../assets/a_1_x.jpg", "refused to delete path containing '..': " + base + "/../assets/a_1_x.jpg"},
             {(env.cache / "assets2/a_3.jpg").string(), "refused to delete outside assets dir: " +
                                                            (env.cache / "assets2/a_3.jpg").string()},
             {"assets/a_1_x.jpg", "refused to delete outside assets dir: assets/a_1_x.jpg"},
             {base + "/escape/file.jpg", "refused to delete outside assets dir: " + base + "/escape/file.jpg"},
             {base + "/sub", "failed to delete " + base + "/sub"},
             {base + "/a..b.jpg", "false"},
             {base + "//./a_1_x.jpg", "true"},
             {base + "/a_1_x.jpg", "false"},
             {base + "/sub/a_2_y.jpg", "true"},
             {base + "/a_4_link.jpg", "true"},
         }) {
        SCOPED_TRACE(c.path);
        Outcome o = del(c.path);
        if (c.expected == "true" || c.expected == "false")
            EXPECT_EQ(o.value, Json(c.expected == "true")) << o.value.dump();
        else
            EXPECT_EQ(env.error_of(o), c.expected);
    }
    // Neither the link target nor the sibling folder whose name merely starts with "assets" may be
    // touched.
    EXPECT_EQ(read_file(env.tmp.path() / "victim/file.jpg"), "victim");
    EXPECT_TRUE(fs::exists(env.cache / "assets2/a_3.jpg"));
}

// Sets the cancel flag when a chosen event arrives, and can run an action there.
struct Trigger : EventSink {
    std::vector<Json> seen;
    std::string stage;
    uint64_t at = 0;
    std::atomic<bool>* cancel = nullptr;
    std::function<void()> action;
    // Every payload is recorded; the trigger fires when stage and current both match. With the
    // default empty stage, no event in these tests matches, so the sink only records.
    void emit(const std::string&, Json p) override {
        seen.push_back(p);
        if (p["stage"] == stage && p["current"] == at) {
            if (cancel) cancel->store(true);
            if (action) action();
        }
    }
    std::vector<std::string> compact() const {
        std::vector<std::string> out;
        for (auto& p : seen) out.push_back(p.dump());
        return out;
    }
};

// The old asset folder gets a_01_f.jpg to a_25_f.jpg plus one nested file; the new one gets three
// colliding names and one unrelated file. before keeps the new folder's contents so a cancelled
// run can be compared with it.
struct MigrationFixture {
    test_support::TempDir tmp;
    fs::path old_dir = tmp.path() / "old";
    fs::path new_dir = tmp.path() / "new";
    std::map<std::string, std::string> before;  // what the new asset folder held

    MigrationFixture() {
        for (int i = 1; i <= 25; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "a_%02d_f.jpg", i);
            // File i holds 1000+i bytes of one letter, so a_04_f.jpg's 1004 bytes of '?' match its
            // source in size but not in content.
            write_file(old_dir / "assets" / name, std::string(1000 + i, char('a' + i % 26)));
        }
        write_file(old_dir / "assets/sub/nested.jpg", "not migrated");
        // Present already: same content; same size but other content; other size.
        write_file(new_dir / "assets/a_03_f.jpg", read_file(old_dir / "assets/a_03_f.jpg"));
        write_file(new_dir / "assets/a_04_f.jpg", std::string(1004, '?'));
        write_file(new_dir / "assets/a_05_f.jpg", "short");
        write_file(new_dir / "assets/unrelated.jpg", "mine");
        for (auto& e : fs::directory_iterator(new_dir / "assets")) before[e.path().filename()] = read_file(e.path());
    }
    std::map<std::string, std::string> now() const {
        std::map<std::string, std::string> out;
        for (auto& e : fs::directory_iterator(new_dir / "assets")) out[e.path().filename()] = read_file(e.path());
        return out;
    }
};

// All 25 count as copied, including a_03_f.jpg, which was already present with equal content and
// is also the one skipped_existing; a_04 and a_05 are overwritten. total_bytes sums all 25
// sources: 25 × 1000 + (1 + … + 25) = 25325. Progress is one scanning event, copying events at
// every tenth file and at the last, then done.
TEST(CacheMigration, CopiesWithProgressAndComparesContent) {
    MigrationFixture f;
    std::atomic<bool> cancel{false};
    Trigger events;
    auto r = asset_cache::migrate_asset_files(events, f.old_dir, f.new_dir, cancel);
    ASSERT_TRUE(r.ok()) << r.error().full_chain();
    EXPECT_FALSE(r->cancelled);
    EXPECT_EQ(r->copied.size(), 25u);
    EXPECT_EQ(r->skipped_existing, 1u) << "only the file with equal content counts as migrated";
    EXPECT_TRUE(r->failed.empty());
    uint64_t total = 0;
    for (int i = 1; i <= 25; ++i) total += 1000 + i;
    EXPECT_EQ(r->total_bytes, total);
    // Files are taken in listing order, so the message names whichever file reached the count.
    std::vector<std::string> shape;
    // Each copying message must name a real source file; it is then replaced by * so the whole
    // sequence can be compared exactly.
    for (Json p : events.seen) {
        if (p["stage"] == "copying") {
            EXPECT_TRUE(fs::exists(f.old_dir / "assets" / p["message"].get<std::string>()));
            p["message"] = "*";
        }
        shape.push_back(p.dump());
    }
    EXPECT_EQ(shape, (std::vector<std::string>{R"({"stage":"scanning","current":25,"total":25,"message":null})",
                                               R"({"stage":"copying","current":10,"total":25,"message":"*"})",
                                               R"({"stage":"copying","current":20,"total":25,"message":"*"})",
                                               R"({"stage":"copying","current":25,"total":25,"message":"*"})",
                                               R"({"stage":"done","current":25,"total":25,"message":null})"}));
    for (int i = 1; i <= 25; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "a_%02d_f.jpg", i);
        EXPECT_EQ(read_file(f.new_dir / "assets" / name), read_file(f.old_dir / "assets" / name)) << name;
    }
    // 26 is the 25 migrated names plus unrelated.jpg.
    EXPECT_EQ(f.now().size(), 26u) << "no part or backup files, no sub-folder";
    EXPECT_EQ(read_file(f.old_dir / "assets/sub/nested.jpg"), "not migrated");
    const auto& first = r->copied.front();
    EXPECT_EQ(first.old_path, (f.old_dir / "assets" / first.file_name).string());
    EXPECT_EQ(first.new_path, (f.new_dir / "assets" / first.file_name).string());
}

// Cancel is set on the scanning event, before any copy, and after the 10th and 20th files. Each
// run must report cancelled, leave the new folder exactly as before (copies removed, a_04 and a_05
// put back) and emit nothing after the triggering event.
TEST(CacheMigration, CancelRestoresTheNewFolder) {
    for (uint64_t at : {0, 10, 20}) {
        SCOPED_TRACE(at);
        MigrationFixture f;
        std::atomic<bool> cancel{false};
        Trigger events;
        events.stage = at == 0 ? "scanning" : "copying";
        events.at = at == 0 ? 25 : at;
        events.cancel = &cancel;
        auto r = asset_cache::migrate_asset_files(events, f.old_dir, f.new_dir, cancel);
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(r->cancelled);
        EXPECT_EQ(f.now(), f.before) << "written files removed, replaced files restored";
        // Only the file found present with equal content may stay listed (if the run reached it).
        ASSERT_LE(r->copied.size(), at == 0 ? 0u : 1u);
        for (const auto& c : r->copied) EXPECT_EQ(c.file_name, "a_03_f.jpg");
        EXPECT_EQ(events.seen.back()["stage"], at == 0 ? "scanning" : "copying");
        EXPECT_EQ(events.seen.back()["current"], events.at) << "nothing after the cancel";
    }
}

// Migrating a folder onto itself, spelled with a trailing slash or "./", or onto a folder whose
// assets is a link to the same asset folder, copies nothing and emits no events. A missing source
// also copies nothing and creates no target folder.
TEST(CacheMigration, SameFolderMissingSourceAndVanishingFiles) {
    test_support::TempDir t;
    Trigger events;
    std::atomic<bool> cancel{false};
    write_file(t / "old/assets/a_1_x.jpg", "x");
    for (const fs::path& other : {t / "old", t / "old/", t / "old/./"}) {
        auto r = asset_cache::migrate_asset_files(events, t / "old", other, cancel);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(asset_cache::to_json(*r).dump(),
                  R"({"cancelled":false,"copied":[],"skippedExisting":0,"failed":[],"totalBytes":0})");
    }
    fs::create_directories(t / "linked");
    fs::create_symlink(t / "old/assets", t / "linked/assets");
    EXPECT_TRUE(asset_cache::migrate_asset_files(events, t / "old", t / "linked", cancel)->copied.empty());
    EXPECT_TRUE(asset_cache::migrate_asset_files(events, t / "nothing", t / "new1", cancel)->copied.empty());
    EXPECT_FALSE(fs::exists(t / "new1/assets"));
    EXPECT_TRUE(events.seen.empty());
    EXPECT_EQ(read_file(t / "old/assets/a_1_x.jpg"), "x");

    // The trigger removes a_2_y.jpg during scanning, after the file was counted but before it is
    // copied. It then lands in failed with the OS message and leaves no partial file, while
    // total_bytes still counts what the scan found: 1 + 1 = 2.
    write_file(t / "old/assets/a_2_y.jpg", "y");
    events.stage = "scanning";
    events.at = 2;
    events.action = [&] { fs::remove(t / "old/assets/a_2_y.jpg"); };
    auto r = asset_cache::migrate_asset_files(events, t / "old", t / "new2", cancel);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->failed.size(), 1u);
    EXPECT_EQ(r->failed[0], "a_2_y.jpg: No such file or directory (os error 2)");
    EXPECT_EQ(names_in(t / "new2/assets"), std::set<std::string>{"a_1_x.jpg"}) << "no part file";
    EXPECT_EQ(r->total_bytes, 2u);
}

// A cancel sent while no migration runs must not stop the next one. A missing argument is reported
// by field name, and a target that is a file fails when its assets folder is created.
TEST(CacheMigration, ThroughTheDispatcherALeftOverCancelDoesNotStopTheNextRun) {
    Env env;
    write_file(env.tmp.path() / "old/assets/a_1_x.jpg", "x");
    Json args{{"args", {{"oldDir", (env.tmp.path() / "old").string()}, {"newDir", (env.tmp.path() / "new").string()}}}};
    ASSERT_TRUE(env.h.call("cancel_cache_migration").ok);
    Outcome o = env.h.call("migrate_cache_dir", args);
    ASSERT_TRUE(o.ok) << o.value.dump();
    EXPECT_EQ(o.value["cancelled"], false);
    EXPECT_EQ(o.value["copied"].size(), 1u);
    EXPECT_EQ(env.error_of(env.h.call("migrate_cache_dir", Json{{"args", {{"oldDir", "/x"}}}})),
              "invalid args `args` for command `migrate_cache_dir`: missing field `newDir`");

    write_file(env.tmp.path() / "blocker", "file");
    EXPECT_EQ(env.error_of(env.h.call("migrate_cache_dir",
                                      Json{{"args", {{"oldDir", (env.tmp.path() / "old").string()},
                                                     {"newDir", (env.tmp.path() / "blocker").string()}}}})),
              "failed to create dir: " + (env.tmp.path() / "blocker/assets").string());
}

// Leaving the default folder adds it to the saved stale list, which delete_stale_cache_dir
// requires before it deletes anything.
TEST(CacheMigration, LeavingTheDefaultFolderRecordsItForDeletion) {
    Env env;
    write_file(env.assets / "a_1_x.jpg", "x");
    Outcome o = env.h.call("migrate_cache_dir", Json{{"args", {{"oldDir", env.cache.string()},
                                                                {"newDir", (env.tmp.path() / "custom").string()}}}});
    ASSERT_TRUE(o.ok);
    EXPECT_TRUE(is_stale_cache_dir(env.cache.string()));
}

// Each refused target gives "validation_failed:" plus the reason, word for word the same as
// validate_cache_dir, except the folder-in-use case, which depends on the old folder passed to the
// migration. Links are resolved first, so a link to /etc and a path below it count as a system
// folder. The refusal comes before anything is created or emitted, as the last loop and the event
// check confirm.
TEST(CacheMigration, TargetsRefusedByTheCacheFolderRuleCreateNothing) {
    Env env;
    const fs::path t = env.tmp.path();
    // HOME is pointed into the temporary folder so the home-folder rule can be reached.
    test_support::ScopedEnv home("HOME", (t / "home").string());
    fs::create_directories(t / "home");
    fs::create_symlink("/etc", t / "to-etc");
    const fs::path old_dir = t / "old";
    write_file(old_dir / "assets/a_1_x.jpg", "x");
    const fs::path cwd = fs::current_path();
    struct Case {
        std::string dir;
        std::string why;
    } cases[] = {{"/", "the file-system root"},
                 {(t / "home").string(), "the home folder"},
                 {"/etc", "a system folder"},
                 {(t / "to-etc").string(), "a system folder"},
                 {(t / "to-etc/trelluna").string(), "a system folder"},
                 {"", "an empty path"},
                 {"rel-cache", "not an absolute path"},
                 {old_dir.string() + "/", "the folder in use"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        Outcome o = env.h.call("migrate_cache_dir",
                               Json{{"args", {{"oldDir", old_dir.string()}, {"newDir", c.dir}}}});
        EXPECT_EQ(env.error_of(o), "validation_failed:not allowed as a cache folder: " + c.dir + " (" + c.why + ")");
        if (c.why != "the folder in use") {
            // The same rule, word for word, as choosing the folder.
            EXPECT_EQ(env.error_of(env.h.call("validate_cache_dir", Json{{"dir", c.dir}})), env.error_of(o));
        }
    }
    // These are every place an assets folder would appear if a refused target were used: under
    // each target, and under the working directory for the relative one.
    for (const fs::path& never : {fs::path("/assets"), fs::path("/etc/assets"), fs::path("/etc/trelluna"),
                                  t / "home/assets", cwd / "assets", cwd / "rel-cache"})
        EXPECT_FALSE(fs::exists(never)) << never;
    EXPECT_EQ(test_support::read_file(old_dir / "assets/a_1_x.jpg"), "x");
    EXPECT_TRUE(env.events().empty()) << "refused before the scan";
}

// The stale list holds both a temporary folder and the active cache folder, yet deleting from the
// active folder is still refused, so being listed is not enough; a folder not in the list is
// refused as well.
TEST(StaleDeletion, GuardsAndPerFileResults) {
    Env env;
    const fs::path stale = env.tmp.path() / "stale";
    AppSettings s;
    s.stale_cache_dirs = {stale.string(), env.cache.string()};
    ASSERT_TRUE(save_app_settings(s).ok());
    auto migrated = [&](const fs::path& dir, Json names) {
        return env.h.call("delete_migrated_files", Json{{"args", {{"oldDir", dir.string()}, {"fileNames", names}}}});
    };
    auto stale_dir = [&](const fs::path& dir) {
        return env.h.call("delete_stale_cache_dir", Json{{"args", {{"dir", dir.string()}}}});
    };
    write_file(env.assets / "a_1_keep.jpg", "in use");
    EXPECT_EQ(env.error_of(migrated(env.cache, {"a_1_keep.jpg"})),
              "refused to delete files from the currently active cache directory");
    EXPECT_EQ(env.error_of(stale_dir(env.cache.string() + "/")),
              "refused to delete files from the currently active cache directory");
    EXPECT_EQ(env.error_of(stale_dir(env.tmp.path() / "unlisted")),
              "refused to delete files from a directory that was not recorded via record_stale_cache_dir");
    EXPECT_EQ(env.error_of(env.h.call("delete_migrated_files", Json{{"args", {{"fileNames", Json::array()}}}})),
              "invalid args `args` for command `delete_migrated_files`: missing field `oldDir`");
    EXPECT_EQ(read_file(env.assets / "a_1_keep.jpg"), "in use");

    EXPECT_EQ(stale_dir(stale).value.dump(), R"({"deletedCount":0,"bytesFreed":0,"failed":[]})");
    write_file(stale / "assets/a_1_x.jpg", "12345");
    write_file(stale / "assets/a_2_y.jpg", "123");
    write_file(env.tmp.path() / "precious.jpg", "precious");
    fs::create_symlink(env.tmp.path() / "precious.jpg", stale / "assets/a_3_link.jpg");
    // Names with either separator or "..", and the bare "..", are refused as invalid names. The
    // repeated a_1_x.jpg and missing.jpg add no failure, and the empty name points at the asset
    // folder itself and fails with the OS error. Only the link is removed, but it adds the 8 bytes
    // of the file it points to, giving 5 + 8.
    Outcome o = migrated(stale, {"a_1_x.jpg", "a_1_x.jpg", "sub/x.jpg", "sub\\x.jpg", "a..b.jpg", "..", "",
                                 "a_3_link.jpg", "missing.jpg"});
    ASSERT_TRUE(o.ok) << o.value.dump();
    EXPECT_EQ(o.value["deletedCount"], 2);
    EXPECT_EQ(o.value["bytesFreed"], 5 + 8);
    EXPECT_EQ(o.value["failed"], (Json{"sub/x.jpg: invalid file name", "sub\\x.jpg: invalid file name",
                                       "a..b.jpg: invalid file name", "..: invalid file name",
                                       ": Is a directory (os error 21)"}));
    EXPECT_EQ(read_file(env.tmp.path() / "precious.jpg"), "precious");
    EXPECT_EQ(names_in(stale / "assets"), std::set<std::string>{"a_2_y.jpg"});

    write_file(stale / "assets/sub/inner.jpg", "stays");
    // Only files directly in the asset folder are deleted, so sub/ stays. Once the asset folder is
    // empty it is removed, while the stale folder and its list entry remain.
    Outcome emptied = stale_dir(stale);
    EXPECT_EQ(emptied.value.dump(), R"({"deletedCount":1,"bytesFreed":3,"failed":[]})");
    EXPECT_EQ(names_in(stale / "assets"), std::set<std::string>{"sub"});
    fs::remove_all(stale / "assets/sub");
    EXPECT_EQ(stale_dir(stale).value["deletedCount"], 0);
    EXPECT_FALSE(fs::exists(stale / "assets")) << "an empty asset folder is removed";
    EXPECT_TRUE(fs::exists(stale));
    EXPECT_TRUE(is_stale_cache_dir(stale.string()));

    // A stale folder whose `assets` is a link into the cache in use is never followed.
    fs::create_directories(stale);
    // Both commands refuse when assets is a link, naming the link, so the active cache file is
    // never reached.
    fs::create_symlink(env.assets, stale / "assets");
    EXPECT_EQ(env.error_of(stale_dir(stale)), "refused to delete files through a link: " + (stale / "assets").string());
    EXPECT_EQ(env.error_of(migrated(stale, {"a_1_keep.jpg"})),
              "refused to delete files through a link: " + (stale / "assets").string());
    EXPECT_EQ(read_file(env.assets / "a_1_keep.jpg"), "in use");
}

}  // namespace
}  // namespace trelluna
