// The explosion of real self-extracting archives through the personality's
// command interpreter, and the runs of a patch's program.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "patch/program_runner.h"
#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "platform/system/system.h"
#include "tests/patch/patch_test_support.h"
#include "tests/support/temp_root.h"
#include "tests/support/wine_prefix.h"

using namespace velt::test;
namespace fs = std::filesystem;

namespace {

// The same file twice: as the personality names it, and relative to drive C: for HostC. Change
// both together.
constexpr char kArchive[] = "C:\\KESTRO\\GAME\\~VELTPat\\UPDATE.EXE";
const std::string kArchiveHost = "KESTRO/GAME/~VELTPat/UPDATE.EXE";

int Mkpatch(const std::string& sourceDir, const std::string& archive) {
    std::string command = "'" + BinDir() + "/mkpatch' '" + sourceDir + "' '" + archive + "'";
    return std::system(command.c_str());
}

std::string SystemText(DWORD error) {
    LPSTR text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer, so it is given the
    // address of text, cast to the type of a buffer. That buffer must go back through LocalFree;
    // if the call fails, text stays null and the result is empty.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, 0x400,
                   reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string s = text ? text : "";
    LocalFree(text);
    return s;
}

// Runs programs at a hundredfold clock: a wait of 12000 ms takes 120 ms of real time. Each program
// leaves its pid in mark_, and repaints_ counts the calls of the repaint hook, which tell how many
// waits ran out.
class ProgramRuns : public testing::Test {
protected:
    void SetUp() override {
        // Set before ResetPersonality, so that the reset personality starts with this scale.
        setenv("VELTPAT_TIME_SCALE", "100", 1);
        velt::ResetPersonality();
        mark_ = HostC("mark.txt");
        SetEnvironmentVariableA("VELT_PROGRAM_MARK", mark_.c_str());
        // The hook points into the fixture, so TearDown clears it before the fixture is destroyed.
        SetRepaintHook([this] { ++repaints_; });
    }
    void TearDown() override {
        SetRepaintHook({});
        // Also what never wrote its mark: a child left running would hold
        // the test runner's output pipe open.
        KillProgramsInRoot();
    }
    // Call it before RunProgram: the sleep time reaches the program through the environment it
    // inherits at its start.
    static void Program(const std::string& relative, const char* sleep) {
        PlaceProgram(HostC(relative));
        SetEnvironmentVariableA("VELT_PROGRAM_SLEEP", sleep);
    }

    std::string mark_;
    int repaints_ = 0;
};

}  // namespace

TEST(Explosion, MkpatchArchiveUnpacksBesideItselfAndIsDeleted) {
    WriteHostFile(HostC("build/VELTPat.inf"), "[Info]\r\nPatchVersion=1.0.0.3\r\n");
    WriteHostFile(HostC("build/GAME.EXE"), "game");
    WriteHostFile(HostC("build/DATA/LEVEL1.DAT"), "level");
    ASSERT_EQ(Mkpatch(HostC("build"), HostC(kArchiveHost)), 0);
    // Files already there are overwritten without a question.
    WriteHostFile(HostC("KESTRO/GAME/~VELTPat/GAME.EXE"), "older game");
    LogCapture log;
    EXPECT_TRUE(ExplodeArchive(kArchive));
    // The target directory in the command is the archive's own, without a final backslash.
    EXPECT_EQ(log.Text(),
              "Explode command: C:\\WINDOWS\\COMMAND.COM /C C:\\KESTRO\\GAME\\~VELTPat\\UPDATE.EXE -o -d "
              "C:\\KESTRO\\GAME\\~VELTPat\n"
              "Explosion Worked\n");
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/~VELTPat/VELTPat.inf")), "[Info]\r\nPatchVersion=1.0.0.3\r\n");
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/~VELTPat/GAME.EXE")), "game");
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/~VELTPat/DATA/LEVEL1.DAT")), "level");
    EXPECT_FALSE(fs::exists(HostC(kArchiveHost)));
}

// GAME.EXE alone is not enough: without VELTPat.inf, mkpatch must fail and must leave no output
// behind.
TEST(Explosion, MkpatchRefusesADirectoryWithoutInstructions) {
    WriteHostFile(HostC("build/GAME.EXE"), "game");
    EXPECT_NE(Mkpatch(HostC("build"), HostC("out.exe")), 0);
    EXPECT_FALSE(fs::exists(HostC("out.exe")));
}

TEST(Explosion, ArchiveThatOutlastsTheTimeOutIsEndedWithItsChildrenAndStays) {
    // 30 s become five: time enough on a loaded machine for the archive to
    // start its own program before the time-out ends both.
    setenv("VELTPAT_TIME_SCALE", "6", 1);
    velt::ResetPersonality();
    // A slow archive that has started a program of its own.
    WriteHostFile(HostC(kArchiveHost), "#!/bin/sh\nsleep 60 &\necho $! > \"$(dirname \"$0\")/child.pid\"\nwait\n");
    // The inner sleep counts 60 real seconds. The time-out after about five and the 20 s limit of
    // ProcessEnded add up to 25, so the child cannot pass the test by ending on its own. The wait
    // keeps the script itself running until it is ended.
    LogCapture log;
    EXPECT_FALSE(ExplodeArchive(kArchive));
    EXPECT_EQ(log.Text(),
              "Explode command: C:\\WINDOWS\\COMMAND.COM /C C:\\KESTRO\\GAME\\~VELTPat\\UPDATE.EXE -o -d "
              "C:\\KESTRO\\GAME\\~VELTPat\n"
              "Time out occurred on explosion of C:\\KESTRO\\GAME\\~VELTPat\\UPDATE.EXE\n");
    EXPECT_TRUE(fs::exists(HostC(kArchiveHost)));
    ASSERT_TRUE(WaitForFile(HostC("KESTRO/GAME/~VELTPat/child.pid")));
    pid_t child = static_cast<pid_t>(std::atol(ReadHostFile(HostC("KESTRO/GAME/~VELTPat/child.pid")).c_str()));
    // A pid of 0 would make the next check pass for nothing, since /proc/0/stat does not exist and
    // counts as ended.
    ASSERT_GT(child, 0);
    EXPECT_TRUE(ProcessEnded(child));
}

TEST(Explosion, MissingCommandInterpreterVariable) {
    // A null value removes the variable, while "" leaves it set but empty. Both must lead to the
    // same message.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        SetEnvironmentVariableA("COMSPEC", value);
        WriteHostFile(HostC(kArchiveHost), "archive");
        MessageBoxRecorder boxes;
        LogCapture log;
        EXPECT_FALSE(ExplodeArchive(kArchive));
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text,
                  "Der Befehlsinterpreter wurde nicht gefunden.\nBitte überprüfen Sie Ihre Windows-Installation.");
        EXPECT_EQ(boxes.Calls()[0].caption, "Befehl gescheitert");
        EXPECT_EQ(boxes.Calls()[0].type, MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        // The failure comes before the command is logged, unlike that of an interpreter that is
        // named but cannot start.
        EXPECT_EQ(log.Text(), "");
        EXPECT_TRUE(fs::exists(HostC(kArchiveHost)));
    }
}

TEST(Explosion, InterpreterThatCannotStartShowsTheSystemText) {
    SetEnvironmentVariableA("COMSPEC", "C:\\WINDOWS\\NOPE.COM");
    WriteHostFile(HostC(kArchiveHost), "archive");
    MessageBoxRecorder boxes;
    LogCapture log;
    EXPECT_FALSE(ExplodeArchive(kArchive));
    // Here the interpreter is named, so the command is logged first and the box carries the
    // system's error text instead of the program's own.
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].caption, "GetLastError");
    EXPECT_EQ(boxes.Calls()[0].text, SystemText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(boxes.Calls()[0].type, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(log.Text(),
              "Explode command: C:\\WINDOWS\\NOPE.COM /C C:\\KESTRO\\GAME\\~VELTPat\\UPDATE.EXE -o -d "
              "C:\\KESTRO\\GAME\\~VELTPat\n"
              "Failed to explode C:\\KESTRO\\GAME\\~VELTPat\\UPDATE.EXE\n");
    EXPECT_TRUE(fs::exists(HostC(kArchiveHost)));
}

TEST_F(ProgramRuns, ProgramThatCannotStartShowsTheSystemText) {
    fs::create_directories(HostC("KESTRO"));
    MessageBoxRecorder boxes;
    LogCapture log;
    EXPECT_FALSE(RunProgram("C:\\KESTRO\\NOPE.EXE", "C:\\KESTRO\\", 1, 12000));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].caption, "GetLastError");
    EXPECT_EQ(boxes.Calls()[0].text, SystemText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(boxes.Calls()[0].text, "Das System kann die angegebene Datei nicht finden.\r\n");
    EXPECT_EQ(log.Text(), "Failed to RunEXE C:\\KESTRO\\NOPE.EXE\n");
}

TEST_F(ProgramRuns, WaitedForAndDeletedAfterwards) {
    Program("G/FIX.EXE", "0");
    LogCapture log;
    EXPECT_TRUE(RunProgram("C:\\G\\FIX.EXE", "C:\\G\\", 1, 12000));
    EXPECT_EQ(log.Text(), "RunEXE Worked\n");
    EXPECT_FALSE(fs::exists(HostC("G/FIX.EXE")));
    EXPECT_EQ(MarkedPids(mark_).size(), 1u);
    // A step is 10 ms here: a loaded machine may take one or two to end even
    // this program, but never all 82.
    EXPECT_LT(repaints_, 82);
}

TEST_F(ProgramRuns, CommandLineWithArgumentsKeepsTheProgram) {
    Program("G/FIX.EXE", "0");
    fs::create_directories(HostC("KESTRO/GAME"));
    EXPECT_TRUE(RunProgram("C:\\G\\FIX.EXE C:\\KESTRO\\GAME\\", "C:\\G\\", 1, 12000));
    EXPECT_TRUE(fs::exists(HostC("G/FIX.EXE")));
    // The argument names a directory on drive C:, so the program sees its host path.
    EXPECT_EQ(MarkedArguments(mark_), HostC("KESTRO/GAME"));
}

TEST_F(ProgramRuns, NotWaitedForWhenWaitIsNotOne) {
    for (int wait : {0, 2}) {
        SCOPED_TRACE(wait);
        fs::remove(mark_);
        std::string name = "LONG" + std::to_string(wait) + ".EXE";
        Program("G/" + name, "forever");
        LogCapture log;
        EXPECT_TRUE(RunProgram("C:\\G\\" + name, "C:\\G\\", wait, 12000));
        EXPECT_EQ(log.Text(), "");
        // It is running, so its file could not be deleted.
        EXPECT_TRUE(fs::exists(HostC("G/" + name)));
        ASSERT_TRUE(WaitForFile(mark_));
        ASSERT_EQ(MarkedPids(mark_).size(), 1u);
        KillProgramsInRoot();
        EXPECT_TRUE(ProcessEnded(MarkedPids(mark_)[0]));
        EXPECT_EQ(repaints_, 0);
    }
}

TEST_F(ProgramRuns, WaitedForInStepsWithARepaintAfterEach) {
    Program("G/SLOW.EXE", "30000");  // 30 one-second steps of 82
    LogCapture log;
    EXPECT_TRUE(RunProgram("C:\\G\\SLOW.EXE", "C:\\G\\", 1, 1000));
    EXPECT_EQ(log.Text(), "RunEXE Worked\n");
    EXPECT_GE(repaints_, 1);
    EXPECT_LT(repaints_, 82);
    EXPECT_FALSE(fs::exists(HostC("G/SLOW.EXE")));
}

TEST_F(ProgramRuns, ProgramThatNeverEndsIsEndedAfter82Waits) {
    Program("G/HANG.EXE", "forever");
    // The waits are short: a loaded machine may not have started the
    // program when the first runs out, so that one waits for its mark.
    bool started = false;
    SetRepaintHook([&] {
        if (repaints_++ == 0) started = WaitForFile(mark_);
    });
    LogCapture log;
    EXPECT_FALSE(RunProgram("C:\\G\\HANG.EXE", "C:\\G\\", 1, 1000));
    EXPECT_EQ(log.Text(), "Time out occurred on RunEXE of C:\\G\\HANG.EXE\n");
    EXPECT_TRUE(started);
    EXPECT_EQ(repaints_, 82);
    EXPECT_TRUE(fs::exists(HostC("G/HANG.EXE")));
    auto pids = MarkedPids(mark_);
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_TRUE(ProcessEnded(pids[0]));
}

TEST_F(ProgramRuns, WithoutAMainWindowTheWaitsRepaintNothing) {
    SetRepaintHook({});
    Program("G/SLOW.EXE", "5000");
    EXPECT_TRUE(RunProgram("C:\\G\\SLOW.EXE", "C:\\G\\", 1, 1000));
    EXPECT_EQ(repaints_, 0);
}

// On a Wine prefix the interpreter is ours, named through Z: where it is
// installed (the prefix gets no COMMAND.COM), and a Windows archive runs
// through wine in the prefix with the Windows paths it was given.
TEST(Explosion, WindowsArchiveInAWinePrefix) {
    if (std::string why = WineTestsUnavailable(); !why.empty()) GTEST_SKIP() << why;
    WinePrefix prefix;
    std::string error;
    ASSERT_TRUE(prefix.Make(&error)) << error;
    const std::string c = prefix.Dir() + "/drive_c/";
    fs::create_directories(c + "KESTRO/GAME/~VELTPat");
    fs::copy_file(WindowsTestProgram("probe.exe"), c + kArchiveHost);
    const auto windowsDir = fs::directory_iterator(c + "windows");
    const std::size_t entries = std::distance(windowsDir, fs::directory_iterator());
    unsetenv("VELTPAT_ROOT");
    setenv("WINEPREFIX", prefix.Dir().c_str(), 1);
    velt::ResetPersonality();
    char comspec[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableA("COMSPEC", comspec, sizeof comspec), 0u);
    std::string veltcmd;
    ASSERT_TRUE(velt::WinToHost(comspec, veltcmd)) << comspec;
    EXPECT_EQ(fs::path(veltcmd).filename(), "veltcmd");
    EXPECT_EQ(comspec[0], 'Z') << comspec;

    LogCapture log;
    EXPECT_TRUE(ExplodeArchive(kArchive));
    EXPECT_EQ(log.Text(), std::string("Explode command: ") + comspec +
                              " /C C:\\KESTRO\\GAME\\~VELTPat\\UPDATE.EXE -o -d C:\\KESTRO\\GAME\\~VELTPat\n"
                              "Explosion Worked\n");
    const std::string seen = ReadHostFile(c + "KESTRO/GAME/~VELTPat/probe.txt");
    EXPECT_NE(seen.find("\n-o\n-d\nC:\\KESTRO\\GAME\\~VELTPat\n"), std::string::npos) << seen;
    EXPECT_FALSE(fs::exists(c + kArchiveHost));
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(c + "windows"), fs::directory_iterator())),
              entries);
    unsetenv("WINEPREFIX");
}
