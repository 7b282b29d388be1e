/*
 * The host file layer is tested for whole-file reads and writes, reads in pieces, file modes and
 * creation that refuses to replace. Contents and modes are cross-checked with the separate helpers
 * of velt::test or with stat, so that a fault in the layer cannot hide itself. Failures are
 * compared by their system message text.
 */
#include "platform/files/host_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_root.h"

namespace files = velt::files;

namespace {

// Gives 0 when the file cannot be examined, which no mode expected here equals.
unsigned ModeOf(const std::string& hostPath) {
    struct stat st;
    return ::stat(hostPath.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(HostFilesTest, WriteThenReadKeepsEveryByte) {
    const std::string path = velt::test::HostC("data.bin");
    // The length is given because the zero byte would otherwise end the string after one
    // character.
    std::string bytes("a\0b\r\n\xff", 6);
    bytes += std::string(600 * 1024, 'x');  // more than one piece
    ASSERT_TRUE(files::WriteHostFile(path, bytes));
    std::string back;
    ASSERT_TRUE(files::ReadHostFile(path, back));
    EXPECT_EQ(back, bytes);

    std::size_t total = 0, pieces = 0;
    // The callback adds up the sizes, so a lost or repeated piece shows in the total of 614406
    // bytes.
    ASSERT_TRUE(files::ReadHostFilePieces(path, [&](const char*, std::size_t size) { total += size, ++pieces; }));
    EXPECT_EQ(total, bytes.size());
    EXPECT_GT(pieces, 1u);

    // Writing fewer bytes over a long file must leave nothing of the old tail.
    ASSERT_TRUE(files::WriteHostFile(path, "short"));
    ASSERT_TRUE(files::ReadHostFile(path, back));
    EXPECT_EQ(back, "short");
}

TEST(HostFilesTest, ReadFailuresSayWhy) {
    std::string bytes = "untouched", error;
    EXPECT_FALSE(files::ReadHostFile(velt::test::HostC("missing.reg"), bytes, &error));
    EXPECT_EQ(error, "No such file or directory");
    // A failed read leaves the caller's buffer as it was.
    EXPECT_EQ(bytes, "untouched");
    EXPECT_FALSE(files::ReadHostFile(velt::test::HostC("WINDOWS"), bytes, &error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_FALSE(files::WriteHostFile(velt::test::HostC("no/such/dir.reg"), "x", files::HostAccess::Shared, &error));
    EXPECT_EQ(error, "No such file or directory");
}

TEST(HostFilesTest, OwnerOnlyNarrowsAnExistingFile) {
    const std::string path = velt::test::HostC("export.reg");
    velt::test::WriteHostFile(path, "old");
    ::chmod(path.c_str(), 0644);
    // The mode given when opening applies only to a file being created, so an existing one at 0644
    // has to be narrowed separately.
    ASSERT_TRUE(files::WriteHostFile(path, "new", files::HostAccess::OwnerOnly));
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(velt::test::ReadHostFile(path), "new");
}

TEST(HostFilesTest, CreateNewNeverReplacesNorFollowsALink) {
    const std::string key = velt::test::HostC("publisher.key");
    ASSERT_TRUE(files::CreateNewHostFile(key, "secret\n", files::HostAccess::OwnerOnly));
    EXPECT_EQ(ModeOf(key), 0600u);
    std::string error;
    EXPECT_FALSE(files::CreateNewHostFile(key, "other\n", files::HostAccess::OwnerOnly, &error));
    EXPECT_EQ(error, "File exists");
    // The refused call must not have emptied or changed the file either.
    EXPECT_EQ(velt::test::ReadHostFile(key), "secret\n");

    // A dangling link must not make a file where it points.
    const std::string target = velt::test::HostC("elsewhere.key"), link = velt::test::HostC("link.key");
    // The target does not exist, so an ordinary creating open would follow the link and make it.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(files::CreateNewHostFile(link, "secret\n", files::HostAccess::OwnerOnly));
    EXPECT_FALSE(files::HostFileExists(target));
    EXPECT_TRUE(files::HostFileExists(key));
}

}  // namespace
