// The module search for names without a directory, and the utility's own
// block that it finds as "VELTPat.exe".
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/version/version.h"
#include "tests/platform/version/fixtures.h"
#include "tests/support/temp_root.h"

using namespace velt::test;

namespace {

std::string FileVersionOf(const char* name) {
    auto info = LoadVersionInfo(name);
    LPVOID value = nullptr;
    UINT len = 0;
    if (info.empty() || !VerQueryValueA(info.data(), "\\", &value, &len)) return "<none>";
    auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    return VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
}

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    // A variable that was not set before is removed again, not left behind as an empty one.
    ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

private:
    // Only the pointer is kept, so the name has to outlive the object; a string literal does.
    const char* name_;
    std::string old_;
    // Tells a variable that was unset from one that was set to an empty text, since old_ is empty
    // in both cases.
    bool had_ = false;
};

}  // namespace

TEST(VersionSearch, OwnBlockFoundAsVeltPatExe) {
    // The utility's executable is no PE file here: any such file counts.
    WriteHostFile(HostC("GAME/VELTPat.exe"), "\x7f" "ELF and more");
    velt::SetCurrentWinDirectory("C:\\GAME");
    // The second spelling shows that the name is matched without regard to case.
    for (const char* name : {"VELTPat.exe", "veltpat.EXE"}) {
        SCOPED_TRACE(name);
        auto info = LoadVersionInfo(name);
        ASSERT_FALSE(info.empty());
        struct { const char* key; const char* value; } strings[] = {
            {"ProductVersion", "4, 0, 0, 0"},
            {"FileVersion", "4, 0, 0, 0"},
            {"Author", "KestroWorks Patch Team"},
            {"LegalCopyright", "Copyright © 1998 KestroWorks"},
            {"ProductName", "VELTPat"},
            {"FileDescription", "AutoAktualisierung"},
        };
        for (auto& s : strings)
            EXPECT_EQ(QueryString(info, std::string("\\StringFileInfo\\040904B0\\") + s.key), s.value) << s.key;
        EXPECT_EQ(QueryString(info, "\\StringFileInfo\\040904b0\\author"), "KestroWorks Patch Team");
        LPVOID value = nullptr;
        UINT len = 0;
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\", &value, &len));
        auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        EXPECT_EQ(VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS), "4.0.0.0");
        EXPECT_EQ(VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS), "4.0.0.0");
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &value, &len));
        // One translation only: two 16-bit words, language 0x0409 and code page 0x04B0, stored low
        // byte first.
        ASSERT_EQ(len, 4u);
        auto* t = static_cast<const std::uint8_t*>(value);
        EXPECT_EQ(t[0] | (t[1] << 8), 0x0409);
        EXPECT_EQ(t[2] | (t[3] << 8), 0x04B0);
    }
}

TEST(VersionSearch, OwnBlockOnlyThroughTheSearch) {
    // With a full path the file itself is read, so its content counts and the utility's own block
    // does not step in.
    WriteHostFile(HostC("GAME/VELTPat.exe"), "not a PE file");
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(GetFileVersionInfoSizeA("C:\\GAME\\VELTPat.exe", nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
    // Nowhere on the search path: nothing.
    velt::SetCurrentWinDirectory("C:\\");
    // The file still lies in GAME, but the search no longer passes there, so even the utility's
    // own name is not found.
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(GetFileVersionInfoSizeA("VELTPat.exe", nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(VersionSearch, RealPeNamedVeltPatExeGivesItsOwnResource) {
    // A new version of the utility fetched as a Windows program keeps its version.
    InstallFixture("newer32.dll", "GAME/VELTPat.exe");
    velt::SetCurrentWinDirectory("C:\\GAME");
    EXPECT_EQ(FileVersionOf("VELTPat.exe"), "2.10.65535.0");
}

TEST(VersionSearch, CurrentThenSystemThenWindowsThenPath) {
    InstallFixture("full64.dll", "GAME/probe.dll");
    InstallFixture("newer32.dll", "WINDOWS/SYSTEM32/PROBE.DLL");
    InstallFixture("full32.dll", "WINDOWS/Probe.dll");
    InstallFixture("newer32.dll", "TOOLS/probe.dll");
    velt::SetCurrentWinDirectory("C:\\GAME");
    // The first entry does not exist and must be passed over, not end the search.
    ScopedEnv path("PATH", "/nonexistent:" + HostC("TOOLS") + ":/usr/bin:/bin");

    EXPECT_EQ(FileVersionOf("probe.dll"), "1.2.3.4");  // current directory
    std::filesystem::remove(HostC("GAME/probe.dll"));
    EXPECT_EQ(FileVersionOf("probe.dll"), "2.10.65535.0");  // system directory
    std::filesystem::remove(HostC("WINDOWS/SYSTEM32/PROBE.DLL"));
    EXPECT_EQ(FileVersionOf("PROBE.dll"), "1.2.3.4");  // Windows directory
    std::filesystem::remove(HostC("WINDOWS/Probe.dll"));
    EXPECT_EQ(FileVersionOf("probe.dll"), "2.10.65535.0");  // PATH
    std::filesystem::remove(HostC("TOOLS/probe.dll"));
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(GetFileVersionInfoSizeA("probe.dll", nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(VersionSearch, PathInWindowsForm) {
    InstallFixture("full32.dll", "TOOLS/probe.dll");
    // Entries here are split at semicolons, and the colon after a drive letter must not count as a
    // separator. The fixture lies in the second entry.
    ScopedEnv path("PATH", "C:\\NOWHERE;C:\\TOOLS");
    EXPECT_EQ(FileVersionOf("probe.dll"), "1.2.3.4");
}

TEST(VersionSearch, ExecutableDirectoryComesFirst) {
    // The running test program answers to its name with ".exe"; it is no PE
    // file, and finding it at all shows the search looked there first.
    const std::string exe = velt::OwnExecutableHostPath();
    const std::string name = std::filesystem::path(exe).filename().string() + ".exe";
    // A valid PE file of the same name waits in the current directory. If the search got that far,
    // the call below would return a size and not fail.
    InstallFixture("full64.dll", "GAME/" + name);
    velt::SetCurrentWinDirectory("C:\\GAME");
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(GetFileVersionInfoSizeA(name.c_str(), nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
}

// A program called like the utility finds its own block beside itself, from
// any current directory.
TEST(VersionSearch, UtilityFindsItsBlockBesideItself) {
    const std::string probe = VELT_VERSION_PROBE;
    // The shell starts the probe from the root of the C: directory, so the current directory is
    // not the one that holds the probe. The quotes keep a path with spaces in one piece.
    const std::string command = "cd '" + HostC("") + "' && '" + probe + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[256] = {};
    const std::size_t n = fread(buf, 1, sizeof buf - 1, pipe);
    // The probe returns 1 when it finds no version, so a status of 0 already means that the lookup
    // worked.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(std::string(buf, n), "4, 0, 0, 0\n");
}
