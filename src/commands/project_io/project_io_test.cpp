/*
 * Tests the archive naming helpers, save_project and load_project, both through the dispatcher
 * harness and through write_project_archive and read_project_archive directly. Archives come from
 * the project's zip writer, from external tools (unzip, python3, zip, node with jszip) and from
 * byte-level edits of ZIP header fields. Checks cover returned values, emitted progress events and
 * exactly which files remain in the target and cache folders. Forked child processes that stall in
 * the middle of a write leave real temporaries behind for the next save to find. Failure cases
 * assert that the previous file or cached copy survives and that no temporary name is left.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <random>
#include <set>

#include "commands/app_settings/cache_dir.hpp"
#include "commands/project_io/archive_names.hpp"
#include "commands/project_io/project_archive.hpp"
#include "commands/project_io/register.hpp"
#include "common/atomic_file.hpp"
#include "common/base64.hpp"
#include "common/test_support.hpp"
#include "common/zip/zip.hpp"
#include "lib/dispatcher_harness.hpp"

namespace trelluna {
namespace {

namespace fs = std::filesystem;
using namespace project_io;

using test_support::read_file;
using test_support::RecordingEvents;
using test_support::TempDir;
using test_support::write_file;

// A fixed seed gives the same bytes on every call, so a later call can recreate expected content,
// as in random_bytes(70000, 1).
std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// Output is discarded. The result is the raw std::system status, which is 0 only when the command
// succeeded.
int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// The dispatcher as the page drives it, with the cache folder inside a temporary folder.
struct Harness : test_support::Harness {
    TempDir tmp;
    fs::path cache;

    // XDG_CACHE_HOME is set before the reset, so the cache folder that follows is taken from the
    // new setting inside tmp.
    Harness() {
        ::setenv("XDG_CACHE_HOME", (tmp.path() / "xdg-cache").c_str(), 1);
        reset_effective_cache_dir();
        cache = *effective_cache_dir();
        register_project_io_commands(dispatcher);
    }
    // Reset again so that code running after this harness does not keep its removed folder.
    ~Harness() { reset_effective_cache_dir(); }

    // "<ok>" makes an unexpected success visible in a string comparison. Rejections carry either a
    // plain string or an object with "message".
    std::string error_of(const Outcome& o) {
        if (o.ok) return "<ok>";
        return o.value.is_string() ? o.value.get<std::string>() : o.value.value("message", "");
    }
};

// With the error_code overload, a missing folder gives an end iterator and so an empty set instead
// of an exception.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
    return out;
}

TEST(ArchiveNames, SplittingCachingAndMethods) {
    struct Split {
        const char* entry;
        const char* id;
        const char* file;
        const char* cached;
    };
    // Rows show the slash form, a nested path kept as the file name, the flat form splitting on
    // its first '_', an empty id, a name with neither separator, and ".." as an id.
    for (const Split& s : std::vector<Split>{
             {"assets/a_k3x9/photo.jpg", "a_k3x9", "photo.jpg", "a_k3x9_photo.jpg"},
             {"assets/a_k3x9/sub/pic 1.png", "a_k3x9", "sub/pic 1.png", "a_k3x9_sub_pic_1.png"},
             {"assets/a_k3x9_photo.jpg", "a", "k3x9_photo.jpg", "a_k3x9_photo.jpg"},
             {"assets/_x.jpg", "", "x.jpg", "_x.jpg"},
             {"assets/readme", "readme", "readme", "readme_readme"},
             {"assets/../x/y", "..", "x/y", ".._x_y"},
         }) {
        auto parts = split_asset_entry_name(s.entry);
        EXPECT_EQ(parts.id, s.id) << s.entry;
        EXPECT_EQ(parts.file_name, s.file) << s.entry;
        EXPECT_EQ(cached_file_name(parts), s.cached) << s.entry;
    }
    // Only "assets/x" and "assets/a/b.jpg" remain. The bare prefix, the folder entry, the wrong
    // case, the other top-level names and a prefix in the middle are dropped.
    EXPECT_EQ(list_archive_asset_entries({"assets/", "assets/a_k3x9/", "assets/x", "Assets/x.jpg", "thumbnail.jpg",
                                          "project.json", "other/assets/x", "assets/a/b.jpg"}),
              (std::vector<std::string>{"assets/x", "assets/a/b.jpg"}));
    // The extension test ignores case, and "pdf", with no dot, counts as its own extension.
    for (const char* stored : {"Photo.JPG", "clip.Mp4", "doc.pdf", "pdf", "a.jpeg", "x.webp", "s.m4a"})
        EXPECT_TRUE(is_precompressed_name(stored)) << stored;
    // Only the last extension counts, and a trailing dot gives none.
    for (const char* deflated : {"tour.json", "model.glb", "music.wav", "image.jpg.bak", "name.", "a.gif"})
        EXPECT_FALSE(is_precompressed_name(deflated)) << deflated;
    // Spaces and path separators become '_', case is kept, and ".." passes through unchanged.
    EXPECT_EQ(sanitize_file_name("photo 1.JPG"), "photo_1.JPG");
    EXPECT_EQ(sanitize_file_name("a/b\\c:d"), "a_b_c_d");
    EXPECT_EQ(sanitize_file_name("\xe5\x86\x99\xe7\x9c\x9f.jpg"), "__.jpg");
    EXPECT_EQ(sanitize_file_name("e\xcc\x81.png"), "e_.png");
    EXPECT_EQ(sanitize_file_name("\xf0\x9f\x98\x80"), "_");
    EXPECT_EQ(sanitize_file_name(".."), "..");
    EXPECT_EQ(asset_entry_name("../a", "x.jpg"), "assets/.._a/x.jpg");
    // Every id an opened archive can give is written so that it reads back as itself.
    for (const char* id : {"a_1", "", ".", ".."}) {
        const std::string entry = asset_entry_name(id, "x 1.jpg");
        EXPECT_TRUE(zip::is_safe_entry_name(entry)) << entry;
        EXPECT_EQ(split_asset_entry_name(entry).id, id) << entry;
    }
    // The MIME type is chosen case-insensitively, and ".m4a" has no entry of its own.
    EXPECT_EQ(mime_for_file_name("a_Foyer_1.JPG"), "image/jpeg");
    EXPECT_EQ(mime_for_file_name("a_clip.m4a"), "application/octet-stream");
    EXPECT_EQ(mime_for_file_name("a_x.webp"), "image/webp");
}

Json source_asset(const std::string& id, const std::string& name, const fs::path& p) {
    return Json{{"id", id}, {"fileName", name}, {"sourcePath", p.string()}};
}

// A child process that signals once it is in the middle of its write, then waits to be killed.
struct StalledWriter {
    pid_t pid = -1;
    int ready = -1;

    explicit StalledWriter(const std::function<void(int signal_fd)>& body) {
        int p[2];
        // If pipe fails, pid and ready stay -1, and wait_ready then reports false after its
        // timeout.
        if (::pipe(p) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(p[0]);
            body(p[1]);
            // _Exit skips destructors and atexit handlers, so the child never cleans up the forked
            // copies of the test's objects.
            std::_Exit(3);  // the body should never end
        }
        ::close(p[1]);
        ready = p[0];
    }
    // Waits up to 20 seconds for the child's single byte.
    bool wait_ready() {
        pollfd pfd{ready, POLLIN, 0};
        char c;
        return ::poll(&pfd, 1, 20000) == 1 && ::read(ready, &c, 1) == 1;
    }
    // SIGKILL gives the child no chance to remove its own temporary. waitpid reaps it, and
    // resetting pid keeps the destructor from killing twice.
    void kill() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~StalledWriter() {
        kill();
        if (ready >= 0) ::close(ready);
    }
};

void signal_and_wait(int fd) {
    char c = 'w';
    (void)!::write(fd, &c, 1);
    for (;;) ::pause();
}

// Files with the temporary names of ours (a link of such a name is not one).
std::set<std::string> our_temporaries(const fs::path& dir) {
    std::set<std::string> out;
    for (const std::string& n : names_in(dir))
        if (is_our_temporary_name(n) && !fs::is_symlink(dir / n)) out.insert(n);
    return out;
}

// Failures come back as text in angle brackets instead of stopping the test, so a mismatch shows
// the reason.
std::string project_json_of(const fs::path& archive) {
    auto a = zip::Archive::open(archive);
    if (!a) return "<" + a.error().message() + ">";
    auto json = (*a)->read(*(*a)->find("project.json"), 1 << 20);
    return json ? *json : "<unreadable>";
}

TEST(SaveProject, TemporariesOfAKilledSaveGoAtTheNextSaveAndHeldOnesStay) {
    TempDir t;
    const fs::path dir = t.path() / "projects", project = dir / "tour.tl360";
    fs::create_directories(dir);
    RecordingEvents quiet;
    SaveProjectArgs first{project.string(), R"({"save":1})", {}, {}, std::nullopt};
    ASSERT_TRUE(write_project_archive(quiet, first).ok());

    // A writer in another process, alive and in the middle of its write.
    StalledWriter live([&](int signal_fd) {
        auto f = AtomicFile::create(dir / "other.json");
        if (f.ok() && f->write("partial").ok()) signal_and_wait(signal_fd);
    });
    ASSERT_TRUE(live.wait_ready());
    const std::set<std::string> held = our_temporaries(dir);
    ASSERT_EQ(held.size(), 1u);

    // Killed after its asset is written, before the archive is finished.
    StalledWriter killed([&](int signal_fd) {
        struct Stall : EventSink {
            int fd;
            void emit(const std::string&, Json) override { signal_and_wait(fd); }
        } stall;
        stall.fd = signal_fd;
        SaveProjectArgs big{project.string(), R"({"save":"killed"})",
                            {ProjectAsset{"a1", "pano.jpg", base64_encode(random_bytes(1 << 20, 7))}}, {},
                            std::nullopt};
        (void)write_project_archive(stall, big);
    });
    ASSERT_TRUE(killed.wait_ready());
    killed.kill();
    std::set<std::string> left = our_temporaries(dir);
    for (const std::string& n : held) left.erase(n);
    ASSERT_EQ(left.size(), 1u) << "the killed save left its temporary";
    // Larger than 1 MiB, because the stored 1 MiB JPEG is already in the killed save's temporary.
    EXPECT_GT(fs::file_size(dir / *left.begin()), 1u << 20);
    EXPECT_EQ(project_json_of(project), R"({"save":1})");

    // Left behind by the file-system service's writer; and names that only look like ours.
    write_file(dir / ".tl360-tmp-Ab12cd", "stale");
    // Each name differs from the temporary pattern by suffix, letter case, prefix or length, and
    // each must keep its content.
    const std::vector<std::string> unrelated = {".tl360-0123456789ab.tmp.keep", ".tl360-0123456789AB.tmp",
                                                "x.tl360-0123456789ab.tmp", ".tl360-tmp-abc12", ".tl360-0123456789a.tmp"};
    for (const std::string& n : unrelated) write_file(dir / n, "mine");
    write_file(t.path() / "elsewhere", "target");
    // A link named like a temporary must not be followed or removed, and the file it points to
    // must keep its content.
    fs::create_symlink(t.path() / "elsewhere", dir / ".tl360-aaaaaaaaaaaa.tmp");

    Harness h;
    Outcome o = h.call("save_project", Json{{"args", {{"path", project.string()}, {"projectJson", R"({"save":2})"}}}});
    ASSERT_TRUE(o.ok) << h.error_of(o);
    EXPECT_EQ(project_json_of(project), R"({"save":2})");
    // After the save, the killed writer's temporary is gone and only the live writer's remains
    // among the names counted as ours.
    EXPECT_EQ(our_temporaries(dir), held) << "only the live writer's temporary remains";
    for (const std::string& n : unrelated) EXPECT_EQ(read_file(dir / n), "mine") << n;
    EXPECT_TRUE(fs::is_symlink(dir / ".tl360-aaaaaaaaaaaa.tmp"));
    EXPECT_EQ(read_file(t.path() / "elsewhere"), "target");
    live.kill();
}

TEST(SaveProject, WritesTheArchiveWithProgressAndPeersAcceptIt) {
    Harness h;
    fs::path src = h.tmp.path() / "src";
    fs::create_directories(src);
    Json sources = Json::array();
    std::vector<std::string> contents;
    // Source 1 is "Foyer 1.JPG". Odd sources are random .png data, and even ones are 5000 copies
    // of one letter with a .txt name.
    for (int i = 1; i <= 25; ++i) {
        std::string name = i == 1 ? "Foyer 1.JPG" : "file" + std::to_string(i) + (i % 2 ? ".png" : ".txt");
        contents.push_back(i % 2 ? random_bytes(1000 + i, i) : std::string(5000, char('a' + i % 26)));
        write_file(src / std::to_string(i), contents.back());
        sources.push_back(source_asset(i == 1 ? "a_k3x9" : "a_" + std::to_string(i), name, src / std::to_string(i)));
    }
    const std::string thumb = random_bytes(300, 77);
    fs::path out = h.tmp.path() / "new/folder/tour.trelluna";
    Json args{{"path", out.string()},
              {"projectJson", "{\"name\":\"ツアー\"}"},
              {"assets", Json::array({Json{{"id", "ignored"}, {"fileName", "x"}, {"dataBase64", "not base64!"}}})},
              {"assetSources", sources},
              {"thumbnailBase64", base64_encode(thumb)},
              {"unknownKey", 1}};
    Outcome o = h.call("save_project", Json{{"args", args}});
    ASSERT_TRUE(o.ok) << o.value.dump();
    EXPECT_EQ(o.value, Json(nullptr));
    // Progress comes at every tenth file and at the last, with the file name as message, followed
    // by one done event with a null message.
    EXPECT_EQ(h.events.compact(),
              (std::vector<std::string>{
                  R"(save-progress {"stage":"writing","current":10,"total":25,"message":"file10.txt"})",
                  R"(save-progress {"stage":"writing","current":20,"total":25,"message":"file20.txt"})",
                  R"(save-progress {"stage":"writing","current":25,"total":25,"message":"file25.png"})",
                  R"(save-progress {"stage":"done","current":25,"total":25,"message":null})"}));
    // The missing parent folders were created, and only the finished archive is left in them.
    EXPECT_EQ(names_in(out.parent_path()), std::set<std::string>{"tour.trelluna"});
    EXPECT_EQ(run("unzip -tqq '" + out.string() + "'"), 0);
    EXPECT_EQ(run("python3 -c \"import zipfile,sys; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)\" '" +
                  out.string() + "'"),
              0);

    auto a = zip::Archive::open(out);
    ASSERT_TRUE(a.ok());
    // 27 entries: project.json, thumbnail.jpg, then the 25 assets in the order they were given.
    ASSERT_EQ((*a)->size(), 27u);
    EXPECT_EQ((*a)->entry(0).name, "project.json");
    EXPECT_EQ((*a)->entry(0).method, zip::Method::Deflate);
    EXPECT_EQ((*a)->entry(1).name, "thumbnail.jpg");
    EXPECT_EQ((*a)->entry(1).method, zip::Method::Stored);
    EXPECT_EQ(*(*a)->read(1, 1 << 20), thumb);
    EXPECT_EQ((*a)->entry(2).name, "assets/a_k3x9/Foyer_1.JPG");
    // An upper-case .JPG is still stored, while the .txt beside it is deflated.
    EXPECT_EQ((*a)->entry(2).method, zip::Method::Stored);
    EXPECT_EQ((*a)->entry(3).name, "assets/a_2/file2.txt");
    EXPECT_EQ((*a)->entry(3).method, zip::Method::Deflate);
    for (size_t i = 0; i < (*a)->size(); ++i) {
        // Every entry carries zip::kEarliestDosTime as its modification time.
        EXPECT_EQ((*a)->entry(i).mtime, zip::kEarliestDosTime);
        if (i >= 2) {
            EXPECT_EQ(*(*a)->read(i, 1 << 20), contents[i - 2]);
        }
    }
}

TEST(SaveProject, InMemoryAssetsAndThumbnailEdges) {
    Harness h;
    struct Case {
        const char* label;
        Json thumbnail;  // null: absent
        bool has_thumbnail;
    };
    // 750,000 bytes encode to exactly 750000 / 3 * 4 = 1,000,000 characters, which is
    // kThumbnailBase64Limit.
    const std::string big = base64_encode(std::string(750000, 't'));  // exactly 1,000,000 characters
    ASSERT_EQ(big.size(), 1000000u);
    // In every case the save succeeds. A thumbnail that is one group over the limit, a data URL or
    // a line break is left out. An empty string decodes to zero bytes and still gives a thumbnail
    // entry.
    for (const Case& c : std::vector<Case>{{"absent", nullptr, false},
                                           {"exactly at the limit", big, true},
                                           {"one past the limit", big + "AAAA", false},
                                           {"data URL", "data:image/jpeg;base64,TWFu", false},
                                           {"line break", "TWFu\nTWFu", false},
                                           {"empty", "", true}}) {
        SCOPED_TRACE(c.label);
        h.events.seen.clear();
        fs::path out = h.tmp.path() / "mem.trelluna";
        Json assets = Json::array();
        // With nine assets, the only writing event is the one at the last file, since 9 equals the
        // total.
        for (int i = 1; i <= 9; ++i)
            assets.push_back(Json{{"id", "a_" + std::to_string(i)}, {"fileName", "n" + std::to_string(i) + ".glb"},
                                  {"dataBase64", base64_encode("payload" + std::to_string(i))}});
        Json args{{"path", out.string()}, {"projectJson", "{}"}, {"assets", assets}};
        if (!c.thumbnail.is_null()) args["thumbnailBase64"] = c.thumbnail;
        Outcome o = h.call("save_project", Json{{"args", args}});
        ASSERT_TRUE(o.ok) << o.value.dump();
        auto a = zip::Archive::open(out);
        ASSERT_TRUE(a.ok());
        EXPECT_EQ((*a)->find("thumbnail.jpg").has_value(), c.has_thumbnail);
        EXPECT_EQ(*(*a)->read(*(*a)->find("assets/a_9/n9.glb"), 100), "payload9");
        EXPECT_EQ(h.events.compact(),
                  (std::vector<std::string>{
                      R"(save-progress {"stage":"writing","current":9,"total":9,"message":"n9.glb"})",
                      R"(save-progress {"stage":"done","current":9,"total":9,"message":null})"}));
    }
}

TEST(SaveProject, FailuresLeaveThePreviousFileIntact) {
    Harness h;
    fs::path dir = h.tmp.path() / "proj";
    fs::create_directories(dir);
    fs::path out = dir / "tour.trelluna";
    const std::string previous = "the previous project archive";
    fs::path good = h.tmp.path() / "good.jpg";
    write_file(good, random_bytes(4 << 20, 5));

    struct Case {
        const char* label;
        Json args;
        std::string error;
    };
    auto with = [&](Json extra) {
        Json a{{"path", out.string()}, {"projectJson", "{}"}};
        a.update(extra);
        return Json{{"args", a}};
    };
    // The cases cover a missing second source, a folder as source, two file names that sanitise to
    // the same entry, bad Base64, and the dispatcher's argument errors.
    const std::vector<Case> cases = {
        {"source vanished",
         with({{"assetSources", {source_asset("a_1", "p.jpg", good), source_asset("a_2", "q.jpg", dir / "gone.jpg")}}}),
         "failed to open asset a_2 at " + (dir / "gone.jpg").string()},
        {"source is a folder", with({{"assetSources", {source_asset("a_1", "p.jpg", dir)}}}),
         "failed to write asset a_1"},
        {"two assets, one entry name",
         with({{"assetSources", {source_asset("a_1", "photo 1.jpg", good), source_asset("a_1", "photo_1.jpg", good)}}}),
         "invalid Zip archive: Duplicate filename"},
        {"bad base64", with({{"assets", {{{"id", "a_7"}, {"fileName", "x.png"}, {"dataBase64", "@@@@"}}}}}),
         "invalid base64 for asset a_7"},
        {"missing field", Json{{"args", {{"projectJson", "{}"}}}},
         "invalid args `args` for command `save_project`: missing field `path`"},
        {"wrong type", with({{"assetSources", {{{"id", 5}, {"fileName", "x"}, {"sourcePath", "/x"}}}}}),
         "invalid args `args` for command `save_project`: invalid type: integer `5`, expected a string"},
        {"args not a record", Json{{"args", "tour.trelluna"}},
         "invalid args `args` for command `save_project`: invalid type: string \"tour.trelluna\", expected struct "
         "SaveProjectArgs"},
        {"no args", Json::object(), "invalid args `args` for command `save_project`: command save_project missing "
                                    "required key args"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write_file(out, previous);
        h.events.seen.clear();
        Outcome o = h.call("save_project", c.args);
        EXPECT_EQ(h.error_of(o), c.error);
        EXPECT_EQ(read_file(out), previous);
        // No temporary is left beside the target after any of these failures.
        EXPECT_EQ(names_in(dir), std::set<std::string>{"tour.trelluna"}) << "no temporary file is left";
        // A failed save never emits its done event.
        for (auto& e : h.events.compact()) EXPECT_EQ(e.find("\"done\""), std::string::npos) << e;
    }

    // A folder at the target path and a path under /proc both fail when the file is created.
    Outcome on_folder = h.call("save_project", Json{{"args", {{"path", dir.string()}, {"projectJson", "{}"}}}});
    EXPECT_EQ(h.error_of(on_folder), "failed to create " + dir.string());
    Outcome no_access = h.call("save_project", Json{{"args", {{"path", "/proc/x.trelluna"}, {"projectJson", "{}"}}}});
    EXPECT_EQ(h.error_of(no_access), "failed to create /proc/x.trelluna");
}

TEST(SaveProject, DiskFullMidwayKeepsThePreviousFile) {
    TempDir t;
    fs::path out = t.path() / "tour.trelluna";
    const std::string previous = random_bytes(1000, 3);
    write_file(out, previous);
    fs::path big = t.path() / "big.bin";
    write_file(big, random_bytes(3 << 20, 4));
    // A file-size limit makes the write fail as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // The 1 MiB limit sits below the 3 MiB random source, which is stored uncompressed and so
    // overflows it.
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    RecordingEvents events;
    SaveProjectArgs args;
    args.path = out.string();
    args.project_json = "{}";
    args.asset_sources = {{"a_1", "big.bin", big.string()}};
    Status st = write_project_archive(events, args);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), "failed to write asset a_1");
    EXPECT_EQ(read_file(out), previous);
    EXPECT_EQ(names_in(t.path()), (std::set<std::string>{"tour.trelluna", "big.bin"}));
}

// Writes an archive with our writer; entries are (name, data, method).
void make_archive(const fs::path& p, const std::vector<std::tuple<std::string, std::string, zip::Method>>& entries) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    zip::FdOutput out(fd);
    zip::Writer w(out);
    // An ASSERT inside this void helper only returns from the helper, and the calling test goes
    // on.
    for (auto& [name, data, method] : entries) ASSERT_TRUE(w.add_entry(name, data, zip::EntryOptions{method}).ok());
    ASSERT_TRUE(w.finish().ok());
    ::close(fd);
}

TEST(LoadProject, ExtractsAssetsWithProgress) {
    Harness h;
    fs::path archive = h.tmp.path() / "in.trelluna";
    // The two folder entries and "other/x.jpg" are skipped. "assets/a/b_c.jpg" and
    // "assets/a_b/c.jpg" share the cached name "a_b_c.jpg", and the later Zstd entry wins.
    std::vector<std::tuple<std::string, std::string, zip::Method>> entries = {
        {"project.json", "{\"v\":1}", zip::Method::Deflate},
        {"thumbnail.jpg", "jpeg", zip::Method::Stored},
        {"assets/", "", zip::Method::Stored},
        {"assets/a_k3x9/", "", zip::Method::Stored},
        {"assets/a_k3x9/Foyer 1.JPG", random_bytes(70000, 1), zip::Method::Stored},
        {"assets/a_k3x9/clip.m4a", "m4a", zip::Method::Deflate},
        {"assets/a_e/empty.png", "", zip::Method::Deflate},
        {"assets/a/b_c.jpg", "first", zip::Method::Deflate},
        {"assets/a_b/c.jpg", "second", zip::Method::Zstd},
        {"other/x.jpg", "x", zip::Method::Stored},
    };
    // 21 more assets bring the total to 25: Foyer, clip, empty, the merged a_b_c and these 21.
    for (int i = 0; i < 21; ++i)
        entries.push_back({"assets/a_n" + std::to_string(i) + "/f.txt", std::string(3000 + i, 'q'), zip::Method::Deflate});
    make_archive(archive, entries);
    fs::create_directories(h.cache / "assets");
    // This stale file differs in size from the entry, so it is not reused and is replaced.
    write_file(h.cache / "assets/a_k3x9_clip.m4a", "stale content that must be replaced");

    Outcome o = h.call("load_project", Json{{"path", archive.string()}});
    ASSERT_TRUE(o.ok) << o.value.dump();
    EXPECT_EQ(o.value["projectJson"], "{\"v\":1}");
    EXPECT_EQ(o.value["tempDir"], "");
    const Json& assets = o.value["assets"];
    ASSERT_EQ(assets.size(), 25u);
    std::map<std::string, Json> by_path;
    for (const Json& a : assets) by_path[a["sourcePath"]] = a;
    const fs::path dir = h.cache / "assets";
    EXPECT_EQ(by_path[(dir / "a_k3x9_Foyer_1.JPG").string()].dump(),
              Json({{"id", "a_k3x9"}, {"fileName", "Foyer 1.JPG"}, {"mime", "image/jpeg"},
                    {"sourcePath", (dir / "a_k3x9_Foyer_1.JPG").string()}, {"fileSize", 70000}})
                  .dump());
    EXPECT_EQ(by_path[(dir / "a_k3x9_clip.m4a").string()]["mime"], "application/octet-stream");
    EXPECT_EQ(by_path[(dir / "a_e_empty.png").string()]["fileSize"], 0);
    EXPECT_EQ(by_path[(dir / "a_b_c.jpg").string()]["id"], "a_b");
    EXPECT_EQ(read_file(dir / "a_b_c.jpg"), "second");
    EXPECT_EQ(read_file(dir / "a_k3x9_Foyer_1.JPG"), random_bytes(70000, 1));
    EXPECT_EQ(read_file(dir / "a_k3x9_clip.m4a"), "m4a");
    EXPECT_EQ(names_in(dir).size(), 25u) << "no temporary files, nothing outside assets/";

    auto events = h.events.compact();
    ASSERT_EQ(events.size(), 4u);
    // Reading events come from several threads in any order, so they are compared as a multiset.
    // Only the done event has a fixed place, last.
    std::multiset<std::string> reading(events.begin(), events.end() - 1);
    EXPECT_EQ(reading, (std::multiset<std::string>{
                           R"(load-progress {"stage":"reading","current":10,"total":25,"message":null})",
                           R"(load-progress {"stage":"reading","current":20,"total":25,"message":null})",
                           R"(load-progress {"stage":"reading","current":25,"total":25,"message":null})"}));
    EXPECT_EQ(events.back(), R"(load-progress {"stage":"done","current":25,"total":25,"message":null})");
}

TEST(LoadProject, OpeningAgainReusesTheCachedCopiesAndReplacesChangedOnes) {
    TempDir t;
    const fs::path cache = t.path() / "cache";
    const fs::path assets = cache / "assets";
    // "a_3_" plus 244 bytes gives 248, under the usual 255-byte name limit.
    const std::string long_name = std::string(240, 'n') + ".jpg";  // cached name of 248 bytes
    fs::path archive = t.path() / "tour.trelluna";
    make_archive(archive, {{"project.json", "{}", zip::Method::Deflate},
                           {"assets/a_1/p.jpg", random_bytes(50000, 1), zip::Method::Stored},
                           {"assets/a_2/q.txt", std::string(1000, 'q'), zip::Method::Deflate},
                           {"assets/a_3/" + long_name, "long", zip::Method::Stored}});
    RecordingEvents events;
    auto first = read_project_archive(events, archive, cache);
    ASSERT_TRUE(first.ok()) << first.error().message();
    EXPECT_EQ(read_file(assets / ("a_3_" + long_name)), "long");

    // The cached copies already hold every entry: no space is needed to open the project again.
    LoadOptions no_space;
    // Zero free bytes succeeds only because every entry is reused, which makes the bytes needed
    // zero.
    no_space.free_space = 0;
    auto again = read_project_archive(events, archive, cache, no_space);
    ASSERT_TRUE(again.ok()) << again.error().message();
    EXPECT_EQ(again->assets.size(), 3u);

    // A copy whose bytes changed (same size) is extracted again, and that needs its space.
    write_file(assets / "a_2_q.txt", std::string(1000, 'z'));
    EXPECT_FALSE(read_project_archive(events, archive, cache, no_space).ok());
    EXPECT_EQ(read_file(assets / "a_2_q.txt"), std::string(1000, 'z'));
    LoadOptions enough;
    // Exactly 1000 free bytes is enough, since the check refuses only a need larger than what is
    // free.
    enough.free_space = 1000;
    ASSERT_TRUE(read_project_archive(events, archive, cache, enough).ok());
    EXPECT_EQ(read_file(assets / "a_2_q.txt"), std::string(1000, 'q'));
    EXPECT_EQ(names_in(assets).size(), 3u) << "no temporary files left";
}

TEST(LoadProject, OpensArchivesOfOtherWriters) {
    Harness h;
    fs::path src = h.tmp.path() / "src";
    fs::create_directories(src / "assets/a_1");
    write_file(src / "project.json", "{\"from\":\"zip\"}");
    write_file(src / "assets/a_1/p.jpg", random_bytes(20000, 8));
    write_file(src / "assets/a_1/notes.txt", std::string(9000, 'z'));
    // -0 stores and -6 deflates. zip -r also writes folder entries, which are skipped, so two
    // assets remain.
    for (const char* level : {"-0", "-6"}) {
        fs::path p = h.tmp.path() / (std::string("info") + level + ".trelluna");
        ASSERT_EQ(run("cd '" + src.string() + "' && zip -q -r " + level + " '" + p.string() + "' project.json assets"), 0);
        Outcome o = h.call("load_project", Json{{"path", p.string()}});
        ASSERT_TRUE(o.ok) << o.value.dump();
        EXPECT_EQ(o.value["assets"].size(), 2u);
        EXPECT_EQ(read_file(h.cache / "assets/a_1_p.jpg"), random_bytes(20000, 8));
    }

    const fs::path jszip = fs::path(TRELLUNA_SOURCE_DIR) / "frontend/node_modules/jszip";
    // Skipped rather than failed where the front end's dependencies or node are not installed.
    if (!fs::exists(jszip) || run("node --version") != 0) GTEST_SKIP() << "jszip or node missing";
    fs::path p = h.tmp.path() / "browser.trelluna";
    const std::string script =
        "const J=require(process.argv[1]);const fs=require('fs');const z=new J();"
        "z.file('project.json','{\"from\":\"browser\"}');"
        "z.folder('assets').folder('a_2').file('pic.png',Buffer.alloc(5000,7));"
        "z.file('assets/a_2/doc.txt','hello '.repeat(500),{compression:'DEFLATE'});"
        "z.generateAsync({type:'nodebuffer',compression:'DEFLATE'}).then(b=>fs.writeFileSync(process.argv[2],b));";
    // The double quotes in the script are escaped so that it survives as a single shell argument
    // to node -e.
    ASSERT_EQ(run("node -e \"" + std::regex_replace(script, std::regex("\""), "\\\"") + "\" '" + jszip.string() + "' '" +
                  p.string() + "'"),
              0);
    Outcome o = h.call("load_project", Json{{"path", p.string()}});
    ASSERT_TRUE(o.ok) << o.value.dump();
    EXPECT_EQ(o.value["projectJson"], "{\"from\":\"browser\"}");
    EXPECT_EQ(o.value["assets"].size(), 2u);
    EXPECT_EQ(read_file(h.cache / "assets/a_2_pic.png"), std::string(5000, '\7'));
}

// Byte-level damage applied to an archive with no comment.
struct Raw {
    std::string b;
    const uint8_t* u() const { return reinterpret_cast<const uint8_t*>(b.data()); }
    static uint32_t g32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
    static uint16_t g16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
    size_t central(size_t i) const {
        size_t pos = g32(u() + b.size() - 6);
        for (; i > 0; --i) pos += 46 + g16(u() + pos + 28) + g16(u() + pos + 30) + g16(u() + pos + 32);
        return pos;
    }
    size_t data(size_t i) const {
        size_t local = g32(u() + central(i) + 42);
        return local + 30 + g16(u() + local + 26) + g16(u() + local + 28);
    }
    void put32(size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = char((v >> (8 * k)) & 0xFF);
    }
    // Every occurrence is replaced, in both the local and the central headers. The tests swap in
    // names of the same length, so every offset stays valid.
    void rename(const std::string& from, const std::string& to) {
        for (size_t at; (at = b.find(from)) != std::string::npos;) b.replace(at, from.size(), to);
    }
};

TEST(LoadProject, HostileArchivesFailCleanlyAndLeaveTheCache) {
    TempDir t;
    const fs::path cache = t.path() / "cache";
    const fs::path assets = cache / "assets";
    fs::create_directories(assets);
    // Every case must leave this cached copy of the open project unchanged.
    const std::string kept = "the cached file the open project still uses";
    fs::path good = t.path() / "good.trelluna";
    make_archive(good, {{"project.json", "{}", zip::Method::Deflate},
                        {"assets/a_1/p.jpg", random_bytes(50000, 1), zip::Method::Stored},
                        {"assets/a_2/q.txt", std::string(1 << 20, 'q'), zip::Method::Deflate},
                        {"assets/a_3/r.txt", "r", zip::Method::Stored},
                        {"assets/a_4/s.txt", std::string(1 << 20, 's'), zip::Method::Deflate}});
    const Raw base{read_file(good)};
    // Entries sorted before the one whose cached name is too long would be renamed into place first.
    fs::path long_name = t.path() / "long.trelluna";
    make_archive(long_name, {{"project.json", "{}", zip::Method::Deflate},
                             {"assets/a_1/p.jpg", "other bytes", zip::Method::Stored},
                             {"assets/a_2/q.txt", "q", zip::Method::Deflate},
                             {"assets/a_9/" + std::string(300, 'n') + ".jpg", "n", zip::Method::Stored}});
    const std::string long_name_bytes = read_file(long_name);
    // The document under a name that other readers resolve to project.json, with and without the
    // plain name beside it, and assets that would be extracted.
    fs::path two_spellings = t.path() / "spellings.trelluna";
    make_archive(two_spellings, {{"project.json", "{}", zip::Method::Deflate},
                                 {"assets/a_2/q.txt", "q", zip::Method::Deflate},
                                 {"./project.json", "{\"other\":1}", zip::Method::Deflate}});
    const std::string two_spellings_bytes = read_file(two_spellings);
    fs::path dot_only = t.path() / "dot.trelluna";
    make_archive(dot_only, {{"./project.json", "{}", zip::Method::Deflate},
                            {"assets/a_2/q.txt", "q", zip::Method::Deflate}});
    const std::string dot_only_bytes = read_file(dot_only);

    struct Case {
        const char* label;
        std::function<void(Raw&)> damage;
        std::string error;  // expected prefix
        // One TiB by default, so the real disk never decides a case unless the case says so.
        uint64_t free_space = 1ull << 40;
    };
    const std::vector<Case> cases = {
        {"not a zip", [](Raw& r) { r.b = "{\"this is\":\"json\"}"; }, "invalid Zip archive: "},
        {"truncated", [](Raw& r) { r.b.resize(r.b.size() - 40); }, "invalid Zip archive: "},
        {"no project.json", [](Raw& r) { r.rename("project.json", "project.jsoN"); },
         "project.json not found in archive"},
        {"checksum mismatch", [](Raw& r) { r.b[r.data(1) + 1234] ^= 1; },
         "invalid Zip archive: checksum mismatch in \"assets/a_1/p.jpg\""},
        {"entry longer than declared", [](Raw& r) { r.put32(r.central(2) + 24, 1000); },
         "invalid Zip archive: entry \"assets/a_2/q.txt\" holds more data than its declared size"},
        {"assets past the free space", [](Raw&) {}, "not enough free space in the cache folder", 1u << 20},
        {"compression bomb", [](Raw& r) { r.put32(r.central(2) + 24, 0xF0000000); },
         "invalid Zip archive: entry \"assets/a_2/q.txt\" would inflate to 4026531840 bytes from"},
        {"bomb split over entries under the floor",
         [](Raw& r) {
             // Two entries of 48 MiB each, 100663296 bytes together, are each under the per-entry
             // floor but fail the whole-archive sum.
             r.put32(r.central(2) + 24, 48u << 20);
             r.put32(r.central(4) + 24, 48u << 20);
         },
         "invalid Zip archive: the archive's compressed assets would inflate to 100663296 bytes from"},
        {"same name twice", [](Raw& r) { r.rename("assets/a_3/r.txt", "assets/a_2/q.txt"); },
         "invalid Zip archive: duplicate entry name \"assets/a_2/q.txt\""},
        {"cached name too long for the file system", [&](Raw& r) { r.b = long_name_bytes; },
         "failed to create " + (assets / ("a_9_" + std::string(300, 'n') + ".jpg")).string()},
        {"huge project.json", [](Raw& r) { r.put32(r.central(0) + 24, 300u << 20); }, "project.json is too large"},
        {"parent folder", [](Raw& r) { r.rename("assets/a_3/r.txt", "assets/../../r.t"); },
         "invalid Zip archive: unsafe entry name \"assets/../../r.t\""},
        {"absolute path", [](Raw& r) { r.rename("assets/a_3/r.txt", "/tmp/assets/r.tx"); },
         "invalid Zip archive: unsafe entry name"},
        {"backslashes", [](Raw& r) { r.rename("assets/a_3/r.txt", "assets\\..\\..\\rtx"); },
         "invalid Zip archive: unsafe entry name"},
        {"link entry", [](Raw& r) { r.put32(r.central(3) + 38, 0120777u << 16); },
         "unsupported Zip archive: link entry \"assets/a_3/r.txt\""},
        {"project.json and ./project.json", [&](Raw& r) { r.b = two_spellings_bytes; },
         "invalid Zip archive: unsafe entry name \"./project.json\""},
        {"./project.json alone", [&](Raw& r) { r.b = dot_only_bytes; },
         "invalid Zip archive: unsafe entry name \"./project.json\""},
        // Other readers resolve these to "assets/a3/r.txt", "assets/a_3/r.t", "assets/a_3/r.t".
        {"doubled slash", [](Raw& r) { r.rename("assets/a_3/r.txt", "assets//a3/r.txt"); },
         "invalid Zip archive: unsafe entry name \"assets//a3/r.txt\""},
        {"./ inside", [](Raw& r) { r.rename("assets/a_3/r.txt", "assets/a_3/./r.t"); },
         "invalid Zip archive: unsafe entry name \"assets/a_3/./r.t\""},
        {"/. at the end", [](Raw& r) { r.rename("assets/a_3/r.txt", "assets/a_3/r.t/."); },
         "invalid Zip archive: unsafe entry name \"assets/a_3/r.t/.\""},
        {"project.json with the MS-DOS folder attribute", [](Raw& r) { r.put32(r.central(0) + 38, 0x10); },
         "invalid Zip archive: entry \"project.json\" is marked as a folder but named as a file"},
        {"project.json with a Unix folder mode",
         [](Raw& r) {
             r.b[r.central(0) + 5] = 3;  // made by Unix
             r.put32(r.central(0) + 38, 040755u << 16);
         },
         "invalid Zip archive: entry \"project.json\" is marked as a folder but named as a file"},
        {"an asset with the MS-DOS folder attribute", [](Raw& r) { r.put32(r.central(3) + 38, 0x10); },
         "invalid Zip archive: entry \"assets/a_3/r.txt\" is marked as a folder but named as a file"},
        {"an asset with an OS X folder mode",
         [](Raw& r) {
             r.b[r.central(3) + 5] = 19;  // made by OS X
             r.put32(r.central(3) + 38, 040755u << 16);
         },
         "invalid Zip archive: entry \"assets/a_3/r.txt\" is marked as a folder but named as a file"},
        {"NUL in a name", [](Raw& r) { r.rename("assets/a_3/r.txt", std::string("assets/a_3/r\0txt", 16)); },
         "invalid Zip archive: unsafe entry name"},
    };
    // Each case starts from an assets folder that holds only the kept file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(assets);
        fs::create_directories(assets);
        write_file(assets / "a_1_p.jpg", kept);
        Raw r = base;
        c.damage(r);
        fs::path p = t.path() / "case.trelluna";
        write_file(p, r.b);
        RecordingEvents events;
        LoadOptions options;
        options.free_space = c.free_space;
        auto loaded = read_project_archive(events, p, cache, options);
        ASSERT_FALSE(loaded.ok());
        // rfind with position 0 matches only at the start, so this is a prefix test on the
        // message.
        EXPECT_EQ(loaded.error().message().rfind(c.error, 0), 0u) << loaded.error().message();
        EXPECT_EQ(read_file(assets / "a_1_p.jpg"), kept);
        EXPECT_EQ(names_in(assets), std::set<std::string>{"a_1_p.jpg"}) << "nothing half-written";
        for (auto& e : events.compact()) EXPECT_EQ(e.find("\"done\""), std::string::npos);
        // Reading must never modify the archive file.
        EXPECT_EQ(read_file(p), r.b) << "the archive is never written to";
    }

    fs::path bad_utf8 = t.path() / "utf8.trelluna";
    make_archive(bad_utf8, {{"project.json", "{\"x\":\"\xff\xfe\"}", zip::Method::Deflate}});
    RecordingEvents events;
    auto loaded = read_project_archive(events, bad_utf8, cache);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message(), "project.json is not valid UTF-8");
}

TEST(LoadProject, DeclaredSizesThatWrapAroundAreRefusedBeforeWriting) {
    TempDir t;
    const fs::path cache = t.path() / "cache";
    fs::path p = t.path() / "wrap.trelluna";
    {
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        zip::FdOutput out(fd);
        // force_zip64 gives every entry a ZIP64 extra record whose sizes can then be edited.
        zip::Writer w(out, zip::WriterOptions{.force_zip64 = true});
        for (auto [name, data] : {std::pair{"project.json", "{}"}, {"assets/a_1/p.jpg", "p"}, {"assets/a_2/q.jpg", "q"}})
            ASSERT_TRUE(w.add_entry(name, data, zip::EntryOptions{zip::Method::Stored}).ok());
        ASSERT_TRUE(w.finish().ok());
        ::close(fd);
    }
    // Each asset declares 2^63 bytes in its ZIP64 record: together they wrap a 64-bit sum to 0.
    Raw r{read_file(p)};
    for (const char* name : {"assets/a_1/p.jpg", "assets/a_2/q.jpg"}) {
        const std::string central_sig("PK\x01\x02", 4);
        size_t at = r.b.find(central_sig);
        // Searches the central headers for the one whose name, at +46, matches.
        for (; at != std::string::npos; at = r.b.find(central_sig, at + 1))
            if (r.b.compare(at + 46, std::strlen(name), name) == 0) break;
        ASSERT_NE(at, std::string::npos) << name;
        // The first size field follows the extra record's 2-byte id and 2-byte length.
        const size_t size_field = at + 46 + std::strlen(name) + 4;  // first field of the ZIP64 record
        r.put32(size_field, 0);
        // Low word 0 and high word 0x80000000 make 2^63.
        r.put32(size_field + 4, 0x80000000u);
    }
    write_file(p, r.b);
    RecordingEvents events;
    LoadOptions options;
    options.free_space = 1ull << 40;
    auto loaded = read_project_archive(events, p, cache, options);
    ASSERT_FALSE(loaded.ok());
    // Refused by the free-space check, because the summed need saturates instead of wrapping to 0.
    EXPECT_EQ(loaded.error().message().rfind("not enough free space in the cache folder", 0), 0u)
        << loaded.error().message();
    EXPECT_TRUE(names_in(cache / "assets").empty());
}

TEST(LoadProject, NeverFollowsALinkAtTheTargetName) {
    Harness h;
    fs::path outside = h.tmp.path() / "outside.txt";
    write_file(outside, "must stay");
    fs::create_directories(h.cache / "assets");
    // A link already sits at the cached name and points outside the cache.
    fs::create_symlink(outside, h.cache / "assets/a_1_p.jpg");
    fs::path archive = h.tmp.path() / "a.trelluna";
    make_archive(archive, {{"project.json", "{}", zip::Method::Deflate},
                           {"assets/a_1/p.jpg", "new bytes", zip::Method::Stored}});
    Outcome o = h.call("load_project", Json{{"path", archive.string()}});
    ASSERT_TRUE(o.ok) << o.value.dump();
    EXPECT_EQ(read_file(outside), "must stay");
    EXPECT_FALSE(fs::is_symlink(h.cache / "assets/a_1_p.jpg"));
    EXPECT_EQ(read_file(h.cache / "assets/a_1_p.jpg"), "new bytes");
}

TEST(LoadProject, ErrorsOfTheCommand) {
    Harness h;
    EXPECT_EQ(h.error_of(h.call("load_project", Json{{"path", (h.tmp.path() / "missing.trelluna").string()}})),
              "failed to open " + (h.tmp.path() / "missing.trelluna").string());
    EXPECT_EQ(h.error_of(h.call("load_project", Json{{"path", h.tmp.path().string()}})),
              "failed to open " + h.tmp.path().string());
    // The assets folder is created before the archive is opened, so it exists even though the open
    // failed.
    EXPECT_TRUE(fs::is_directory(h.cache / "assets")) << "the asset folder is made first";
    EXPECT_EQ(h.error_of(h.call("load_project", Json{{"path", 7}})),
              "invalid args `path` for command `load_project`: invalid type: integer `7`, expected a string");

    fs::path only_doc = h.tmp.path() / "doc.trelluna";
    make_archive(only_doc, {{"project.json", "{}", zip::Method::Deflate}});
    h.events.seen.clear();
    Outcome o = h.call("load_project", Json{{"path", only_doc.string()}});
    ASSERT_TRUE(o.ok);
    // An archive with only project.json gives no assets and a single done event with total 0.
    EXPECT_EQ(o.value.dump(), R"({"projectJson":"{}","assets":[],"tempDir":""})");
    EXPECT_EQ(h.events.compact(),
              std::vector<std::string>{R"(load-progress {"stage":"done","current":0,"total":0,"message":null})"});

    fs::path blocked = h.tmp.path() / "blocked.trelluna";
    make_archive(blocked, {{"project.json", "{}", zip::Method::Deflate}, {"assets/a_d/x", "x", zip::Method::Stored}});
    // A folder at the cached name "a_d_x" blocks the rename, so the load is refused with the
    // target's path.
    fs::create_directories(h.cache / "assets/a_d_x");
    EXPECT_EQ(h.error_of(h.call("load_project", Json{{"path", blocked.string()}})),
              "failed to create " + (h.cache / "assets/a_d_x").string());
}

}  // namespace
}  // namespace trelluna
