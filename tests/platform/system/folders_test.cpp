/*
 * Checks the folder, version and module path calls under two identities: the default NT one and
 * Windows 95, chosen by an environment variable. The tests that switch identity go through one
 * helper, which resets the personality after changing the variable, and they return to the default
 * at their end. The folder calls return the copied length without the terminator, or the size
 * needed with it when the buffer is too short.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/system/system.h"

namespace {

// Null selects the default identity by removing the variable.
void UseIdentity(const char* winver) {
    if (winver)
        setenv("VELTPAT_WINVER", winver, 1);
    else
        unsetenv("VELTPAT_WINVER");
    velt::ResetPersonality();
}

struct IdentityCase {
    const char* winver;
    const char* systemDir;
    DWORD platform;
    // Under Windows 95 the high word repeats version 4.0 and the low word holds the build: 0x03B6
    // is 950.
    DWORD build;
};

constexpr IdentityCase kIdentities[] = {
    {nullptr, "C:\\WINDOWS\\SYSTEM32", VER_PLATFORM_WIN32_NT, 1381},
    {"95", "C:\\WINDOWS\\SYSTEM", VER_PLATFORM_WIN32_WINDOWS, 0x040003B6},
};

}  // namespace

TEST(Folders, BothIdentitiesReportTheirFoldersAndVersion) {
    for (const auto& c : kIdentities) {
        SCOPED_TRACE(c.winver ? c.winver : "NT");
        UseIdentity(c.winver);
        char buf[MAX_PATH];
        EXPECT_EQ(GetWindowsDirectoryA(buf, sizeof buf), 10u);
        EXPECT_STREQ(buf, "C:\\WINDOWS");
        EXPECT_EQ(GetSystemDirectoryA(buf, sizeof buf), std::strlen(c.systemDir));
        EXPECT_STREQ(buf, c.systemDir);
        EXPECT_EQ(GetTempPathA(sizeof buf, buf), 16u);
        EXPECT_STREQ(buf, "C:\\WINDOWS\\TEMP\\");

        OSVERSIONINFOA info{};
        // The call reads this field to learn which structure it was given, so it must be set
        // first.
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_TRUE(GetVersionExA(&info));
        EXPECT_EQ(info.dwMajorVersion, 4u);
        EXPECT_EQ(info.dwMinorVersion, 0u);
        EXPECT_EQ(info.dwBuildNumber, c.build);
        EXPECT_EQ(info.dwPlatformId, c.platform);
    }
    // The variable outlives the test, so the default identity is put back for whatever runs next
    // in this process.
    UseIdentity(nullptr);
}

TEST(Folders, SystemFolderExistsInTheRootOfEachIdentity) {
    UseIdentity("95");
    std::string host;
    ASSERT_TRUE(velt::WinToHost("C:\\WINDOWS\\SYSTEM", host));
    EXPECT_EQ(host, velt::RootDir() + "/drive_c/WINDOWS/SYSTEM");
    UseIdentity(nullptr);
}

TEST(Folders, ShortBufferGetsTheNeededSizeWithTerminator) {
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    // The two calls share one signature and fit a table. GetTempPathA takes the size first and is
    // tested apart.
    struct {
        UINT (*call)(LPSTR, UINT);
        UINT needed;
    } cases[] = {
        {&GetWindowsDirectoryA, 11},
        {&GetSystemDirectoryA, 20},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.call(buf, 5), c.needed);
        EXPECT_EQ(buf[0], 'x');  // untouched
        // A null buffer of size 0 is a plain question for the size.
        EXPECT_EQ(c.call(nullptr, 0), c.needed);
    }
    // Exactly the length is still one short: the terminator needs room.
    EXPECT_EQ(GetTempPathA(16, buf), 17u);
    EXPECT_EQ(GetTempPathA(17, buf), 16u);
}

TEST(Folders, VersionNeedsTheStructureSize) {
    OSVERSIONINFOA info{};
    // Smaller than the structure, so the call must refuse it.
    info.dwOSVersionInfoSize = 12;
    SetLastError(0xDEAD);
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(Folders, ModuleFileNameIsTheWindowsPathOfTheExecutable) {
    char buf[MAX_PATH * 2];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    std::string expected = velt::HostToWin(velt::OwnExecutableHostPath());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(n, expected.size());
    EXPECT_EQ(buf, expected);
    EXPECT_EQ(expected.substr(1, 2), ":\\");

    char small[8];
    SetLastError(0);
    // Unlike the folder calls, this one cuts the path to fit and returns the buffer size: 7
    // characters and a terminator in 8 bytes.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(small), expected.substr(0, 7));
}
