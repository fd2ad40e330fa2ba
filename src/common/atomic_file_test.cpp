/*
 * Checks AtomicFile through write_file_atomic and direct use. A write through a symbolic link
 * updates the linked file and keeps the link. A name near the usual 255-byte limit can still be
 * written. An uncommitted file leaves the old content and no temporary behind.
 */
#include "common/atomic_file.hpp"

#include <gtest/gtest.h>

#include "common/test_support.hpp"

namespace fs = std::filesystem;

namespace trelluna {
namespace {

using test_support::read_file;

TEST(AtomicFile, WritingThroughALinkUpdatesTheLinkedFileAndKeepsTheLink) {
    test_support::TempDir dir;
    fs::create_directories(dir / "synced");
    const fs::path real = dir / "synced/tour.trelluna";
    const fs::path link = dir / "tour.trelluna";
    ASSERT_TRUE(write_file_atomic(real, "one").ok());
    fs::create_symlink(real, link);

    ASSERT_TRUE(write_file_atomic(link, "two").ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(real), "two");
    // Only the real file may remain in the linked file's folder, which is where the temporary was
    // created.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "synced"), fs::directory_iterator{}), 1)
        << "no temporary file left beside the target";
}

TEST(AtomicFile, NamesNearTheFileSystemLimitCanBeWritten) {
    test_support::TempDir dir;
    // 250 characters plus ".json" make 255. The temporary's fixed 23-character name fits where a
    // name derived from the target would not.
    const fs::path target = dir / (std::string(250, 'n') + ".json");
    ASSERT_TRUE(write_file_atomic(target, "{}").ok());
    EXPECT_EQ(read_file(target), "{}");
    ASSERT_TRUE(write_file_atomic(target, "{\"v\":2}").ok());
    EXPECT_EQ(read_file(target), "{\"v\":2}");
}

TEST(AtomicFile, AnUncommittedFileLeavesThePreviousContent) {
    test_support::TempDir dir;
    const fs::path target = dir / "settings.json";
    ASSERT_TRUE(write_file_atomic(target, "old").ok());
    {
        auto f = AtomicFile::create(target);
        ASSERT_TRUE(f.ok());
        ASSERT_TRUE(f->write("new, but never committed").ok());
    }
    EXPECT_EQ(read_file(target), "old");
    // Only settings.json is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace trelluna
