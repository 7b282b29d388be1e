// The game-started mode from end to end: the built utility started with a
// game's command line on a private X server, a real xterm as the game, the
// patch prepared in the temporary directory, a script as the restart
// command. Time runs 20 times faster, so the bound on the game's closing
// is 3 seconds here.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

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
using velt::test::Xterm;

const char kClass[] = "VeltGame";
const char kTitle[] = "Spiel X";
const char kWarning[] = "Bitte warten...\tBitte schließen Sie Spiel X bevor Sie fortfahren.\t48\n";
const char kRestartNotice[] = "Systemneustart\tDie Änderungen werden erst nach einem Neustart des Systems wirksam.\t0\n";

// Starts a program of the test in its own process group; it dies with the
// test.
pid_t Spawn(const std::vector<std::string>& args) {
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void End(pid_t pid) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool Ended(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

class GameStartedRun : public velt::test::XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        WriteHostFile(HostC("VELTPatch.log"), "");
        WriteHostFile(HostC("GAMES/X/KESTRO.INF"), "[Ident]\r\nShortTitle=SpielX\r\nPatchVersion=1.0.0.1\r\n");
        WriteHostFile(HostC("GAMES/X/LANGUAGE.INF"), "[Ident]\r\nTitle=Spiel X\r\nDirName=spielx\r\n");
        WriteHostFile(HostC("GAMES/X/GAME.DAT"), "old data");
        WriteHostFile(HostC("WINDOWS/TEMP/VELTPat.inf"),
                      "[Files]\r\nFile1=GAME.DAT *DESTDIR\r\n[Info]\r\nPatchVersion=1.0.0.2\r\n");
        WriteHostFile(HostC("WINDOWS/TEMP/GAME.DAT"), "new data");
        // The restart command: a script that notes its arguments. It is not
        // waited for, so its note is renamed into place once whole.
        std::string script = HostC("GAMES/X/RESTART.EXE");
        WriteHostFile(script,
                      "#!/bin/sh\nd=\"$(dirname \"$0\")\"\necho \"$@\" > \"$d/restarted.tmp\"\n"
                      "mv \"$d/restarted.tmp\" \"$d/restarted.txt\"\n");
        chmod(script.c_str(), 0755);
    }

    // The title holds a blank, so the game's line comes as three words.
    UtilityRun Run(std::vector<std::string> words = {"-Spiel", "X/VeltGame/C:\\GAMES\\X\\/C:\\GAMES\\X\\RESTART.EXE",
                                                     "/restart"}) {
        return RunUtility(words, HostC(""),
                          {{"DISPLAY", xvfb_.Display()},
                           {"QT_QPA_PLATFORM", "xcb"},
                           {"VELTPAT_TIME_SCALE", "20"},
                           {"TMP", ""},
                           {"TEMP", ""}},
                          120000);
    }

    void StartGame(Xterm& game) {
        std::string error;
        ASSERT_TRUE(game.Start(kClass, kTitle, &error)) << error;
    }

    static std::string Log() { return ReadHostFile(HostC("VELTPatch.log")); }
    static bool Restarted() { return fs::exists(HostC("GAMES/X/restarted.txt")); }
    // The utility does not wait for the restarted game.
    static bool AwaitRestart() { return velt::test::WaitUntil(Restarted, 20000); }

    void ExpectPatchedAndRestarted() {
        EXPECT_EQ(ReadHostFile(HostC("GAMES/X/GAME.DAT")), "new data");
        EXPECT_NE(ReadHostFile(HostC("GAMES/X/KESTRO.INF")).find("PatchVersion=1.0.0.2"), std::string::npos);
        EXPECT_FALSE(fs::exists(HostC("WINDOWS/TEMP/VELTPat.inf")));
        ASSERT_TRUE(AwaitRestart());
        EXPECT_EQ(ReadHostFile(HostC("GAMES/X/restarted.txt")), "/restart\n");
    }
};

class GameStartedRunManaged : public GameStartedRun {
protected:
    GameStartedRunManaged() { withWindowManager_ = true; }
};

TEST_F(GameStartedRunManaged, GameClosesIsPatchedAndRestarted) {
    Xterm game;
    StartGame(game);
    UtilityRun run = Run();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(game.Exited());
    EXPECT_EQ(run.boxes, "");
    ExpectPatchedAndRestarted();
    EXPECT_NE(Log().find("Restart: C:\\GAMES\\X\\RESTART.EXE /restart\r\nThe application terminated normally\r\n"),
              std::string::npos)
        << Log();
}

TEST_F(GameStartedRun, GameNotRunningIsPatchedAndStarted) {
    UtilityRun run = Run();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.boxes, "");
    ExpectPatchedAndRestarted();
    EXPECT_EQ(Log().find("The application terminated normally"), std::string::npos) << Log();
}

TEST_F(GameStartedRun, EmptyTitleAppliesThePreparedFilesToTheProduct) {
    // Read as an archive, the temporary directory would be run as a program
    // and the files installed relative to the current directory (C:\).
    UtilityRun run = Run({"-/VeltGame/C:\\GAMES\\X\\/C:\\GAMES\\X\\RESTART.EXE", "/restart"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.boxes, "");
    ExpectPatchedAndRestarted();
    EXPECT_FALSE(fs::exists(HostC("GAME.DAT")));
    EXPECT_FALSE(fs::exists(HostC("KESTRO.INF")));
    EXPECT_NE(Log().find("Application Title: \r\n"), std::string::npos) << Log();
    EXPECT_NE(Log().find("No application title: applying the prepared files of the temporary directory\r\n"),
              std::string::npos)
        << Log();
}

// A game that prepared nothing: nothing is applied, the level stays (so the
// patch is offered again), and the game is started anyway.
TEST_F(GameStartedRun, NothingPreparedKeepsTheLevelAndRestarts) {
    fs::remove(HostC("WINDOWS/TEMP/VELTPat.inf"));
    UtilityRun run = Run();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.boxes, "");
    EXPECT_EQ(ReadHostFile(HostC("GAMES/X/GAME.DAT")), "old data");
    EXPECT_NE(ReadHostFile(HostC("GAMES/X/KESTRO.INF")).find("PatchVersion=1.0.0.1"), std::string::npos);
    EXPECT_EQ(ReadHostFile(HostC("GAMES/X/KESTRO.INF")).find("0.0.0.0"), std::string::npos);
    ASSERT_TRUE(AwaitRestart());
    EXPECT_NE(Log().find("No VELTPat.inf in C:\\WINDOWS\\TEMP\\, nothing applied\r\n"), std::string::npos) << Log();
}

TEST_F(GameStartedRun, SecondWindowIsWarnedAboutAndClosedToo) {
    Xterm first, second;
    StartGame(first);
    StartGame(second);
    UtilityRun run = Run();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(first.Exited());
    EXPECT_TRUE(second.Exited());
    EXPECT_EQ(run.boxes, kWarning);  // once: the repeated request closed the second
    ExpectPatchedAndRestarted();
}

TEST_F(GameStartedRun, FileInUseLeavesTheGameClosedAndAsksForARestart) {
    Xterm game;
    StartGame(game);
    // Another program holds the installed file open.
    pid_t holder = Spawn({"/bin/sh", "-c", "exec 3<\"$0\"; exec sleep 600", HostC("GAMES/X/GAME.DAT")});
    ASSERT_TRUE(velt::test::WaitUntil([&] {
        return fs::exists("/proc/" + std::to_string(holder) + "/fd/3") &&
               ReadHostFile("/proc/" + std::to_string(holder) + "/comm") == "sleep\n";
    }));
    UtilityRun run = Run();
    End(holder);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(game.Exited());
    EXPECT_EQ(run.boxes, kRestartNotice);
    EXPECT_EQ(ReadHostFile(HostC("GAMES/X/GAME.DAT")), "old data");
    EXPECT_FALSE(Restarted());
    EXPECT_NE(Log().find("File replace will occur when rebooted"), std::string::npos) << Log();
}

TEST_F(GameStartedRun, GameThatRefusesToCloseHitsTheBoundAndIsAskedAgain) {
    // It ignores the first close request and goes at the second.
    std::string refuser = velt::test::BinDir() + "/../tests/bin/game_started_refuser";
    pid_t game = Spawn({refuser, kClass, kTitle, "1"});
    ASSERT_TRUE(velt::test::WaitUntil([] { return !velt::test::FindClientWindows(kClass, kTitle).empty(); }));
    UtilityRun run = Run();
    bool ended = velt::test::WaitUntil([&] { return Ended(game); }, 5000);
    if (!ended) End(game);
    EXPECT_TRUE(ended);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.boxes, kWarning);
    ExpectPatchedAndRestarted();
    EXPECT_NE(Log().find("The application did not close within 60 seconds\r\nThe application terminated normally\r\n"),
              std::string::npos)
        << Log();
}

}  // namespace
