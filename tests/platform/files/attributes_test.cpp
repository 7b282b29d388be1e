/*
 * Checks file attributes from both sides: through the Windows calls, and as the host keeps them.
 * Hidden, system and archive are stored as hex text in an extended attribute, while read-only is
 * the write permission in the file mode. Without a stored value a file counts as archived and a
 * directory as plain.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/files/files.h"
#include "tests/platform/files/files_test_util.h"
#include "tests/support/temp_root.h"

using namespace velt::test;

namespace {
constexpr DWORD RO = FILE_ATTRIBUTE_READONLY, HID = FILE_ATTRIBUTE_HIDDEN, SYS = FILE_ATTRIBUTE_SYSTEM,
                ARC = FILE_ATTRIBUTE_ARCHIVE, NRM = FILE_ATTRIBUTE_NORMAL, DIR = FILE_ATTRIBUTE_DIRECTORY;

// Gives the permission bits of the file a link points to, or 0 when stat fails.
unsigned ModeOf(const std::string& host) {
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
}  // namespace

TEST(Attributes, FreshFilesAreArchivedAsOnWindows) {
    ASSERT_TRUE(WriteWinFile("C:\\made.txt", "x"));
    EXPECT_EQ(GetFileAttributesA("C:\\made.txt"), ARC);
    // A file that another program wrote counts as archived too.
    WriteHostFile(HostC("host.txt"), "x");
    EXPECT_EQ(GetFileAttributesA("C:\\HOST.TXT"), ARC);
    EXPECT_EQ(HostXattr(HostC("made.txt")), "");  // the default state leaves no trace
}

TEST(Attributes, FileRoundTrip) {
    // Each call replaces the whole state left by the case before, so setting RO alone also clears
    // archive. NORMAL has a meaning only by itself: HID | NRM reads back as HID, and 0 reads back
    // as NRM. DIR cannot be given to a file and is dropped.
    struct { DWORD set, get; } cases[] = {
        {NRM, NRM}, {0, NRM}, {RO, RO}, {HID, HID}, {HID | SYS, HID | SYS}, {ARC, ARC},
        {RO | HID | ARC, RO | HID | ARC}, {HID | NRM, HID}, {DIR, NRM}, {SYS | RO, SYS | RO},
    };
    ASSERT_TRUE(WriteWinFile("C:\\attr.txt", "x"));
    for (const auto& c : cases) {
        ArmLastError();
        EXPECT_TRUE(SetFileAttributesA("c:\\ATTR.txt", c.set)) << std::hex << c.set;
        EXPECT_EQ(GetFileAttributesA("C:\\attr.txt"), c.get) << std::hex << c.set;
    }
}

TEST(Attributes, StoredAsWineDoesAndReadOnlyIsTheWriteBit) {
    ASSERT_TRUE(WriteWinFile("C:\\w.txt", "x"));
    ASSERT_TRUE(SetFileAttributesA("C:\\w.txt", HID | ARC));
    // Hidden is 0x2 and archive 0x20, which together give 0x22.
    EXPECT_EQ(HostXattr(HostC("w.txt")), "0x22");
    ASSERT_TRUE(SetFileAttributesA("C:\\w.txt", RO | SYS));
    // Only system, 0x4, is stored; read-only shows in the mode instead.
    EXPECT_EQ(HostXattr(HostC("w.txt")), "0x4");
    EXPECT_EQ(ModeOf(HostC("w.txt")) & 0222, 0u);
    ASSERT_TRUE(SetFileAttributesA("C:\\w.txt", NRM));
    EXPECT_NE(ModeOf(HostC("w.txt")) & 0200, 0u);
    // The zero has to be written out, because a file without a stored value would read as
    // archived.
    EXPECT_EQ(HostXattr(HostC("w.txt")), "0x0");

    // Set from outside: the text form, and a mode without the owner's write bit.
    WriteHostFile(HostC("outside.txt"), "x");
    SetHostXattr(HostC("outside.txt"), "0x2");
    SetHostMode(HostC("outside.txt"), 0444);
    EXPECT_EQ(GetFileAttributesA("C:\\outside.txt"), RO | HID);
    // A value in another form is ignored rather than misread.
    SetHostXattr(HostC("outside.txt"), std::string("\x03\x00\x04\x00", 4));
    // The unusable value counts as none, so the archive default returns, while read-only still
    // comes from mode 0444.
    EXPECT_EQ(GetFileAttributesA("C:\\outside.txt"), RO | ARC);
}

TEST(Attributes, DirectoryWithNoOtherAttributeIsExactlyDirectory) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Plain", nullptr));
    EXPECT_EQ(GetFileAttributesA("C:\\plain"), DIR);
    EXPECT_EQ(GetFileAttributesA("C:\\plain\\"), DIR);
    ASSERT_TRUE(SetFileAttributesA("C:\\Plain", HID));
    EXPECT_EQ(GetFileAttributesA("C:\\plain"), DIR | HID);
    ASSERT_TRUE(SetFileAttributesA("C:\\Plain", NRM));
    EXPECT_EQ(GetFileAttributesA("C:\\plain"), DIR);
    // For a directory having no attributes is the default, so the stored value is removed instead
    // of being set to 0x0 as for a file.
    EXPECT_EQ(HostXattr(HostC("Plain")), "");
    MakeHostDir(HostC("HostMade"));
    EXPECT_EQ(GetFileAttributesA("C:\\HOSTMADE"), DIR);
}

TEST(Attributes, WritingSetsTheArchiveBit) {
    ASSERT_TRUE(WriteWinFile("C:\\a.txt", "x"));
    ASSERT_TRUE(SetFileAttributesA("C:\\a.txt", HID));
    HANDLE h = CreateFileA("C:\\a.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileAttributesA("C:\\a.txt"), HID);  // opening alone changes nothing
    DWORD n;
    ASSERT_TRUE(WriteFile(h, "y", 1, &n, nullptr));
    CloseHandle(h);
    // The write adds archive to the hidden attribute and does not replace it.
    EXPECT_EQ(GetFileAttributesA("C:\\a.txt"), HID | ARC);
}

TEST(Attributes, CreateAlwaysReplacesAttributes) {
    ASSERT_TRUE(WriteWinFile("C:\\c.txt", "x"));
    ASSERT_TRUE(SetFileAttributesA("C:\\c.txt", SYS));
    // The existing file is a system file, and as on Windows CREATE_ALWAYS must name that attribute
    // again or be refused.
    HANDLE h = CreateFileA("C:\\c.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, SYS | HID, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // Archive was not asked for; creating the file adds it.
    EXPECT_EQ(GetFileAttributesA("C:\\c.txt"), SYS | HID | ARC);
}

TEST(Attributes, Errors) {
    // A missing last part gives FILE_NOT_FOUND, a missing directory before it PATH_NOT_FOUND. An
    // unknown drive also counts as a missing path here, although WinToHost itself reports
    // ERROR_INVALID_DRIVE.
    struct { const char* name; DWORD error; } cases[] = {
        {"C:\\missing.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\missing\\x.txt", ERROR_PATH_NOT_FOUND},
        {"Q:\\x", ERROR_PATH_NOT_FOUND},
        {"C:\\a?.txt", ERROR_INVALID_NAME},
        {"", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        ArmLastError();
        EXPECT_EQ(GetFileAttributesA(c.name), INVALID_FILE_ATTRIBUTES) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        ArmLastError();
        EXPECT_FALSE(SetFileAttributesA(c.name, NRM)) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}
