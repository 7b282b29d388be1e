// The game-started mode with a Windows game under Wine: the built utility on
// a real prefix and a private X server closes the MinGW-built game's
// window, patches the game and starts it again through wine.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/utility_run.h"
#include "tests/support/temp_root.h"
#include "tests/support/wine_prefix.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using velt::test::ReadHostFile;
using velt::test::WriteHostFile;

// What Wine puts on the X window: the program's file name as its class.
const char kXClass[] = "game.exe";
const char kTitle[] = "Testspiel";

int CountLines(const std::string& text) {
    int n = 0;
    for (char ch : text) n += ch == '\n';
    return n;
}

// Under a window manager and without one. Without one Wine at times takes
// the first close request only seconds late (it waits for a manager that
// is not there), so time runs four times faster there (the bound on the
// closing is 15 s) and ten times faster under one (6 s); and there the
// utility may have to warn and ask a second time, as with a slow game.
class GameUnderWine : public velt::test::XvfbTest {
protected:
    void CloseRestart(const char* timeScale);
};

const char kWarning[] = "Bitte warten...\tBitte schlie\xDF" "en Sie Testspiel bevor Sie fortfahren.\t48\n";

class GameUnderWineManaged : public GameUnderWine {
protected:
    GameUnderWineManaged() { withWindowManager_ = true; }
};

TEST_F(GameUnderWineManaged, ClosedPatchedAndRestartedThroughWine) { CloseRestart("10"); }
TEST_F(GameUnderWine, ClosedPatchedAndRestartedThroughWine) { CloseRestart("4"); }

void GameUnderWine::CloseRestart(const char* timeScale) {
    if (std::string why = velt::test::WineTestsUnavailable(); !why.empty()) GTEST_SKIP() << why;
    velt::test::WinePrefix prefix;
    std::string error;
    ASSERT_TRUE(prefix.Make(&error)) << error;
    const std::string c = prefix.Dir() + "/drive_c/";
    fs::create_directories(c + "GAMES/X");
    fs::copy_file(velt::test::WindowsTestProgram("game.exe"), c + "GAMES/X/GAME.EXE");
    WriteHostFile(c + "VELTPatch.log", "");
    WriteHostFile(c + "GAMES/X/KESTRO.INF", "[Ident]\r\nShortTitle=SpielX\r\nPatchVersion=1.0.0.1\r\n");
    WriteHostFile(c + "GAMES/X/LANGUAGE.INF", "[Ident]\r\nTitle=Testspiel\r\nDirName=spielx\r\n");
    WriteHostFile(c + "GAMES/X/GAME.DAT", "old data");
    WriteHostFile(c + "windows/temp/VELTPat.inf",
                  "[Files]\r\nFile1=GAME.DAT *DESTDIR\r\n[Info]\r\nPatchVersion=1.0.0.2\r\n");
    WriteHostFile(c + "windows/temp/GAME.DAT", "new data");
    const std::string starts = c + "GAMES/X/starts.txt";

    // The player's game, started by wine as a launcher would.
    const std::string wine = velt::test::WineProgram();
    const std::string winePrefix = "WINEPREFIX=" + prefix.Dir();
    pid_t game = fork();
    if (game == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpgid(0, 0);
        putenv(const_cast<char*>(winePrefix.c_str()));
        execl(wine.c_str(), wine.c_str(), "C:\\GAMES\\X\\GAME.EXE", "C:\\GAMES\\X\\starts.txt", nullptr);
        _exit(127);
    }
    ASSERT_GT(game, 0);
    ASSERT_TRUE(velt::test::WaitUntil([] { return !velt::test::FindClientWindows(kXClass, kTitle).empty(); }, 60000));

    velt::test::UtilityRun run = velt::test::RunUtility(
        {"-Testspiel/VeltTestGame/C:\\GAMES\\X\\/C:\\GAMES\\X\\GAME.EXE", "C:\\GAMES\\X\\starts.txt"}, c,
        {{"VELTPAT_ROOT", prefix.Dir()},
         {"QT_QPA_PLATFORM", "xcb"},
         {"VELTPAT_TIME_SCALE", timeScale},
         {"TMP", ""},
         {"TEMP", ""}},
        120000);
    EXPECT_EQ(run.exitCode, 0);
    if (withWindowManager_ || run.boxes != kWarning) {
        EXPECT_EQ(run.boxes, "") << ReadHostFile(c + "VELTPatch.log");
    }
    // Asked to close, the game ended by itself, with its own exit code.
    int status = -1;
    bool ended = velt::test::WaitUntil([&] { return waitpid(game, &status, WNOHANG) == game; }, 20000);
    if (!ended) {
        kill(-game, SIGKILL);
        waitpid(game, &status, 0);
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(ReadHostFile(c + "GAMES/X/GAME.DAT"), "new data");
    EXPECT_NE(ReadHostFile(c + "GAMES/X/KESTRO.INF").find("PatchVersion=1.0.0.2"), std::string::npos);
    const std::string log = ReadHostFile(c + "VELTPatch.log");
    EXPECT_NE(log.find("The application terminated normally\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Restart: C:\\GAMES\\X\\GAME.EXE C:\\GAMES\\X\\starts.txt\r\n"), std::string::npos) << log;
    // Started again through wine: a second start noted, its window back.
    EXPECT_TRUE(velt::test::WaitUntil([&] { return CountLines(ReadHostFile(starts)) == 2; }, 60000))
        << ReadHostFile(starts);
    EXPECT_TRUE(velt::test::WaitUntil([] { return !velt::test::FindClientWindows(kXClass, kTitle).empty(); }, 60000));
}

}  // namespace
