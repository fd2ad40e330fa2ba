#include "platform/fs_scope.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace trelluna {
namespace {

namespace fs = std::filesystem;

struct Tree {
    fs::path root;
    Tree() {
        std::string t = (fs::temp_directory_path() / "scope-XXXXXX").string();
        root = mkdtemp(t.data());
        for (const char* d : {"home/u/sub/cache", "home/u/webview-data", "home/user2", "outside", "usb"})
            fs::create_directories(root / d);
        for (const char* f : {"home/u/a.txt", "outside/secret", "usb/pic.jpg", "usb/other.jpg"})
            std::ofstream(root / f) << "x";
        fs::create_directory_symlink(root / "outside", root / "home/u/escape");
        fs::create_symlink(root / "outside/new-file", root / "home/u/dangling");
        fs::create_directory_symlink(root / "home/u", root / "outside/into-home");
        fs::create_directory_symlink("../u", root / "home/user2/relative-back");
        // Climbs out of a missing folder into a link that leads out.
        fs::create_symlink("missing/../escape/secret", root / "home/u/tricky");
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string p(const char* rel) const { return (root / rel).string(); }
};

TEST(FsScope, MatchesWholeComponentsOfResolvedPaths) {
    Tree t;
    FsScope scope;
    scope.allow(t.root / "home/u", FsScope::Match::Recursive);
    scope.allow(t.root / "home/u/sub/cache", FsScope::Match::Recursive);
    scope.deny_recursive(t.root / "home/u/webview-data");
    scope.allow(t.root / "usb/pic.jpg", FsScope::Match::Exact);  // a file picked in the open dialog

    struct Case {
        std::string path;
        bool inside;
    } cases[] = {
        {t.p("home/u/a.txt"), true},
        {t.p("home/u/not-yet/created.txt"), true},
        {t.p("home/u"), true},  // a root is inside its own "root/**"
        {t.p("home/u/"), true},
        {t.p("home/user2/x"), false},         // sibling sharing a prefix
        {t.p("home/u/../user2/x"), false},    // `..` escape
        {t.p("home/u/./sub/../../u2"), false},
        {t.p("home/u/escape/secret"), false},  // symlink pointing out
        {t.p("home/u/dangling"), false},       // dangling symlink pointing out
        {t.p("home/u/tricky"), false},         // ".." after a missing folder in a link's target
        {t.p("outside/into-home/a.txt"), true},  // symlink pointing in
        {t.p("home/user2/relative-back/a.txt"), true},
        {t.p("home/u/webview-data/Cookies"), false},  // the web view's profile
        {t.p("usb/pic.jpg"), true},
        {t.p("usb/other.jpg"), false},  // beside a picked file
        {t.p("usb"), false},
        {"home/u/a.txt", false},  // relative
        {"", false},
        {"/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(scope.check(c.path).ok(), c.inside) << c.path;

    auto resolved = scope.check(t.p("outside/into-home/a.txt"));
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, t.root / "home/u/a.txt");  // the operation uses the real path
}

TEST(FsScope, RemovingARootOrWhatHoldsOneIsRefused) {
    Tree t;
    FsScope scope;
    scope.allow(t.root / "home/u", FsScope::Match::Recursive);
    scope.allow(t.root / "home/u/sub/cache", FsScope::Match::Recursive);
    scope.allow(t.root / "usb/pic.jpg", FsScope::Match::Exact);
    struct Case {
        const char* path;
        bool recursive;
        bool allowed;
    } cases[] = {
        {"home/u", true, false},
        {"home/u", false, false},
        {"home/u/", true, false},
        {"home/u/sub/../", true, false},
        {"home/u/sub/cache", true, false},
        {"home/u/sub", true, false},  // holds a root
        {"home/u/sub", false, true},  // an empty folder only: the root below stays
        {"home/u/a.txt", false, true},
        {"usb/pic.jpg", false, true},
        {"outside/secret", false, false},
        {"outside/into-home/a.txt", false, true},  // the folder holding it leads in
        {"home/u/escape", true, true},             // a link in the scope: only the link goes
        {"home/u/dangling", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scope.check_remove(t.p(c.path), c.recursive).ok(), c.allowed) << c.path << " " << c.recursive;

    // Removing a link removes the link itself, wherever it points.
    for (const char* link : {"home/u/escape", "home/u/dangling"}) {
        auto checked = scope.check_remove(t.p(link), true);
        ASSERT_TRUE(checked) << link << ": " << checked.error().message();
        EXPECT_EQ(*checked, t.root / link);
    }
}

TEST(FsScope, PatternsAndRunTimeFolders) {
    Tree t;
    FsScope scope;
    scope.allow_pattern(t.p("home/u") + "/*");
    EXPECT_TRUE(scope.check(t.p("home/u/a.txt")));
    EXPECT_FALSE(scope.check(t.p("home/u/sub/cache")));
    EXPECT_FALSE(scope.check(t.p("home/u")));
    scope.allow_pattern(t.p("home/user2"));
    EXPECT_TRUE(scope.check(t.p("home/user2")));
    EXPECT_FALSE(scope.check(t.p("home/user2/x")));

    // The process-wide scope gets the custom cache folder at run time, without its profile folder.
    allow_fs_scope_recursive(t.root / "usb");
    EXPECT_TRUE(fs_scope().check(t.p("usb/other.jpg")));
    EXPECT_FALSE(fs_scope().check(t.p("usb/webview-data/x")));
    fs_scope().clear();
}

}  // namespace
}  // namespace trelluna
