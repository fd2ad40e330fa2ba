/*
 * Tests the ZIP writer and reader. Archives are written through Writer, then opened again with
 * Archive. Some are also checked by the unzip tool and Python's zipfile, and some are read after
 * being built by Info-ZIP's zip. The Layout helper finds header fields in a written archive's
 * bytes and overwrites them, so the reader can be fed one specific fault per case and its refusal
 * message checked. The remaining tests cover many-entry and large-size ZIP64 records, concurrent
 * extraction from one opened archive, and the rules for entry names and folders.
 */
#include "common/zip/zip.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "common/zip/zip_format.hpp"

namespace trelluna::zip {
namespace {

namespace fs = std::filesystem;

// Creates a fresh directory under the system temp path and deletes it recursively when the test
// ends. mkdtemp rewrites the XXXXXX suffix inside the buffer, which is why `tmpl.data()` is passed
// rather than a copy.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "zip-test-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_raw(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Seeded Mersenne Twister, so the same (n, seed) always yields the same bytes; tests rebuild
// expected contents this way instead of keeping them, e.g. `random_bytes(70000)` when checking
// "b.bin".
std::string random_bytes(size_t n, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

struct Item {
    std::string name;
    std::string data;
    Method method = Method::Deflate;
};

// Writes all items into one archive, using zstd level 3 for Zstd items and level 6 for the rest.
// It stops at the first failing entry without calling finish, and closes the descriptor on every
// path after it was opened.
Status write_archive(const fs::path& p, const std::vector<Item>& items, WriterOptions wo = {}) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Error("open failed");
    FdOutput out(fd);
    Writer w(out, wo);
    Status st;
    for (const Item& it : items) {
        EntryOptions eo;
        eo.method = it.method;
        eo.level = it.method == Method::Zstd ? 3 : 6;
        st = w.add_entry(it.name, it.data, eo);
        if (!st.ok()) break;
    }
    if (st.ok()) st = w.finish();
    ::close(fd);
    return st;
}

// Output is discarded; the result is the raw std::system status, so 0 means the command exited
// successfully.
int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// zipfile's testzip reads every member and returns the first bad name or None, so the script exits
// 1 on any CRC or read failure.
std::string python_check(const fs::path& p) {
    return "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
           "sys.exit(1 if z.testzip() is not None else 0)\" '" +
           p.string() + "'";
}

// Passes a 1 GiB ceiling to read, which is far above every entry used in these tests.
Result<std::string> read_entry(const Archive& a, const std::string& name) {
    auto i = a.find(name);
    if (!i) return Error("specified file not found in archive");
    return a.read(*i, 1u << 30);
}

// Covers both written methods, an empty entry, a large compressible text, nested folders, and a
// non-ASCII name. That last name makes begin_entry set the 0x0800 name flag.
const std::vector<Item> kSample = {
    {"project.json", R"({"name":"Foyer","scenes":[]})", Method::Deflate},
    {"thumbnail.jpg", random_bytes(5000, 2), Method::Stored},
    {"assets/a_k3x9/Foyer_1.JPG", random_bytes(300000, 3), Method::Stored},
    {"assets/a_k3x9/notes.txt", std::string(200000, 'n') + "end", Method::Deflate},
    {"assets/a_m2/empty.bin", "", Method::Deflate},
    {"assets/a_m2/\xe5\x86\x99\xe7\x9c\x9f.png", random_bytes(100, 4), Method::Stored},
};

TEST(ZipWriter, RoundTripsAndPassesPeerChecks) {
    TempDir t;
    // Each sample is written twice: once with only the records its sizes need, and once with every
    // ZIP64 field forced.
    for (bool zip64 : {false, true}) {
        fs::path p = t.path / (zip64 ? "forced64.zip" : "plain.zip");
        WriterOptions wo;
        wo.force_zip64 = zip64;
        ASSERT_TRUE(write_archive(p, kSample, wo).ok());
        // unzip -tqq tests every member quietly and exits non-zero on any error.
        EXPECT_EQ(run("unzip -tqq '" + p.string() + "'"), 0) << p;
        EXPECT_EQ(run(python_check(p)), 0) << p;

        auto a = Archive::open(p);
        ASSERT_TRUE(a.ok()) << a.error().full_chain();
        ASSERT_EQ((*a)->size(), kSample.size());
        for (size_t i = 0; i < kSample.size(); ++i) {
            const Entry& e = (*a)->entry(i);
            EXPECT_EQ(e.name, kSample[i].name);
            EXPECT_EQ(e.method, kSample[i].method);
            // EntryOptions is left at its defaults in write_archive, so every entry carries the
            // earliest DOS time.
            EXPECT_EQ(e.mtime, kEarliestDosTime);
            auto data = (*a)->read(i, 1u << 30);
            ASSERT_TRUE(data.ok()) << data.error().full_chain();
            EXPECT_EQ(*data, kSample[i].data);
        }
    }
    // The classic archive carries no ZIP64 record and no extra field at all.
    std::string plain = read_file(t.path / "plain.zip");
    // This string is the ZIP64 end record's signature, which must appear in the forced archive
    // only.
    EXPECT_EQ(plain.find("PK\x06\x06"), std::string::npos);
    EXPECT_NE(read_file(t.path / "forced64.zip").find("PK\x06\x06"), std::string::npos);
}

TEST(ZipWriter, ZstandardEntriesRoundTrip) {
    TempDir t;
    fs::path p = t.path / "z.zip";
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(write_archive(p, {{"a.txt", text, Method::Zstd}, {"b.bin", random_bytes(70000), Method::Zstd},
                                  {"c.txt", "", Method::Zstd}})
                    .ok());
    auto a = Archive::open(p);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ((*a)->entry(0).method, Method::Zstd);
    // 50000 short numbered lines must compress to under a fifth of their size, which shows zstd
    // really ran instead of storing the data.
    EXPECT_LT((*a)->entry(0).compressed_size, text.size() / 5);
    EXPECT_EQ(*read_entry(**a, "a.txt"), text);
    EXPECT_EQ(*read_entry(**a, "b.bin"), random_bytes(70000));
    EXPECT_EQ(*read_entry(**a, "c.txt"), "");
}

TEST(ZipWriter, RefusesDuplicatesAndReportsOutputFailure) {
    TempDir t;
    // The second "x" fails inside begin_entry before any header is emitted, so write_archive
    // returns that error and never calls finish.
    Status dup = write_archive(t.path / "d.zip", {{"x", "1"}, {"x", "2"}});
    ASSERT_FALSE(dup.ok());
    EXPECT_EQ(dup.error().message(), "invalid Zip archive: Duplicate filename");

    // Every write to /dev/full fails with ENOSPC, whose strerror text is checked below. The
    // failure calls abandon, which is why finish must also fail.
    int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FdOutput out(fd);
    Writer w(out);
    Status st = w.add_entry("big.bin", random_bytes(4 << 20), EntryOptions{Method::Stored});
    ::close(fd);
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().full_chain().find("No space left"), std::string::npos) << st.error().full_chain();
    EXPECT_FALSE(w.finish().ok());  // a failed writer never produces an archive
}

TEST(ZipWriter, ReservesZip64WhenAnEntryIsExpectedPastFourGiB) {
    TempDir t;
    fs::path p = t.path / "hint.zip";
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FdOutput out(fd);
    Writer w(out);
    EntryOptions eo{Method::Stored};
    // A 5 GiB hint is past the reservation threshold, so the local header gets a ZIP64 extra even
    // though only four bytes are written.
    eo.size_hint = 5ull << 30;
    ASSERT_TRUE(w.add_entry("huge.bin", std::string("tiny"), eo).ok());
    ASSERT_TRUE(w.finish().ok());
    ::close(fd);
    const std::string bytes = read_file(p);
    // Offset 28 of the first local header is its extra-field length: 20 is 4 bytes of id and size
    // plus two 8-byte sizes.
    EXPECT_EQ(detail::get16(reinterpret_cast<const uint8_t*>(bytes.data()) + 28), 20);  // ZIP64 extra
    EXPECT_EQ(run("unzip -tqq '" + p.string() + "'"), 0);
    auto a = Archive::open(p);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(*read_entry(**a, "huge.bin"), "tiny");
}

TEST(ZipWriter, MoreThan65535EntriesGetZip64EndRecords) {
    TempDir t;
    fs::path p = t.path / "many.zip";
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    FdOutput out(fd);
    Writer w(out);
    // 70000 is above 65535, the largest count the classic end record can hold, so finish must add
    // ZIP64 end records.
    const size_t n = 70000;
    for (size_t i = 0; i < n; ++i)
        ASSERT_TRUE(w.add_entry("e" + std::to_string(i), std::to_string(i), EntryOptions{Method::Stored}).ok());
    ASSERT_TRUE(w.finish().ok());
    ::close(fd);
    EXPECT_NE(read_file(p).find("PK\x06\x06"), std::string::npos);
    EXPECT_EQ(run("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); sys.exit(len(z.infolist()) != 70000)\" '" +
                  p.string() + "'"),
              0);
    auto a = Archive::open(p);
    ASSERT_TRUE(a.ok()) << a.error().full_chain();
    ASSERT_EQ((*a)->size(), n);
    EXPECT_EQ(*read_entry(**a, "e69999"), "69999");
}

// zip -0 stores and -6 deflates. With -r the tool also adds folder entries such as "assets/",
// which the reader must list and mark as directories.
TEST(ZipReader, ReadsArchivesOfInfoZip) {
    TempDir t;
    fs::create_directories(t.path / "src/assets/a_1");
    const std::string jpg = random_bytes(100000, 9);
    const std::string json(50000, '{');
    write_raw(t.path / "src/project.json", json);
    write_raw(t.path / "src/assets/a_1/p.jpg", jpg);
    for (const char* level : {"-0", "-6"}) {
        fs::path p = t.path / (std::string("info") + level + ".zip");
        ASSERT_EQ(run("cd '" + (t.path / "src").string() + "' && zip -q -r " + level + " '" + p.string() +
                      "' project.json assets"),
                  0);
        auto a = Archive::open(p);
        ASSERT_TRUE(a.ok()) << a.error().full_chain();
        EXPECT_TRUE((*a)->find("assets/")) << "folder entries are listed";
        EXPECT_TRUE((*a)->entry(*(*a)->find("assets/")).is_directory());
        EXPECT_EQ(*read_entry(**a, "project.json"), json);
        EXPECT_EQ(*read_entry(**a, "assets/a_1/p.jpg"), jpg);
    }
}

// Offsets of an entry's fields, found through the end record of an archive without comment.
struct Layout {
    // Offsets below follow the record layouts that Writer emits. Central records have 46 fixed
    // bytes with the name, extra and comment lengths at 28, 30 and 32, and the local offset at 42.
    // The 22-byte end record has the directory size at 12 and the directory offset at 16.
    std::string bytes;
    // Reads the directory offset from the last 6 bytes. This holds only while the file ends in a
    // comment-less classic end record. It then steps over `index` records using each record's
    // three variable lengths.
    size_t central(size_t index) const {
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
        size_t pos = detail::get32(b + bytes.size() - 6);
        for (size_t i = 0; i < index; ++i)
            pos += 46 + detail::get16(b + pos + 28) + detail::get16(b + pos + 30) + detail::get16(b + pos + 32);
        return pos;
    }
    size_t local(size_t index) const {
        // Returns the local header offset stored at byte 42 of the entry's central record.
        return detail::get32(reinterpret_cast<const uint8_t*>(bytes.data()) + central(index) + 42);
    }
    // Little-endian, as every ZIP field is.
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void put16(size_t at, uint16_t v) {
        bytes[at] = static_cast<char>(v & 0xFF);
        bytes[at + 1] = static_cast<char>(v >> 8);
    }
    // Replaces the name in both the local and the central header. Every replacement used in these
    // tests has as many bytes as the original, so no length field or offset moves.
    void rename_all(const std::string& from, const std::string& to) {
        for (size_t at; (at = bytes.find(from)) != std::string::npos;) bytes.replace(at, from.size(), to);
    }
    // Appends an extra field to the directory record of entry `index` only.
    void add_central_extra(size_t index, const std::string& field) {
        // The inserted field goes after the record's existing extras. Later records shift, but
        // central() still finds them because it walks by lengths. The directory's start offset
        // does not change, so only the record's extra length and the end record's directory size
        // are rewritten.
        const size_t at = central(index);
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
        const uint16_t name = detail::get16(b + at + 28), extra = detail::get16(b + at + 30);
        const uint32_t directory_size = detail::get32(b + bytes.size() - 10);
        bytes.insert(at + 46 + name + extra, field);
        put16(at + 30, static_cast<uint16_t>(extra + field.size()));
        put32(bytes.size() - 10, static_cast<uint32_t>(directory_size + field.size()));
    }
};

TEST(ZipReader, RefusesHostileAndBrokenArchives) {
    TempDir t;
    fs::path good = t.path / "good.zip";
    // 8 MiB of zeros deflates to a tiny stream, giving a high ratio that the intact case shows is
    // still accepted at this size.
    const std::string zeros(8 << 20, '\0');
    ASSERT_TRUE(write_archive(good, {{"aa/first.txt", "hello hello hello", Method::Deflate},
                                     {"zz/store.bin", random_bytes(4096), Method::Stored},
                                     {"bomb.bin", zeros, Method::Deflate}})
                    .ok());
    const Layout base{read_file(good)};

    // An empty open_error means open must succeed. An empty extract_error means every entry must
    // extract, because every error text starts with the empty prefix.
    struct Case {
        const char* label;
        std::function<void(Layout&)> damage;
        std::string open_error;     // expected prefix of the open failure, or empty
        std::string extract_error;  // expected prefix of the failure of extracting every entry
    };
    const std::vector<Case> cases = {
        {"intact, its 8 MiB of zeros under the bomb rule's floor", [](Layout&) {}, "", ""},
        {"not a zip", [](Layout& l) { l.bytes = std::string(4000, 'x'); }, "invalid Zip archive: no end", ""},
        {"empty file", [](Layout& l) { l.bytes.clear(); }, "invalid Zip archive: no end", ""},
        {"cut in the data", [](Layout& l) { l.bytes.resize(l.bytes.size() / 2); }, "invalid Zip archive", ""},
        {"cut in the directory", [](Layout& l) { l.bytes.erase(l.central(1), 30); },
         "invalid Zip archive", ""},
        {"directory beyond the end", [](Layout& l) { l.put32(l.bytes.size() - 6, 0x7FFFFFF0); },
         "invalid Zip archive: central directory out of bounds", ""},
        {"parent folder", [](Layout& l) { l.rename_all("aa/first.txt", "../first.txt"); },
         "invalid Zip archive: unsafe entry name \"../first.txt\"", ""},
        {"parent in the middle", [](Layout& l) { l.rename_all("aa/first.txt", "a/../b/c.txt"); },
         "invalid Zip archive: unsafe entry name", ""},
        {"absolute path", [](Layout& l) { l.rename_all("aa/first.txt", "/etc/passwdx"); },
         "invalid Zip archive: unsafe entry name", ""},
        {"backslash", [](Layout& l) { l.rename_all("aa/first.txt", "..\\first.txt"); },
         "invalid Zip archive: unsafe entry name", ""},
        {"drive prefix", [](Layout& l) { l.rename_all("aa/first.txt", "C:/first.txt"); },
         "invalid Zip archive: unsafe entry name", ""},
        {"same name twice", [](Layout& l) { l.rename_all("zz/store.bin", "aa/first.txt"); },
         "invalid Zip archive: duplicate entry name", ""},
        {"multi-disk", [](Layout& l) { l.put16(l.bytes.size() - 18, 1); }, "unsupported Zip archive", ""},
        {"bad checksum",
         [](Layout& l) {
             // 30 fixed header bytes plus the 12-byte name "zz/store.bin" reach the stored data,
             // since small entries get no local extra. Flipping byte 100 leaves every size intact
             // and breaks only the CRC.
             size_t data = l.local(1) + 30 + 12;
             l.bytes[data + 100] ^= 0x5A;
         },
         "", "invalid Zip archive: checksum mismatch in \"zz/store.bin\""},
        {"stored sizes disagree", [](Layout& l) { l.put32(l.central(1) + 24, 4000); }, "",
         "invalid Zip archive: stored entry"},
        {"declared larger than the data", [](Layout& l) { l.put32(l.central(0) + 24, 100); }, "",
         "invalid Zip archive: entry \"aa/first.txt\" is shorter"},
        {"bomb declared small", [](Layout& l) { l.put32(l.central(2) + 24, 1024); }, "",
         "invalid Zip archive: entry \"bomb.bin\" holds more data than its declared size"},
        {"bomb declared in full", [](Layout& l) { l.put32(l.central(2) + 24, 1u << 30); }, "",
         "invalid Zip archive: entry \"bomb.bin\" would inflate to 1073741824 bytes from"},
        {"compressed size past the directory", [](Layout& l) { l.put32(l.central(2) + 20, 0x10000000); },
         "invalid Zip archive: entry \"bomb.bin\" lies outside", ""},
        {"encrypted", [](Layout& l) { l.put16(l.central(0) + 8, 1); }, "",
         "unsupported Zip archive: encrypted entry"},
        {"unknown method", [](Layout& l) { l.put16(l.central(0) + 10, 14); }, "",
         "unsupported Zip archive: compression method 14"},
        {"symbolic link",
         [](Layout& l) { l.put32(l.central(1) + 38, 0120777u << 16); },
         "", "unsupported Zip archive: link entry \"zz/store.bin\""},
        {"garbage deflate", [](Layout& l) {
             // 30 header bytes plus the 8-byte name "bomb.bin" reach the deflate stream; 16 bytes
             // of 0xFF make it undecodable.
             size_t data = l.local(2) + 30 + 8;
             for (int i = 0; i < 16; ++i) l.bytes[data + i] = static_cast<char>(0xFF);
         },
         "", "invalid Zip archive: damaged compressed data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Layout l = base;
        c.damage(l);
        fs::path p = t.path / "case.zip";
        write_raw(p, l.bytes);
        auto a = Archive::open(p);
        if (!c.open_error.empty()) {
            ASSERT_FALSE(a.ok());
            // rfind with position 0 only matches at the start, so this is a starts-with test on
            // the message.
            EXPECT_EQ(a.error().message().rfind(c.open_error, 0), 0u) << a.error().message();
            continue;
        }
        ASSERT_TRUE(a.ok()) << a.error().full_chain();
        std::string first_error;
        // Stops at the first failing entry. Each entry's delivered byte count must never exceed
        // its declared size, even when extraction fails, e.g. "bomb.bin" declared as 1024 bytes.
        for (size_t i = 0; i < (*a)->size() && first_error.empty(); ++i) {
            uint64_t delivered = 0;
            Status st = (*a)->extract(i, [&](const uint8_t*, size_t n) -> Status {
                delivered += n;
                return {};
            });
            if (!st.ok()) first_error = st.error().message();
            EXPECT_LE(delivered, (*a)->entry(i).uncompressed_size);
        }
        EXPECT_EQ(first_error.rfind(c.extract_error, 0), 0u) << first_error;
    }
}

// Info-ZIP's Unicode path field for an entry stored under `stored_name`, naming it `name`.
std::string unicode_path_field(const std::string& stored_name, const std::string& name) {
    // Extra id 0x7075, with a data length of 5 + name: one version byte (1), the CRC-32 of the
    // name stored in the header, then the UTF-8 name the field asserts.
    return detail::Bytes{}
        .u16(0x7075)
        .u16(static_cast<uint16_t>(5 + name.size()))
        .raw(std::string(1, '\1'))
        .u32(crc32(0, stored_name.data(), stored_name.size()))
        .raw(name)
        .s;
}

// Each case writes its names as stored entries and optionally patches the bytes. Opening must then
// either succeed with every name listed or fail with the given message.
TEST(ZipReader, RefusesNamesThatAnotherReaderWouldTakeForAnotherFile) {
    TempDir t;
    struct Case {
        const char* label;
        std::vector<std::string> names;
        std::function<void(Layout&)> patch;
        std::string error;  // expected open failure, or empty
    };
    const std::vector<Case> cases = {
        // Readers that resolve names read these as other names: "a.txt", "d/a.txt", "d/".
        {"./ in front, beside the name it stands for", {"a.txt", "./a.txt"}, nullptr,
         "invalid Zip archive: unsafe entry name \"./a.txt\""},
        {"./ in front, alone", {"./a.txt"}, nullptr, "invalid Zip archive: unsafe entry name \"./a.txt\""},
        {"./ inside", {"d/./a.txt"}, nullptr, "invalid Zip archive: unsafe entry name \"d/./a.txt\""},
        {"doubled slash", {"d//a.txt"}, nullptr, "invalid Zip archive: unsafe entry name \"d//a.txt\""},
        {"/. at the end", {"d/a.txt/."}, nullptr, "invalid Zip archive: unsafe entry name \"d/a.txt/.\""},
        {"a folder's doubled trailing slash", {"d//"}, nullptr, "invalid Zip archive: unsafe entry name \"d//\""},
        {"names that only look alike", {"a.txt", "a.txt/", ".a.txt", "d/.../a", "d/a", "D/a", "d/a./", ".d/"}, nullptr,
         ""},
        // Readers that go by the attributes take this file for a folder "a.txt/".
        {"a file's name with the MS-DOS folder attribute", {"a.txt", "b.txt"},
         [](Layout& l) { l.put32(l.central(1) + 38, 0x10); },
         "invalid Zip archive: entry \"b.txt\" is marked as a folder but named as a file"},
        {"a file's name with a Unix folder mode", {"a.txt", "b.txt"},
         [](Layout& l) { l.put32(l.central(1) + 38, 040755u << 16); },
         "invalid Zip archive: entry \"b.txt\" is marked as a folder but named as a file"},
        {"a folder's name with folder attributes", {"d/", "d/a.txt"},
         [](Layout& l) { l.put32(l.central(0) + 38, 040755u << 16 | 0x10); }, ""},
        {"not UTF-8", {"caf\xe9.txt"}, nullptr, "invalid Zip archive: unsafe entry name"},
        {"an overlong dot, read as \".\" by lenient decoders", {"project.json", "project\xc0\xaejson"}, nullptr,
         "invalid Zip archive: unsafe entry name"},
        {"UTF-8", {"\xe5\x86\x99\xe7\x9c\x9f.jpg"}, nullptr, ""},
        {"the local header names another file", {"a.txt", "b.txt"},
         [](Layout& l) { l.bytes.replace(l.local(1) + 30, 5, "a.txt"); },
         "invalid Zip archive: unsafe entry name \"b.txt\" (named \"a.txt\" in its local header)"},
        {"the local header's name is longer", {"a.txt", "b.txt"},
         [](Layout& l) { l.put16(l.local(1) + 26, 6); },
         "invalid Zip archive: unsafe entry name \"b.txt\" (named \"b.txtd\" in its local header)"},
        {"the Unicode path field names another file", {"a.txt", "b.txt"},
         [](Layout& l) { l.add_central_extra(1, unicode_path_field("b.txt", "a.txt")); },
         "invalid Zip archive: unsafe entry name \"b.txt\" (named \"a.txt\" in its Unicode path field)"},
        {"a Unicode path field naming the entry itself", {"a.txt", "b.txt"},
         [](Layout& l) { l.add_central_extra(1, unicode_path_field("b.txt", "b.txt")); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Item> items;
        // Contents start with "data of ", so for "b.txt" the first data byte is 'd'. Raising the
        // local name length from 5 to 6 therefore makes the local name read "b.txtd".
        for (const std::string& n : c.names) items.push_back({n, "data of " + n, Method::Stored});
        fs::path p = t.path / "names.zip";
        ASSERT_TRUE(write_archive(p, items).ok());
        Layout l{read_file(p)};
        if (c.patch) c.patch(l);
        write_raw(p, l.bytes);
        auto a = Archive::open(p);
        if (c.error.empty()) {
            ASSERT_TRUE(a.ok()) << a.error().full_chain();
            EXPECT_EQ((*a)->size(), c.names.size());
        } else {
            ASSERT_FALSE(a.ok());
            EXPECT_EQ(a.error().message().rfind(c.error, 0), 0u) << a.error().message();
        }
    }
}

// Eight threads share one opened Archive; thread w reads entries w, w+8, w+16 and so on. Odd
// indexes are stored and even ones deflated, so both read paths run at the same time.
TEST(ZipReader, EntriesExtractConcurrentlyFromOneDirectory) {
    TempDir t;
    std::vector<Item> items;
    for (int i = 0; i < 64; ++i)
        items.push_back({"f" + std::to_string(i), random_bytes(20000 + i, i), i % 2 ? Method::Stored : Method::Deflate});
    fs::path p = t.path / "many.zip";
    ASSERT_TRUE(write_archive(p, items).ok());
    auto a = Archive::open(p);
    ASSERT_TRUE(a.ok());
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int w = 0; w < 8; ++w)
        threads.emplace_back([&, w] {
            for (size_t i = w; i < items.size(); i += 8) {
                // The 1 MiB limit is above the largest entry, 20063 bytes.
                auto d = (*a)->read(i, 1 << 20);
                if (!d.ok() || *d != items[i].data) ++bad;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

// Accepted names may contain dots that are not a whole "." or ".." segment, end in one slash for a
// folder, or hold valid UTF-8. Refused names are empty, absolute, backslashed, drive-prefixed,
// invalid UTF-8, contain "." or ".." segments or empty segments, or contain a NUL byte.
TEST(ZipNames, SafeEntryNames) {
    for (const char* ok :
         {"project.json", "assets/a/b.jpg", "a..b.jpg", "assets/", "...", ".a/b.", "a/.b", "\xc3\xa9.png"})
        EXPECT_TRUE(is_safe_entry_name(ok)) << ok;
    for (const char* bad : {"", "/x", "..", "../x", "a/..", "a/../b", "a\\b", "C:x", "\xe9.png", "\xed\xa0\x80",
                            ".", "./", "./x", "x/./y", "x/.", "x/./", "x//y", "x//", "/", "//x"})
        EXPECT_FALSE(is_safe_entry_name(bad)) << bad;
    EXPECT_FALSE(is_safe_entry_name(std::string_view("a\0b", 3)));
}

TEST(ZipNames, Folders) {
    struct Folder {
        const char* name;
        uint16_t made_by;
        uint32_t attr;
        bool folder;
    };
    for (const Folder& f : std::vector<Folder>{
             {"assets/", 0x031E, 040755u << 16 | 0x10, true},  // Info-ZIP on Unix
             {"assets", 0x0014, 0x10, true},                    // MS-DOS attribute, no slash
             {"assets", 0x031E, 040755u << 16, true},           // Unix mode only
             {"assets", 0x131E, 040755u << 16, true},           // OS X
             {"assets", 0x0014, 040755u << 16, false},          // a mode only Unix writers set
             {"a.txt", 0x031E, 0100644u << 16 | 0x20, false},
             {"link", 0x031E, 0120777u << 16, false},
         }) {
        // is_directory is judged from the name, made_by and external_attr only. The table shows a
        // Unix folder mode counts only when made_by's high byte is 3 or 0x13, while the low 0x10
        // attribute bit counts for any writer.
        Entry e;
        e.name = f.name;
        e.made_by = f.made_by;
        e.external_attr = f.attr;
        EXPECT_EQ(e.is_directory(), f.folder) << f.name << " " << std::hex << f.made_by << " " << f.attr;
    }
}

}  // namespace
}  // namespace trelluna::zip
