#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "tests/support/temp_root.h"

using namespace velt;
using velt::test::HostC;

TEST(Paths, FreshRootHasWindowsLayout) {
    EXPECT_TRUE(std::filesystem::is_directory(HostC("WINDOWS/TEMP")));
    EXPECT_TRUE(std::filesystem::is_directory(HostC("WINDOWS/SYSTEM32")));
    EXPECT_TRUE(std::filesystem::is_symlink(RootDir() + "/dosdevices/c:"));
}

TEST(Paths, FullPathFoldsDotsAndSeparators) {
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
    ASSERT_TRUE(WinToHost("C:\\games\\NewDir\\Datei.TXT", host));
    EXPECT_EQ(host, HostC("Games/NewDir/Datei.TXT"));
}

TEST(Paths, NonAsciiNamesBecomeUtf8OnTheHost) {
    std::string host;
    ASSERT_TRUE(WinToHost("C:\\Prüfung", host));
    EXPECT_EQ(host, HostC("Pr\xC3\xBC" "fung"));
    velt::test::WriteHostFile(host, "");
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
    EXPECT_FALSE(WinToHost("\\\\server\\share", host, &err));
}

TEST(Paths, HostToWinPrefersTheLongestDrive) {
    EXPECT_EQ(HostToWin(HostC("WINDOWS")), "C:\\WINDOWS");
    EXPECT_EQ(HostToWin("/usr/bin"), "Z:\\usr\\bin");
    EXPECT_EQ(HostToWin("/"), "Z:\\");
}
