// Whole runs of the built utility as a child process, with its current
// directory on drive C: of a fresh root. Message boxes and help requests go
// to files instead of the screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/windows/top_windows.h"
#include "tests/app/utility_run.h"
#include "tests/support/temp_root.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using velt::test::HostC;
using velt::test::ReadHostFile;
using velt::test::RunUtility;
using velt::test::UtilityRun;
using velt::test::WriteHostFile;

// RunUtility unsets a variable whose value is empty, so these runs have no X display.
const std::map<std::string, std::string> kQuick = {{"VELTPAT_TIME_SCALE", "100"}, {"DISPLAY", ""}};

const char kNotFound[] = "AutoAktualisierung Gescheitert\tDas angegebene Produkt konnte nicht gefunden werden.";
// FindWindowA needs the exact caption: if it differs from the wizard's, the closer thread finds
// nothing and the run lasts until its timeout.
const char kWizardTitle[] = "Tolvane Software - Automatisches Produkt-Upgrade";

// The two titles differ by a blank, so a log line with "Game One" shows that Title from
// LANGUAGE.INF was used and not ShortTitle.
void WriteGameOne() {
    WriteHostFile(HostC("KESTRO/GAMEONE/KESTRO.INF"),
                  "[Ident]\r\nShortTitle=GameOne\r\nVersion=1.0.0.0\r\nPatchVersion=1.0.0.2\r\nPatchDate=03/14/98\r\n");
    WriteHostFile(HostC("KESTRO/GAMEONE/LANGUAGE.INF"), "[Ident]\r\nTitle=Game One\r\nDirName=GAMEONE\r\n");
}

std::string Log() { return ReadHostFile(HostC("VELTPatch.log")); }

// Every file below drive C: whose name is the log's, in any case.
int LogFilesUnderDriveC() {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(HostC("")))
        if (e.is_regular_file()) {
            std::string name = e.path().filename().string();
            // std::tolower is undefined for negative values, which a plain char may hold for bytes
            // above 127.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name == "veltpatch.log") ++n;
        }
    return n;
}

// The comparison covers the whole log, so it also proves that the old content is replaced and not
// appended to.
TEST(WholeRun, ProductNotFoundWithLog) {
    WriteHostFile(HostC("VELTPatch.log"), "left over from an earlier run\r\n");
    UtilityRun run = RunUtility({"/i:C:\\NOPE\\"}, HostC(""), kQuick);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(Log(), "VELT Patch log:\r\nCommand line: /i:C:\\NOPE\\\r\nInstalled Path: C:\\NOPE\\\r\n");
    EXPECT_NE(run.boxes.find(kNotFound), std::string::npos) << run.boxes;
    EXPECT_EQ(run.help, "");
}

TEST(WholeRun, WordsAfterTheDirectoryAreIgnored) {
    WriteHostFile(HostC("VELTPatch.log"), "");
    UtilityRun run = RunUtility({"/i:C:\\NOPE\\", "-q"}, HostC(""), kQuick);
    // The log keeps the full command line, joined with a blank, while the installed path ends with
    // the first argument.
    EXPECT_EQ(Log(), "VELT Patch log:\r\nCommand line: /i:C:\\NOPE\\ -q\r\nInstalled Path: C:\\NOPE\\\r\n");
    EXPECT_NE(run.boxes.find(kNotFound), std::string::npos) << run.boxes;
}

TEST(WholeRun, ProductNotFoundWithoutLog) {
    fs::create_directories(HostC("WORK"));
    UtilityRun run = RunUtility({"/i:C:\\NOPE\\"}, HostC("WORK"), kQuick);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.boxes.find(kNotFound), std::string::npos) << run.boxes;
    EXPECT_EQ(LogFilesUnderDriveC(), 0);
}

TEST(WholeRun, LogInTheRootFromASubDirectory) {
    WriteHostFile(HostC("VELTPatch.log"), "");
    fs::create_directories(HostC("WORK/DEEP"));
    UtilityRun run = RunUtility({"/i:C:\\NOPE\\"}, HostC("WORK/DEEP"), kQuick);
    EXPECT_EQ(run.exitCode, 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the log open.
    EXPECT_EQ(Log().rfind("VELT Patch log:\r\nCommand line: /i:C:\\NOPE\\\r\n", 0), 0u) << Log();
    EXPECT_EQ(LogFilesUnderDriveC(), 1);
}

TEST(WholeRun, CapitalIOpensHelp) {
    WriteHostFile(HostC("VELTPatch.log"), "");
    UtilityRun run = RunUtility({"/I:C:\\X\\"}, HostC(""), kQuick);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.help.find("VELTPat.hlp\t3\t3"), std::string::npos) << run.help;
    EXPECT_EQ(run.boxes, "");
    EXPECT_EQ(Log(),
              "VELT Patch log:\r\nCommand line: /I:C:\\X\\\r\nApplication Title: \r\nClass Name: \r\n"
              "Installed Path: \r\nRestart: I:C:\\X\\\r\n");
}

TEST(WholeRun, GameStartedFormIsLogged) {
    WriteHostFile(HostC("VELTPatch.log"), "");
    // Slashes part the four fields after the dash, so the backslashes of the paths do not disturb
    // the split.
    UtilityRun run = RunUtility({"-Title/Class/C:\\GAMES\\X\\/C:\\GAMES\\X\\GAME.EXE"}, HostC(""), kQuick);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(Log().find("Application Title: Title\r\nClass Name: Class\r\nInstalled Path: C:\\GAMES\\X\\\r\n"
                         "Restart: C:\\GAMES\\X\\GAME.EXE\r\n"),
              std::string::npos)
        << Log();
    EXPECT_EQ(run.help, "");
    // No game window and no prepared patch: nothing to warn about.
    EXPECT_EQ(run.boxes, "");
}

class WholeRunWithDisplay : public velt::test::XvfbTest {
protected:
    // Runs the utility on the test's X server and closes the wizard from
    // its title bar once its window is up, as a user would.
    UtilityRun RunClosingWizard(const std::vector<std::string>& args, const std::string& hostCwd) {
        std::atomic<bool> done{false};
        wizardSeen_ = false;
        std::thread closer([&] {
            while (!done) {
                if (HWND w = FindWindowA(nullptr, kWizardTitle)) {
                    // Read before WM_CLOSE goes out, while the process still exists, and just at
                    // the first sighting.
                    if (!wizardSeen_) coreLimit_ = UtilityCoreLimit();
                    wizardSeen_ = true;
                    SendMessageA(w, WM_CLOSE, 0, 0);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        // The platform given here replaces RunUtility's offscreen default, under which no window
        // would appear on the X server.
        UtilityRun run = RunUtility(args, hostCwd,
                                    {{"VELTPAT_TIME_SCALE", "100"}, {"DISPLAY", xvfb_.Display()}, {"QT_QPA_PLATFORM", "xcb"}});
        done = true;
        // The thread uses locals by reference and must end before they go; destroying a joinable
        // std::thread would also terminate the program.
        closer.join();
        return run;
    }
    std::atomic<bool> wizardSeen_{false};
    std::string coreLimit_;  // the running utility's line of /proc/PID/limits

private:
    // The utility is this test's child while its wizard is up.
    static std::string UtilityCoreLimit() {
        // Its "exe" link is not readable to others (it is not dumpable);
        // its name and parent in "stat" are.
        for (const auto& e : fs::directory_iterator("/proc")) {
            std::ifstream stat(e.path() / "stat");
            std::string pid, comm, state;
            long parent = 0;
            if (!(stat >> pid >> comm >> state >> parent) || comm != "(VELTPat.exe)" || parent != getpid()) continue;
            std::ifstream limits(e.path() / "limits");
            for (std::string line; std::getline(limits, line);)
                if (line.rfind("Max core file size", 0) == 0) return line;
        }
        return "";
    }
};

TEST_F(WholeRunWithDisplay, ProductFromItsFilesReachesTheWizard) {
    WriteHostFile(HostC("VELTPatch.log"), "");
    WriteGameOne();
    UtilityRun run = RunClosingWizard({"/i:C:\\KESTRO\\GAMEONE\\"}, HostC(""));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(wizardSeen_);
    EXPECT_EQ(run.boxes.find(kNotFound), std::string::npos) << run.boxes;
    EXPECT_NE(Log().find("Installed Path: C:\\KESTRO\\GAMEONE\\\r\nAdding Game One \r\n"), std::string::npos) << Log();
}

TEST_F(WholeRunWithDisplay, SwitchAloneNamesTheFilesWithoutADirectory) {
    // "/i:" alone: the files are named "KESTRO.INF" and "LANGUAGE.INF". They
    // exist in the current directory, but the profile functions look a bare
    // name up in the Windows directory, as on Windows, so the values are the
    // defaults.
    WriteHostFile(HostC("VELTPatch.log"), "");
    WriteGameOne();
    UtilityRun run = RunClosingWizard({"/i:"}, HostC("KESTRO/GAMEONE"));
    EXPECT_TRUE(wizardSeen_);
    // Reading the files in the current directory would have logged "Adding Game One" here.
    EXPECT_EQ(Log(), "VELT Patch log:\r\nCommand line: /i:\r\nInstalled Path: \r\nAdding Unknown Product \r\n");
}

TEST_F(WholeRunWithDisplay, ProductFromTheRegistryReachesTheWizard) {
    WriteHostFile(HostC("VELTPatch.log"), "");
    // No LANGUAGE.INF: the short title leads to the registry key.
    WriteHostFile(HostC("KESTRO/GAMETWO/KESTRO.INF"), "[Ident]\r\nShortTitle=GameTwo\r\nPatchVersion=1.0.0.1\r\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\Setup\\GameTwo", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char name[] = "Game Two";
    const char dir[] = "C:\\KESTRO\\GAMETWO";
    // sizeof counts the terminating null, which REG_SZ data has to include.
    RegSetValueExA(key, "Full Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name);
    RegSetValueExA(key, "Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir), sizeof dir);
    RegCloseKey(key);

    UtilityRun run = RunClosingWizard({"/i:C:\\KESTRO\\GAMETWO\\"}, HostC(""));
    EXPECT_TRUE(wizardSeen_);
    EXPECT_NE(Log().find("Adding Game Two \r\n"), std::string::npos) << Log();
}

TEST_F(WholeRunWithDisplay, EmptyCommandLineRunsTheWizard) {
    WriteHostFile(HostC("VELTPatch.log"), "");
    UtilityRun run = RunClosingWizard({}, HostC(""));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(wizardSeen_);
    // It holds the update password: no core dump may write it to disk.
    EXPECT_NE(coreLimit_.find(" 0 "), std::string::npos) << coreLimit_;
    // The line lists the soft and the hard limit, and neither may be unlimited. RunUtility raises
    // the soft one to the hard one before the start, so where the hard limit was not 0, the zero
    // comes from the utility.
    EXPECT_EQ(coreLimit_.find("unlimited"), std::string::npos) << coreLimit_;
    EXPECT_EQ(run.boxes, "");
    EXPECT_EQ(Log().rfind("VELT Patch log:\r\nCommand line: \r\n", 0), 0u) << Log();
}

TEST_F(WholeRunWithDisplay, RunningInterpreterStopsTheRun) {
    WriteHostFile(HostC("VELTPatch.log"), "");
    WriteGameOne();
    velt::test::Xterm game;
    std::string error;
    ASSERT_TRUE(game.Start("GxiWin", "Spiel Eins", &error)) << error;

    // Called directly, as no wizard is expected. The utility draws offscreen by default, but
    // DISPLAY still leads it to the server with the game's window.
    UtilityRun run = RunUtility({"/i:C:\\KESTRO\\GAMEONE\\"}, HostC(""),
                                {{"VELTPAT_TIME_SCALE", "200"}, {"DISPLAY", xvfb_.Display()}});
    EXPECT_EQ(run.exitCode, 0);
    // The search is split around the umlaut, so it does not depend on how that letter is encoded.
    EXPECT_NE(run.boxes.find("VELTPat\tSpiel Eins l"), std::string::npos) << run.boxes;
    EXPECT_NE(run.boxes.find("uft noch."), std::string::npos) << run.boxes;
    // Nothing after the check: no command line, no product, no wizard.
    EXPECT_EQ(Log(), "VELT Patch log:\r\n");
    // The utility may look at the game but must not end it.
    EXPECT_FALSE(game.Exited());
}

}  // namespace
