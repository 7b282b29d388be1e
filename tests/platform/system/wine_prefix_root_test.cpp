// The personality on a real Wine prefix as the root.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/process/threads.h"
#include "platform/system/personality.h"
#include "platform/system/system.h"
#include "tests/support/temp_root.h"
#include "tests/support/wine_prefix.h"

namespace {

namespace fs = std::filesystem;

// Every file and link below dir with its size, for "nothing was added".
// The registry files may change: the utility's settings go into them.
std::set<std::string> Listing(const std::string& dir) {
    std::set<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        std::string line = e.path().lexically_relative(dir).string();
        if (e.is_regular_file() && !e.is_symlink() && e.path().extension() != ".reg")
            line += " " + std::to_string(e.file_size());
        out.insert(line);
    }
    return out;
}

void UsePrefix(const std::string& dir) {
    unsetenv("VELTPAT_ROOT");
    setenv("WINEPREFIX", dir.c_str(), 1);
    velt::ResetPersonality();
}

}  // namespace

// A prefix made by wineboot: its drives, its Windows directory as it spells
// it, and the personality's own files kept outside it.
TEST(WinePrefixRoot, DrivesFoldersAndNothingOfOurs) {
    velt::test::WinePrefix prefix;
    std::string error;
    ASSERT_TRUE(prefix.Make(&error)) << error;
    const std::string dir = prefix.Dir();
    const std::string games = velt::RootDir() + "/games";
    fs::create_directories(games + "/Spiel");
    fs::create_directory_symlink(games, dir + "/dosdevices/d:");
    const auto before = Listing(dir);

    const std::string ownRoot = velt::RootDir();
    UsePrefix(dir);
    velt::InitPersonality();
    EXPECT_EQ(velt::WinePrefixDir(), dir);
    EXPECT_EQ(velt::WindowsDirWin(), "C:\\windows");
    EXPECT_EQ(velt::SystemDirWin(), "C:\\windows\\system32");
    EXPECT_EQ(velt::TempDirWin(), "C:\\windows\\temp\\");
    char windows[MAX_PATH] = {};
    EXPECT_EQ(GetWindowsDirectoryA(windows, sizeof windows), 10u);
    EXPECT_STREQ(windows, "C:\\windows");

    struct Mapping {
        const char* win;
        std::string host;
    } mappings[] = {
        {"C:\\WINDOWS\\WIN.INI", dir + "/drive_c/windows/win.ini"},
        {"c:\\Program Files", dir + "/drive_c/Program Files"},
        {"D:\\SPIEL", games + "/Spiel"},
        {"Z:\\etc", "/etc"},
    };
    for (const auto& m : mappings) {
        std::string host;
        EXPECT_TRUE(velt::WinToHost(m.win, host)) << m.win;
        EXPECT_EQ(host, m.host) << m.win;
    }
    EXPECT_EQ(velt::HostToWin(dir + "/drive_c/windows"), "C:\\windows");
    EXPECT_EQ(velt::HostToWin(games + "/Spiel"), "D:\\Spiel");

    // A named mutex and a file in the temporary folder: only the latter is
    // the prefix's business.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "VELTPatRootTest");
    ASSERT_NE(mutex, nullptr);
    CloseHandle(mutex);
    EXPECT_EQ(Listing(dir), before);
    unsetenv("WINEPREFIX");
    setenv("VELTPAT_ROOT", ownRoot.c_str(), 1);
    velt::ResetPersonality();
}
