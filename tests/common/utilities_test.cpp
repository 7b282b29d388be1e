// The small utilities against the personality's real file system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/utilities.h"
#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/files/files.h"
#include "platform/user/application.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_template.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using velt::test::HostC;

// Runs each utility and checks its visible effect: directories made, text changed in place, the
// reported platform, the version text found and the messages handled. The directory tests pass
// Windows paths but look at the result through HostC, on the host side of drive C. Some tests also
// change process-wide state, the environment or the current directory, which the utilities'
// answers depend on.
bool IsHostDir(const std::string& relative) { return fs::is_directory(HostC(relative)); }

TEST(CreateDirectoryPath, TableOfPaths) {
    struct Case {
        const char* path;
        std::vector<const char*> made;     // host directories under drive C: afterwards
        std::vector<const char*> notMade;  // and ones that must not exist
    };
    // Only what stands before the last backslash is made, so a last part without one counts as a
    // file name: "C:\H\I" gives H but not H/I. The rows share one tree and run in order: the A\B\C
    // row finds the A/B made by the first.
    const Case cases[] = {
        {"C:\\A\\B\\", {"A", "A/B"}, {}},
        {"C:\\F\\G\\file.exe", {"F", "F/G"}, {"F/G/file.exe"}},
        {"C:\\H\\I", {"H"}, {"H/I"}},
        {"C:\\J\\K\\L\\M\\", {"J", "J/K", "J/K/L", "J/K/L/M"}, {}},
        // Existing directories in between do not stop the rest.
        {"C:\\A\\B\\C\\", {"A/B/C"}, {}},
        {"C:\\Spiele\\Ärger\\", {"Spiele", "Spiele/\xC3\x84rger"}, {}},
        {"C:\\", {}, {}},
        {"", {}, {}},
        {"nobackslash", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // True is expected for every row, also where there is nothing to make, as for the empty
        // text.
        EXPECT_TRUE(CreateDirectoryPath(c.path));
        for (const char* d : c.made) EXPECT_TRUE(IsHostDir(d)) << d;
        for (const char* d : c.notMade) EXPECT_FALSE(fs::exists(HostC(d))) << d;
    }
    EXPECT_FALSE(fs::exists(HostC("nobackslash")));
}

TEST(CreateDirectoryPath, ExistingDirectoriesKeepTheirFiles) {
    velt::test::WriteHostFile(HostC("KEEP/SUB/file.txt"), "data");
    // The lower-case path must resolve to the existing KEEP/SUB. A second tree in lower case would
    // leave NEW missing below it.
    EXPECT_TRUE(CreateDirectoryPath("C:\\keep\\sub\\NEW\\"));
    EXPECT_EQ(velt::test::ReadHostFile(HostC("KEEP/SUB/file.txt")), "data");
    EXPECT_TRUE(IsHostDir("KEEP/SUB/NEW"));
}

TEST(CreateDirectoryPath, AFileInTheWayIsIgnored) {
    velt::test::WriteHostFile(HostC("X"), "a file, not a directory");
    // The result is true although no directory could be made, so true does not prove that the path
    // exists.
    EXPECT_TRUE(CreateDirectoryPath("C:\\X\\Y\\"));
    EXPECT_FALSE(fs::is_directory(HostC("X")));
}

TEST(ReplaceChar, TableOfTexts) {
    struct Case {
        const char* text;
        char find;
        char replacement;
        const char* result;
    };
    // A '\0' as replacement removes the character instead of storing a NUL: "4, 0, 0, 0" loses its
    // commas, then "4 0 0 0" its blanks, which leaves "4000". The "Pr\xFC" literal is split
    // because the f of "fung" is a hex digit and would join the escape.
    const Case cases[] = {
        {"4, 0, 0, 0", ',', '\0', "4 0 0 0"},
        {"4 0 0 0", ' ', '\0', "4000"},
        {"1.0.0.5", '.', '\0', "1005"},
        {"1.0.0.5", ',', '\0', "1.0.0.5"},
        {"", '.', '\0', ""},
        {"...", '.', '\0', ""},
        {"a/b/c", '/', '\\', "a\\b\\c"},
        {"abc", 'x', 'y', "abc"},
        {"Pr\xFC" "fung", '\xFC', 'u', "Prufung"},  // ü in Windows-1252
        // A replacement equal to the character would never end: nothing happens.
        {"a.b", '.', '.', "a.b"},
        {"a.b", '\0', 'x', "a.b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string s = c.text;
        ReplaceChar(s, c.find, c.replacement);
        EXPECT_EQ(s, c.result);
    }
}

TEST(IsWindowsNT, FollowsTheIdentity) {
    EXPECT_TRUE(IsWindowsNT());
    setenv("VELTPAT_WINVER", "95", 1);
    // The reset makes the changed variable count. The second one, after unsetenv, keeps later
    // tests from running under the "95" identity.
    velt::ResetPersonality();
    EXPECT_FALSE(IsWindowsNT());
    unsetenv("VELTPAT_WINVER");
    velt::ResetPersonality();
    EXPECT_TRUE(IsWindowsNT());
}

TEST(GetOwnProductVersion, FoundBesideTheProgram) {
    // The module search looks in the current directory too, where the built
    // utility lies.
    std::string bin = velt::HostToWin(fs::absolute(velt::test::BinDir()).string());
    ASSERT_FALSE(bin.empty());
    ASSERT_TRUE(fs::exists(velt::test::BinDir() + "/VELTPat.exe"));
    ASSERT_TRUE(SetCurrentDirectoryA(bin.c_str()));
    // A start value that no version has, so an output left alone cannot pass.
    std::string version = "unchanged";
    GetOwnProductVersion(version);
    EXPECT_EQ(version, "4, 0, 0, 0");
}

TEST(GetOwnProductVersion, NotFoundLeavesTheOutput) {
    // Leaves the directory of the built program, since the search looks in the current one too.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    // Copied into a string, because setenv may invalidate the pointer that getenv returned.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    std::string version = "unchanged";
    GetOwnProductVersion(version);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(version, "unchanged");
}

// A window that counts the messages posted to it.
class PingedWindow : public CDialog {
public:
    // WM_USER and WM_USER + 1 are taken by the dialog messages DM_GETDEFID and DM_SETDEFID, so a
    // dialog's own message must stay clear of them.
    static constexpr UINT kPing = WM_USER + 7;
    int pings = 0;
    LRESULT OnPing(WPARAM, LPARAM) {
        ++pings;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PingedWindow, CDialog)
    ON_MESSAGE(kPing, &PingedWindow::OnPing)
END_MESSAGE_MAP()

TEST(PumpMessages, HandlesWhatWaitsAndReturnsWhenNothingDoes) {
    ASSERT_NE(velt::ui::EnsureApplication(), nullptr);
    PingedWindow window;
    ASSERT_TRUE(window.CreateIndirect(
        velt::ui::DialogTemplate{990, "Pings", 0, 0, 50, 20, WS_POPUP, "MS Sans Serif", 8, {}}));
    // Posting only queues the message, so the count stays 0 until the pump runs. Two are posted so
    // that a pump stopping after the first would fail.
    ASSERT_TRUE(window.PostMessage(PingedWindow::kPing, 0, 0));
    ASSERT_TRUE(window.PostMessage(PingedWindow::kPing, 0, 0));
    PumpMessages(window.GetSafeHwnd());
    EXPECT_EQ(window.pings, 2);
    PumpMessages(window.GetSafeHwnd());  // nothing waits: it returns without a wait
    EXPECT_EQ(window.pings, 2);
    window.DestroyWindow();
}

}  // namespace
