/*
 * Deleting, moving and copying files and making and removing directories are checked here for
 * their result, their error code and what they leave on the host. Most tests build the same small
 * tree under C:\Ops, arm the last error with a sentinel, make one call and compare. Names are
 * often given in another case than on disk, since lookups must ignore case while the host file
 * system may not. Open handles, read-only and hidden files and a second file system supply the
 * refusals.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/core/root.h"
#include "platform/files/files.h"
#include "tests/platform/files/files_test_util.h"
#include "tests/support/temp_root.h"

using namespace velt::test;

namespace {
// One call on one name. The error is compared only when ok is false, so the 0 in the successful
// rows is a filler.
struct NameCase {
    const char* name;
    bool ok;
    DWORD error;
};

// Wipes the tree before building it, so that it can be called again for every row of a table
// whatever the last row moved or deleted.
void MakeOpsTree() {
    std::filesystem::remove_all(HostC("Ops"));
    WriteHostFile(HostC("Ops/File.txt"), "file");
    WriteHostFile(HostC("Ops/ro.txt"), "ro");
    // Write permission is taken away on the host, and this is what the rows on ro.txt rely on to
    // meet a read-only file.
    SetHostMode(HostC("Ops/ro.txt"), 0444);
    WriteHostFile(HostC("Ops/Full/inner.txt"), "x");
    MakeHostDir(HostC("Ops/Empty"));
}

// The structure starts zeroed, so a failed stat gives time zero and not stray memory.
timespec MtimeOf(const std::string& host) {
    struct stat st {};
    ::stat(host.c_str(), &st);
    return st.st_mtim;
}
}  // namespace

TEST(DeleteFile, ResultsAndErrors) {
    const NameCase cases[] = {
        {"C:\\OPS\\file.TXT", true, 0},
        {"C:\\Ops\\missing.txt", false, ERROR_FILE_NOT_FOUND},
        {"C:\\NoDir\\x.txt", false, ERROR_PATH_NOT_FOUND},
        {"C:\\Ops\\Empty", false, ERROR_ACCESS_DENIED},
        {"C:\\Ops\\ro.txt", false, ERROR_ACCESS_DENIED},
        {"C:\\Ops\\*.txt", false, ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        // A fresh tree for each row keeps the rows independent: the first one deletes File.txt,
        // which later rows must not notice.
        MakeOpsTree();
        ArmLastError();
        EXPECT_EQ(DeleteFileA(c.name) != FALSE, c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error) << c.name;
        }
    }
    EXPECT_FALSE(HostExists(HostC("Ops/File.txt.deleted")));
}

TEST(DeleteFile, OwnOpenHandleBlocksUntilClosed) {
    MakeOpsTree();
    // The handle shares everything, deletion included, and the delete is still refused until the
    // handle is closed.
    HANDLE h = CreateFileA("C:\\Ops\\File.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ArmLastError();
    EXPECT_FALSE(DeleteFileA("C:\\Ops\\File.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(h);
    EXPECT_TRUE(DeleteFileA("C:\\Ops\\File.txt"));
    EXPECT_FALSE(HostExists(HostC("Ops/File.txt")));
}

TEST(MoveFile, ResultsAndErrors) {
    // The last column is a host path that must exist after the call: the new place when the move
    // succeeds, the untouched source when it fails, and null when there was no source to keep.
    // Moving File.txt to FILE.TXT finds the source itself under the target name, which must not
    // count as an existing target, whereas RO.TXT finds another file and does.
    struct { const char* from; const char* to; bool ok; DWORD error; const char* hostAfter; } cases[] = {
        {"C:\\ops\\file.txt", "C:\\Ops\\Moved.TXT", true, 0, "Ops/Moved.TXT"},
        {"C:\\Ops\\File.txt", "C:\\Ops\\Empty\\File.txt", true, 0, "Ops/Empty/File.txt"},
        {"C:\\Ops\\Full", "C:\\Ops\\Renamed", true, 0, "Ops/Renamed/inner.txt"},
        {"C:\\Ops\\File.txt", "C:\\Ops\\FILE.TXT", true, 0, "Ops/FILE.TXT"},  // a change of case
        {"C:\\Ops\\ro.txt", "C:\\Ops\\ro2.txt", true, 0, "Ops/ro2.txt"},
        {"C:\\Ops\\File.txt", "C:\\Ops\\RO.TXT", false, ERROR_ALREADY_EXISTS, "Ops/File.txt"},
        {"C:\\Ops\\File.txt", "C:\\Ops\\Empty", false, ERROR_ALREADY_EXISTS, "Ops/File.txt"},
        {"C:\\Ops\\missing.txt", "C:\\Ops\\x.txt", false, ERROR_FILE_NOT_FOUND, nullptr},
        {"C:\\NoDir\\x.txt", "C:\\Ops\\x.txt", false, ERROR_PATH_NOT_FOUND, nullptr},
        {"C:\\Ops\\File.txt", "C:\\NoDir\\x.txt", false, ERROR_PATH_NOT_FOUND, "Ops/File.txt"},
    };
    for (const auto& c : cases) {
        MakeOpsTree();
        ArmLastError();
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(MoveFileA(c.from, c.to) != FALSE, c.ok);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        if (c.hostAfter) {
            EXPECT_TRUE(HostExists(HostC(c.hostAfter)));
        }
    }
    // The table only shows that the new spelling exists. Here the old one must also be gone, which
    // proves a rename and not a second file.
    MakeOpsTree();
    ASSERT_TRUE(MoveFileA("C:\\Ops\\File.txt", "C:\\Ops\\FILE.TXT"));
    EXPECT_FALSE(HostExists(HostC("Ops/File.txt")));
}

TEST(MoveFile, OwnHandleWithoutDeleteSharingBlocks) {
    MakeOpsTree();
    // Reading is shared but deletion is not, and a move needs the latter.
    HANDLE h = CreateFileA("C:\\Ops\\File.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ArmLastError();
    EXPECT_FALSE(MoveFileA("C:\\Ops\\File.txt", "C:\\Ops\\other.txt"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(h);
    EXPECT_TRUE(MoveFileA("C:\\Ops\\File.txt", "C:\\Ops\\other.txt"));
}

// D: on another file system (tmpfs under /dev/shm), so that moves must copy.
TEST(MoveFile, AcrossFileSystemsCopiesFilesButNotDirectories) {
    // mkdtemp replaces the X characters in place, so the string has to be writable and afterwards
    // holds the real path.
    std::string shm = "/dev/shm/veltpat-files-XXXXXX";
    if (!::mkdtemp(shm.data())) GTEST_SKIP() << "no /dev/shm";
    struct stat a, b;
    MakeOpsTree();
    ::stat(HostC("Ops").c_str(), &a);
    ::stat(shm.c_str(), &b);
    // On one file system a plain rename would do, and the copying this test is about would not be
    // reached.
    if (a.st_dev == b.st_dev) {
        std::filesystem::remove_all(shm);
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    // The link named d: in dosdevices is what makes the temporary directory appear as drive D:.
    std::filesystem::create_directory_symlink(shm, velt::RootDir() + "/dosdevices/d:");
    // Attributes that differ from a plain file's show below whether they travel with the copy.
    ASSERT_TRUE(SetFileAttributesA("C:\\Ops\\File.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    timespec before = MtimeOf(HostC("Ops/File.txt"));
    EXPECT_TRUE(MoveFileA("C:\\Ops\\File.txt", "D:\\Moved.txt"));
    EXPECT_FALSE(HostExists(HostC("Ops/File.txt")));
    EXPECT_EQ(ReadHostFile(shm + "/Moved.txt"), "file");
    EXPECT_EQ(GetFileAttributesA("d:\\moved.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    // Only whole seconds are compared here, while the CopyFile test on the same drive also
    // compares nanoseconds.
    EXPECT_EQ(MtimeOf(shm + "/Moved.txt").tv_sec, before.tv_sec);
    ArmLastError();
    EXPECT_FALSE(MoveFileA("C:\\Ops\\Full", "D:\\Full"));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
    ArmLastError();
    // The target exists from the first move, so the move is refused for that reason and Moved.txt
    // is not replaced.
    EXPECT_FALSE(MoveFileA("C:\\Ops\\ro.txt", "D:\\Moved.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    std::filesystem::remove_all(shm);
}

TEST(CopyFile, ResultsAndErrors) {
    // Replacing needs failIfExists to be FALSE, yet that alone is not enough: a read-only target
    // or a directory in its place gives access denied. Copying File.txt to file.txt names the same
    // file twice, and the result is a sharing violation and not a file emptied by its own copy.
    struct { const char* from; const char* to; BOOL failIfExists; bool ok; DWORD error; } cases[] = {
        {"C:\\OPS\\FILE.TXT", "C:\\Ops\\Copy.txt", TRUE, true, 0},
        {"C:\\Ops\\File.txt", "C:\\Ops\\Full\\inner.txt", FALSE, true, 0},
        {"C:\\Ops\\File.txt", "C:\\Ops\\Full\\INNER.TXT", TRUE, false, ERROR_FILE_EXISTS},
        {"C:\\Ops\\File.txt", "C:\\Ops\\ro.txt", FALSE, false, ERROR_ACCESS_DENIED},
        {"C:\\Ops\\File.txt", "C:\\Ops\\Empty", FALSE, false, ERROR_ACCESS_DENIED},
        {"C:\\Ops\\File.txt", "C:\\Ops\\file.txt", FALSE, false, ERROR_SHARING_VIOLATION},
        {"C:\\Ops\\Empty", "C:\\Ops\\x", FALSE, false, ERROR_ACCESS_DENIED},
        {"C:\\Ops\\missing.txt", "C:\\Ops\\x.txt", FALSE, false, ERROR_FILE_NOT_FOUND},
        {"C:\\NoDir\\x.txt", "C:\\Ops\\x.txt", FALSE, false, ERROR_PATH_NOT_FOUND},
        {"C:\\Ops\\File.txt", "C:\\NoDir\\x.txt", FALSE, false, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        MakeOpsTree();
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        ArmLastError();
        EXPECT_EQ(CopyFileA(c.from, c.to, c.failIfExists) != FALSE, c.ok);
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
    MakeOpsTree();
    // The target is found as inner.txt though it is asked for as INNER.TXT.
    ASSERT_TRUE(CopyFileA("C:\\Ops\\File.txt", "C:\\Ops\\Full\\INNER.TXT", FALSE));
    EXPECT_EQ(ReadHostFile(HostC("Ops/Full/inner.txt")), "file");  // replaced under its own name
    EXPECT_FALSE(HostExists(HostC("Ops/Full/INNER.TXT")));
}

TEST(CopyFile, KeepsAttributesContentsAndTime) {
    MakeOpsTree();
    // The archive bit is left out on purpose, so the comparison below fails if the copy adds it.
    ASSERT_TRUE(SetFileAttributesA("C:\\Ops\\File.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // Taken after the attributes are set and before the copy, so that it is the source's time at
    // the moment of copying.
    timespec before = MtimeOf(HostC("Ops/File.txt"));
    ASSERT_TRUE(CopyFileA("C:\\Ops\\File.txt", "C:\\Ops\\Kopie.txt", TRUE));
    EXPECT_EQ(GetFileAttributesA("C:\\Ops\\Kopie.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(ReadHostFile(HostC("Ops/Kopie.txt")), "file");
    timespec after = MtimeOf(HostC("Ops/Kopie.txt"));
    EXPECT_EQ(after.tv_sec, before.tv_sec);
    EXPECT_EQ(after.tv_nsec, before.tv_nsec);
    // No temporary file is left beside it.
    for (auto& e : std::filesystem::directory_iterator(HostC("Ops")))
        EXPECT_EQ(e.path().filename().string().rfind(".velt", 0), std::string::npos) << e.path();
}

TEST(CopyFile, HiddenTargetNeedsAHiddenSource) {
    MakeOpsTree();
    WriteHostFile(HostC("Ops/target.txt"), "old");
    ASSERT_TRUE(SetFileAttributesA("C:\\Ops\\target.txt", FILE_ATTRIBUTE_HIDDEN));
    ArmLastError();
    EXPECT_FALSE(CopyFileA("C:\\Ops\\File.txt", "C:\\Ops\\target.txt", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Once the source is hidden too, the same call goes through and replaces the contents.
    ASSERT_TRUE(SetFileAttributesA("C:\\Ops\\File.txt", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(CopyFileA("C:\\Ops\\File.txt", "C:\\Ops\\target.txt", FALSE));
    EXPECT_EQ(ReadHostFile(HostC("Ops/target.txt")), "file");
}

TEST(CopyFile, ExclusiveOwnHandleOnTheSourceBlocks) {
    MakeOpsTree();
    // Share mode 0 refuses even other readers, so the copy cannot open its source.
    HANDLE h = CreateFileA("C:\\Ops\\File.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ArmLastError();
    EXPECT_FALSE(CopyFileA("C:\\Ops\\File.txt", "C:\\Ops\\c.txt", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(h);
}

TEST(Directories, CreateAndRemove) {
    MakeOpsTree();
    // The rows run in order on one tree. The second row fails only because the first has just made
    // NewDir, and asking for it in another case must find it. A file used as a parent directory
    // counts as a missing path.
    const NameCase creates[] = {
        {"C:\\Ops\\NewDir", true, 0},
        {"C:\\OPS\\newdir", false, ERROR_ALREADY_EXISTS},
        {"C:\\Ops\\File.txt", false, ERROR_ALREADY_EXISTS},
        {"C:\\NoDir\\Sub", false, ERROR_PATH_NOT_FOUND},
        {"C:\\Ops\\File.txt\\Sub", false, ERROR_PATH_NOT_FOUND},
        {"C:\\Ops\\Trailing\\", true, 0},
    };
    for (const auto& c : creates) {
        ArmLastError();
        EXPECT_EQ(CreateDirectoryA(c.name, nullptr) != FALSE, c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error) << c.name;
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(HostC("Ops/NewDir")));
    // These rows build on the directories made above: the first removes NewDir, so the second no
    // longer finds it. A trailing backslash is accepted, as it was when creating.
    const NameCase removes[] = {
        {"C:\\ops\\NEWDIR", true, 0},
        {"C:\\Ops\\NewDir", false, ERROR_FILE_NOT_FOUND},
        {"C:\\NoDir\\Sub", false, ERROR_PATH_NOT_FOUND},
        {"C:\\Ops\\Full", false, ERROR_DIR_NOT_EMPTY},
        {"C:\\Ops\\File.txt", false, ERROR_DIRECTORY},
        {"C:\\Ops\\Trailing\\", true, 0},
    };
    for (const auto& c : removes) {
        ArmLastError();
        EXPECT_EQ(RemoveDirectoryA(c.name) != FALSE, c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error) << c.name;
        }
    }
    // The process's own current directory cannot be removed, even when empty. Stepping up to the
    // parent frees it, and the relative name then resolves there.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Ops\\Empty"));
    ArmLastError();
    EXPECT_FALSE(RemoveDirectoryA("C:\\Ops\\Empty"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Ops"));
    EXPECT_TRUE(RemoveDirectoryA("Empty"));
}
