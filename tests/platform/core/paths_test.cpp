/*
 * Checks how Windows paths are turned into host paths and back, using real files, directories and
 * links under the root. A test changes the disk directly through std::filesystem or WriteHostFile,
 * then asks WinToHost, LookupWinPath or HostToWin and compares the answer with the spelling on
 * disk. Two pieces of state outlive a call: the current Windows directory, which relative inputs
 * are resolved against, and the links in dosdevices, which say where a drive leads. Tests that
 * rely on either set it up before their first lookup.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "tests/support/temp_root.h"

using namespace velt;
using velt::test::HostC;

TEST(Paths, FreshRootHasWindowsLayout) {
    EXPECT_TRUE(std::filesystem::is_directory(HostC("WINDOWS/TEMP")));
    EXPECT_TRUE(std::filesystem::is_directory(HostC("WINDOWS/SYSTEM32")));
    // is_symlink looks at the entry itself and does not follow it, so a real directory named c:
    // would fail here.
    EXPECT_TRUE(std::filesystem::is_symlink(RootDir() + "/dosdevices/c:"));
}

TEST(Paths, FullPathFoldsDotsAndSeparators) {
    // Two inputs depend on this: sub\f.txt and the drive-relative C:f.txt both land in C:\GAMES\X.
    // \ROOT.TXT starts at the root of the drive and ignores the directory part.
    SetCurrentWinDirectory("C:\\GAMES\\X");
    struct { const char* in; const char* out; } cases[] = {
        {"C:\\A\\.\\B\\..\\C", "C:\\A\\C"},
        {"c:/a/b/", "C:\\a\\b"},
        {"\\ROOT.TXT", "C:\\ROOT.TXT"},
        {"sub\\f.txt", "C:\\GAMES\\X\\sub\\f.txt"},
        {"C:f.txt", "C:\\GAMES\\X\\f.txt"},
        {"C:\\..\\..", "C:\\"},
    };
    for (auto& c : cases) EXPECT_EQ(FullWinPath(c.in), c.out) << c.in;
}

TEST(Paths, LookupIgnoresCaseAndCreatesAsWritten) {
    velt::test::WriteHostFile(HostC("Games/One/KESTRO.INF"), "x");
    std::string host;
    ASSERT_TRUE(WinToHost("c:\\GAMES\\one\\kestro.inf", host));
    EXPECT_EQ(host, HostC("Games/One/KESTRO.INF"));
    // Only Games exists, so it takes the spelling on disk, while NewDir and Datei.TXT keep the
    // caller's. A path with missing parts still succeeds, which callers about to create the file
    // need.
    ASSERT_TRUE(WinToHost("C:\\games\\NewDir\\Datei.TXT", host));
    EXPECT_EQ(host, HostC("Games/NewDir/Datei.TXT"));
}

TEST(Paths, NonAsciiNamesBecomeUtf8OnTheHost) {
    std::string host;
    ASSERT_TRUE(WinToHost("C:\\Prüfung", host));
    // The literal is split because a hex escape takes as many hex digits as follow it: without the
    // break, the f of "fung" would become part of \xBC.
    EXPECT_EQ(host, HostC("Pr\xC3\xBC" "fung"));
    velt::test::WriteHostFile(host, "");
    // The file now exists in lower case, so this passes only if the case folding covers Ü and ü as
    // well as the ASCII letters.
    ASSERT_TRUE(WinToHost("C:\\PRÜFUNG", host));
    EXPECT_EQ(host, HostC("Pr\xC3\xBC" "fung"));
}

TEST(Paths, BadPathsFail) {
    std::string host;
    DWORD err = 0;
    EXPECT_FALSE(WinToHost("Q:\\x", host, &err));
    EXPECT_EQ(err, ERROR_INVALID_DRIVE);
    EXPECT_FALSE(WinToHost("C:\\a*b", host, &err));
    EXPECT_EQ(err, ERROR_INVALID_NAME);
    // For a network path only the failure is required; the error code is left unchecked.
    EXPECT_FALSE(WinToHost("\\\\server\\share", host, &err));
}

TEST(Paths, HostToWinPrefersTheLongestDrive) {
    // This directory also lies below /, which is drive Z:, so two drives could name it. The one
    // whose host directory is the longer match has to win, or the answer would start with Z:\.
    EXPECT_EQ(HostToWin(HostC("WINDOWS")), "C:\\WINDOWS");
    EXPECT_EQ(HostToWin("/usr/bin"), "Z:\\usr\\bin");
    EXPECT_EQ(HostToWin("/"), "Z:\\");
}

TEST(Paths, LookupTellsWhatExists) {
    velt::test::WriteHostFile(HostC("Games/One/KESTRO.INF"), "x");
    // The link target is relative and so resolves inside Games/One. A lookup must report the link
    // under its own name with isLink set, not the file it leads to.
    std::filesystem::create_symlink("KESTRO.INF", HostC("Games/One/Link.inf"));
    struct {
        const char* win;
        // parentExists asks for a directory: for kestro.inf\x the parent is there but is a file,
        // so it is false.
        bool exists, parentExists;
        const char* host;           // relative to drive C:
        // Differs from host only in the last component, which keeps the caller's spelling even
        // when the entry exists. The parents take the disk's spelling in both.
        const char* hostAsWritten;
        bool isLink = false;
    } cases[] = {
        {"C:\\games\\ONE\\kestro.inf", true, true, "Games/One/KESTRO.INF", "Games/One/kestro.inf"},
        {"C:\\Games\\One\\Link.inf", true, true, "Games/One/Link.inf", "Games/One/Link.inf", true},
        {"C:\\games\\one\\LINK.INF", true, true, "Games/One/Link.inf", "Games/One/LINK.INF", true},
        {"C:\\games\\one\\NEW.TXT", false, true, "Games/One/NEW.TXT", "Games/One/NEW.TXT"},
        {"C:\\games\\two\\new.txt", false, false, "Games/two/new.txt", "Games/two/new.txt"},
        {"C:\\games\\one\\kestro.inf\\x", false, false, "Games/One/KESTRO.INF/x", "Games/One/KESTRO.INF/x"},
        {"C:\\GAMES\\One.", true, true, "Games/One", "Games/One"},  // trailing dots are dropped
        {"c:", true, true, "", ""},
    };
    // The bare "c:" row means the current directory of that drive, so it gives the drive's root
    // only after this call.
    SetCurrentWinDirectory("C:\\");
    for (auto& c : cases) {
        WinPathLookup found;
        ASSERT_TRUE(LookupWinPath(c.win, found)) << c.win;
        EXPECT_EQ(found.exists, c.exists) << c.win;
        EXPECT_EQ(found.parentExists, c.parentExists) << c.win;
        EXPECT_EQ(found.isLink, c.isLink) << c.win;
        std::string base = RootDir() + "/drive_c";
        // An empty expectation stands for the drive directory itself, which is returned without a
        // trailing slash.
        EXPECT_EQ(found.host, *c.host ? base + "/" + c.host : base) << c.win;
        EXPECT_EQ(found.hostAsWritten, *c.hostAsWritten ? base + "/" + c.hostAsWritten : base) << c.win;
    }
}

TEST(Paths, DrivesFollowDosDevices) {
    std::string other = RootDir() + "/elsewhere";
    velt::test::WriteHostFile(other + "/Data.bin", "x");
    std::string host;
    DWORD err = 0;
    EXPECT_FALSE(WinToHost("D:\\data.bin", host, &err));
    EXPECT_EQ(err, ERROR_INVALID_DRIVE);
    std::filesystem::create_directory_symlink(other, RootDir() + "/dosdevices/d:");
    ASSERT_TRUE(WinToHost("d:\\DATA.BIN", host));
    EXPECT_EQ(host, other + "/Data.bin");
    EXPECT_EQ(HostToWin(other + "/Data.bin"), "D:\\Data.bin");
    // A drive pointed elsewhere is noticed.
    std::string third = RootDir() + "/third";
    std::filesystem::create_directories(third);
    // This removes only the link; the directory it leads to and its Data.bin stay for the later
    // steps.
    std::filesystem::remove(RootDir() + "/dosdevices/d:");
    std::filesystem::create_directory_symlink(third, RootDir() + "/dosdevices/d:");
    ASSERT_TRUE(WinToHost("D:\\data.bin", host));
    // The new target is empty, so the name comes back as written. The small d shows that the
    // answer was not taken from the old target, which holds Data.bin.
    EXPECT_EQ(host, third + "/data.bin");
    {
        // Within a batch the link as first seen; the change shows after it.
        velt::DriveLinkBatch batch;
        // This lookup makes the batch see the link; it has to come before the link is replaced.
        ASSERT_TRUE(WinToHost("D:\\data.bin", host));
        std::filesystem::remove(RootDir() + "/dosdevices/d:");
        std::filesystem::create_directory_symlink(other, RootDir() + "/dosdevices/d:");
        ASSERT_TRUE(WinToHost("D:\\data.bin", host));
        EXPECT_EQ(host, third + "/data.bin");
    }
    ASSERT_TRUE(WinToHost("D:\\data.bin", host));
    EXPECT_EQ(host, other + "/Data.bin");
    ASSERT_TRUE(WinToHost("Z:\\usr\\BIN", host));
    EXPECT_EQ(host, "/usr/bin");
}

// Names created, renamed or removed behind the lookup's back, at once and
// without going through the personality, are seen at once.
TEST(Paths, LookupSeesChangesMadeRightAway) {
    std::string dir = HostC("Changing");
    std::filesystem::create_directories(dir);
    std::string host;
    // The rounds run without a pause, so several changes can fall into one tick of the directory's
    // modification time. A lookup relying on that time alone could then miss one.
    for (int round = 0; round < 50; ++round) {
        std::string name = "File" + std::to_string(round) + ".Txt";
        std::string win = "C:\\CHANGING\\FILE" + std::to_string(round) + ".TXT";
        WinPathLookup found;
        ASSERT_TRUE(LookupWinPath(win, found));
        EXPECT_FALSE(found.exists) << round;
        velt::test::WriteHostFile(dir + "/" + name, "x");
        ASSERT_TRUE(LookupWinPath(win, found));
        EXPECT_TRUE(found.exists) << round;
        EXPECT_EQ(found.host, dir + "/" + name);
        // A rename must show on both sides: the new name appears and the old one is gone.
        std::filesystem::rename(dir + "/" + name, dir + "/renamed.txt");
        ASSERT_TRUE(LookupWinPath("C:\\changing\\RENAMED.TXT", found));
        EXPECT_TRUE(found.exists) << round;
        ASSERT_TRUE(LookupWinPath(win, found));
        EXPECT_FALSE(found.exists) << round;
        // The fixed name has to go again, because the next round renames its own file to it.
        std::filesystem::remove(dir + "/renamed.txt");
        ASSERT_TRUE(LookupWinPath("C:\\changing\\RENAMED.TXT", found));
        EXPECT_FALSE(found.exists) << round;
    }
}

// A directory that has not changed for a while has its listing remembered;
// a change to it afterwards must still be seen at once.
TEST(Paths, RememberedListingIsDroppedWhenTheDirectoryChanges) {
    std::string dir = HostC("Settled");
    velt::test::WriteHostFile(dir + "/Old.txt", "x");
    // The directory must have been left alone long enough for its listing to be remembered;
    // without the wait the lookups below would not exercise that case.
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));  // file system time, not scaled
    WinPathLookup found;
    ASSERT_TRUE(LookupWinPath("C:\\SETTLED\\old.TXT", found));
    EXPECT_TRUE(found.exists);
    // A miss can be answered from the remembered listing too, so creating the file afterwards must
    // turn this answer round.
    ASSERT_TRUE(LookupWinPath("C:\\SETTLED\\new.TXT", found));
    EXPECT_FALSE(found.exists);
    velt::test::WriteHostFile(dir + "/New.txt", "x");
    ASSERT_TRUE(LookupWinPath("C:\\SETTLED\\new.TXT", found));
    EXPECT_TRUE(found.exists);
    EXPECT_EQ(found.host, dir + "/New.txt");
    std::filesystem::remove(dir + "/Old.txt");
    ASSERT_TRUE(LookupWinPath("C:\\SETTLED\\old.TXT", found));
    EXPECT_FALSE(found.exists);
}

TEST(Paths, ExactNameWinsAmongNamesDifferingInCase) {
    velt::test::WriteHostFile(HostC("Twin/readme.txt"), "lower");
    // This needs a host file system that tells case apart; otherwise the second write would
    // overwrite the first file.
    velt::test::WriteHostFile(HostC("Twin/README.TXT"), "upper");
    std::string host;
    ASSERT_TRUE(WinToHost("C:\\Twin\\README.TXT", host));
    EXPECT_EQ(host, HostC("Twin/README.TXT"));
    ASSERT_TRUE(WinToHost("C:\\Twin\\readme.txt", host));
    EXPECT_EQ(host, HostC("Twin/readme.txt"));
    ASSERT_TRUE(WinToHost("C:\\Twin\\ReadMe.txt", host));
    // Neither name matches exactly and directory order is unspecified, so either file is accepted.
    EXPECT_TRUE(host == HostC("Twin/readme.txt") || host == HostC("Twin/README.TXT"));
}
