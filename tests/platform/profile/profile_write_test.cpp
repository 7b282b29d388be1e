/*
 * Checks the profile write calls by comparing the whole host file, byte for byte, with the text
 * expected after each write. The tests cover creating, changing and deleting entries, the
 * directory a bare name leads to, and the errors of refused writes. Others look at the file
 * itself: its permissions, a link to it, and leftovers beside it. Several tests write to one file
 * again and again, so each expected text builds on the writes before it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/platform/profile/profile_test_util.h"

using namespace velt::test;

namespace {

// The default "<missing>" tells an absent key from one that is present with an empty value, which
// comes back as "".
std::string ReadBack(const char* section, const char* key, const char* file) {
    char buf[260];
    GetPrivateProfileStringA(section, key, "<missing>", buf, sizeof buf, file);
    return buf;
}

TEST(ProfileWrite, CreatesFileSectionAndKey) {
    // The same call is made again once the directory exists, so the missing directory is what
    // makes this one fail.
    ASSERT_TRUE(WritePrivateProfileStringA("Ident", "PatchDate", "03/14/98", "C:\\GAME\\KESTRO.INF") == FALSE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);  // the directory is not made
    std::filesystem::create_directories(HostC("GAME"));

    ASSERT_TRUE(WritePrivateProfileStringA("Ident", "PatchDate", "03/14/98", "C:\\GAME\\KESTRO.INF"));
    EXPECT_EQ(ReadHostFile(HostC("GAME/KESTRO.INF")), "[Ident]\r\nPatchDate=03/14/98\r\n");
    EXPECT_EQ(ReadBack("ident", "patchdate", "C:\\game\\kestro.inf"), "03/14/98");

    // The file's name is found without regard to case and not made twice.
    ASSERT_TRUE(WritePrivateProfileStringA("Ident", "PatchVersion", "1.0.0.5", "C:\\Game\\Kestro.inf"));
    EXPECT_EQ(ReadHostFile(HostC("GAME/KESTRO.INF")), "[Ident]\r\nPatchDate=03/14/98\r\nPatchVersion=1.0.0.5\r\n");
    // The write above spelled the name in another case; on a host that minds case, a second file
    // would show under that spelling.
    EXPECT_FALSE(std::filesystem::exists(HostC("GAME/Kestro.inf")));
}

TEST(ProfileWrite, BareNameAndWinIniLandInTheWindowsDirectory) {
    ASSERT_TRUE(WritePrivateProfileStringA("rename", "NUL", "C:\\OLD.DLL", "Wininit.ini"));
    EXPECT_EQ(ReadHostFile(HostC("WINDOWS/Wininit.ini")), "[rename]\r\nNUL=C:\\OLD.DLL\r\n");
    ASSERT_TRUE(WriteProfileStringA("Desktop", "Wallpaper", "kestro.bmp"));
    EXPECT_EQ(ReadHostFile(HostC("WINDOWS/WIN.INI")), "[Desktop]\r\nWallpaper=kestro.bmp\r\n");
}

// Each step's file is what Windows leaves.
TEST(ProfileWrite, StepsTable) {
    // The rows run in order on one file that the first row creates, so moving or dropping a row
    // changes what the later ones must find. A new key goes to the end of its section, and a
    // changed key keeps the spelling it has in the file. A null value deletes the key and a null
    // key the whole section; deleting what is not there succeeds and changes nothing. A section
    // that loses its last key keeps its header.
    const char* file = "C:\\steps.ini";
    struct {
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } steps[] = {
        {"App1", "key1", "string1", "[App1]\r\nkey1=string1\r\n"},
        {"App1", "key2", "string2", "[App1]\r\nkey1=string1\r\nkey2=string2\r\n"},
        {"App2", "key4", "string4", "[App1]\r\nkey1=string1\r\nkey2=string2\r\n[App2]\r\nkey4=string4\r\n"},
        {"app1", "KEY3", "string3", "[App1]\r\nkey1=string1\r\nkey2=string2\r\nKEY3=string3\r\n[App2]\r\nkey4=string4\r\n"},
        {"App1", "Key1", "changed", "[App1]\r\nkey1=changed\r\nkey2=string2\r\nKEY3=string3\r\n[App2]\r\nkey4=string4\r\n"},
        {"App1", "key2", nullptr, "[App1]\r\nkey1=changed\r\nKEY3=string3\r\n[App2]\r\nkey4=string4\r\n"},
        {"App1", "key2", nullptr, "[App1]\r\nkey1=changed\r\nKEY3=string3\r\n[App2]\r\nkey4=string4\r\n"},
        {"App3", "key5", "", "[App1]\r\nkey1=changed\r\nKEY3=string3\r\n[App2]\r\nkey4=string4\r\n[App3]\r\nkey5=\r\n"},
        {"APP1", nullptr, "ignored", "[App2]\r\nkey4=string4\r\n[App3]\r\nkey5=\r\n"},
        {"App2", nullptr, nullptr, "[App3]\r\nkey5=\r\n"},
        {"App3", "key5", nullptr, "[App3]\r\n"},
        {"App3", "key6", " spaced ", "[App3]\r\nkey6= spaced \r\n"},
        {"Missing", nullptr, nullptr, "[App3]\r\nkey6= spaced \r\n"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.section) + "/" + (s.key ? s.key : "(null)") + "=" + (s.value ? s.value : "(null)"));
        SetLastError(kSentinel);
        EXPECT_TRUE(WritePrivateProfileStringA(s.section, s.key, s.value, file));
        EXPECT_EQ(ReadHostFile(HostC("steps.ini")), s.after);
    }
    // The file keeps the blanks around the value, and the read drops them.
    EXPECT_EQ(ReadBack("App3", "key6", file), "spaced");
}

TEST(ProfileWrite, KeepsTheRestOfTheFileByteForByte) {
    // Line ends are mixed on purpose and the last line has none, so any tidying of untouched lines
    // would show.
    const std::string before =
        "; written by hand\n"
        "[KestroDirs]\n"
        "  Dir1 = C:\\KESTRO\\ONE   ; first\n"
        "Dir2=C:\\KESTRO\\TWO\n"
        "\n"
        "; the next section\n"
        "[Other]\r\n"
        "x=1";
    WriteHostFile(HostC("WINDOWS/KESTRO.INI"), before);
    ASSERT_TRUE(WritePrivateProfileStringA("KestroDirs", "Dir3", "C:\\KESTRO\\THREE", "KESTRO.INI"));
    // The new key goes right after Dir2, ahead of the blank line and the comment that lead to the
    // next section. Its line ends in CR LF although its neighbours end in LF.
    EXPECT_EQ(ReadHostFile(HostC("WINDOWS/KESTRO.INI")),
              "; written by hand\n[KestroDirs]\n  Dir1 = C:\\KESTRO\\ONE   ; first\nDir2=C:\\KESTRO\\TWO\n"
              "Dir3=C:\\KESTRO\\THREE\r\n\n; the next section\n[Other]\r\nx=1");

    ASSERT_TRUE(WritePrivateProfileStringA("kestrodirs", "DIR1", "D:\\NEW", "KESTRO.INI"));
    // The indent and the name as first written stay, while everything after the name is replaced:
    // the blanks around the equals sign, the old value with its "; first", and the line end.
    EXPECT_EQ(ReadHostFile(HostC("WINDOWS/KESTRO.INI")),
              "; written by hand\n[KestroDirs]\n  Dir1=D:\\NEW\r\nDir2=C:\\KESTRO\\TWO\n"
              "Dir3=C:\\KESTRO\\THREE\r\n\n; the next section\n[Other]\r\nx=1");

    // A last line without its line end gets one before anything follows it.
    ASSERT_TRUE(WritePrivateProfileStringA("Other", "y", "2", "KESTRO.INI"));
    ASSERT_TRUE(WritePrivateProfileStringA("New", "z", "3", "KESTRO.INI"));
    EXPECT_EQ(ReadHostFile(HostC("WINDOWS/KESTRO.INI")),
              "; written by hand\n[KestroDirs]\n  Dir1=D:\\NEW\r\nDir2=C:\\KESTRO\\TWO\n"
              "Dir3=C:\\KESTRO\\THREE\r\n\n; the next section\n[Other]\r\nx=1\r\ny=2\r\n[New]\r\nz=3\r\n");
}

TEST(ProfileWrite, RefusedWritesLeaveTheFileAlone) {
    const std::string before = "[s]\r\nk=v\r\n";
    WriteHostFile(HostC("refuse.ini"), before);
    // A null section and an empty one give different errors. The key " " counts as empty. Line
    // breaks are refused because they would add lines of their own: the value "two\r\n[lines]"
    // would open a new section. The trace below needs a key that is not null.
    struct {
        const char* section;
        const char* key;
        const char* value;
        const char* file;
        DWORD error;
    } cases[] = {
        {nullptr, "k", "v", "C:\\refuse.ini", ERROR_FILE_NOT_FOUND},
        {"", "k", "v", "C:\\refuse.ini", ERROR_INVALID_PARAMETER},
        {"s", " ", "v", "C:\\refuse.ini", ERROR_INVALID_PARAMETER},
        {"s", "k", "two\r\n[lines]", "C:\\refuse.ini", ERROR_INVALID_PARAMETER},
        {"s", "k\nx", "v", "C:\\refuse.ini", ERROR_INVALID_PARAMETER},
        {"s", "k", "v", "", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + "/" + c.key + " in " + c.file);
        SetLastError(kSentinel);
        EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, c.file));
        EXPECT_EQ(GetLastError(), c.error);
        // Compared after each row, since all rows share the file and a later one could hide the
        // damage.
        EXPECT_EQ(ReadHostFile(HostC("refuse.ini")), before);
    }
}

TEST(ProfileWrite, ReadOnlyFileIsNotReplaced) {
    WriteHostFile(HostC("ro.ini"), "[s]\r\nk=v\r\n");
    ASSERT_EQ(chmod(HostC("ro.ini").c_str(), 0444), 0);
    SetLastError(kSentinel);
    // Renaming a new file over this one would need write access to the directory alone, so the
    // refusal must come from the mode of the file itself.
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "new", "C:\\ro.ini"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadHostFile(HostC("ro.ini")), "[s]\r\nk=v\r\n");
}

TEST(ProfileWrite, KeepsPermissionsAndLeavesNoTemporaryFiles) {
    WriteHostFile(HostC("perm.ini"), "[s]\r\n");
    ASSERT_EQ(chmod(HostC("perm.ini").c_str(), 0640), 0);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(WritePrivateProfileStringA("s", "k", std::to_string(i).c_str(), "C:\\perm.ini"));
    struct stat st;
    ASSERT_EQ(stat(HostC("perm.ini").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the mode; a replacement file made with another
    // mode would show here.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    int files = 0;
    // The iterator does not descend, so only files directly in the root of C: count, and perm.ini
    // must be the single one.
    for (const auto& e : std::filesystem::directory_iterator(HostC("")))
        if (e.is_regular_file()) ++files;
    EXPECT_EQ(files, 1);
}

TEST(ProfileWrite, WritesThroughALinkToItsTarget) {
    WriteHostFile(HostC("real/target.ini"), "[s]\r\n");
    std::filesystem::create_symlink(HostC("real/target.ini"), HostC("link.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", "C:\\link.ini"));
    // Renaming a new file onto the link's own path would turn it into a regular file and leave the
    // target with its old content.
    EXPECT_TRUE(std::filesystem::is_symlink(HostC("link.ini")));
    EXPECT_EQ(ReadHostFile(HostC("real/target.ini")), "[s]\r\nk=v\r\n");
}

TEST(ProfileWrite, ALineWithoutEqualsTakesTheValue) {
    WriteHostFile(HostC("noeq.ini"), "[s]\r\nname3\r\nname4=a\r\n");
    EXPECT_EQ(ReadBack("s", "name3", "C:\\noeq.ini"), "<missing>");
    // The read above skips this line, but the write has to find it, in spite of the other case,
    // and complete it in place instead of adding a second name3 at the end.
    ASSERT_TRUE(WritePrivateProfileStringA("s", "NAME3", "x", "C:\\noeq.ini"));
    EXPECT_EQ(ReadHostFile(HostC("noeq.ini")), "[s]\r\nname3=x\r\nname4=a\r\n");
}

}  // namespace
