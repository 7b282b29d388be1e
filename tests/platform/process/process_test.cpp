/*
 * Runs real child processes, mostly shell commands and scripts, through CreateProcessA and WinExec
 * and checks waiting, exit codes, termination, failed starts and what the child receives. The
 * usual path is to start the child, wait on its process handle, read the exit code and close both
 * handles. Where the child's view matters, it writes that to a file named by an argument or a
 * variable. Such a file is read after the wait, because only then is it known to be complete.
 */
#include <signal.h>

#include <cerrno>
#include <filesystem>

#include "platform/core/root.h"
#include "platform/system/system.h"
#include "process_fixture.h"

using velt::test::HostC;
using velt::test::ProcessTest;
using velt::test::ReadHostFile;
using velt::test::WriteHostFile;
namespace fs = std::filesystem;

namespace {

// std::stol stops at the newline that echo adds but throws on an empty file, so the caller must
// first wait until the file has content.
pid_t ReadPid(const std::string& host) { return static_cast<pid_t>(std::stol(ReadHostFile(host))); }

}  // namespace

TEST_F(ProcessTest, WaitSignalledWithExitCode) {
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start(Sh() + " -c \"exit 7\"", pi)) << GetLastError();
    // Two separate handles stand for the one process, and each has to be closed.
    EXPECT_NE(pi.hProcess, pi.hThread);
    EXPECT_GT(pi.dwProcessId, 0u);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 7u);
    // The thread handle is the same process, and harmless to close first.
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
    Close(pi);
}

TEST_F(ProcessTest, WaitTimesOutThenTerminationEndsIt) {
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start(Sh() + " -c \"sleep 60\"", pi));
    auto start = std::chrono::steady_clock::now();
    // 30000 personality ms: 300 ms at the tests' scale of 100.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_TIMEOUT);
    // Had the scale not been applied, the wait would have taken 30 real seconds and missed this
    // limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // A timeout of 0 only asks for the state and returns at once.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 0));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    // The code is the one given to TerminateProcess, although the command never came to an end by
    // itself.
    EXPECT_EQ(code, 0u);
    // An ended process cannot be terminated again.
    SetLastError(0xDEAD);
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    Close(pi);
}

TEST_F(ProcessTest, WaitOnABadHandleFails) {
    // The third value has the look of a handle, but no call returned it.
    HANDLE bad[] = {nullptr, INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x7770)};
    for (HANDLE h : bad) {
        SetLastError(0xDEAD);
        EXPECT_EQ(WaitForSingleObject(h, 1000), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start(Sh() + " -c true", pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    Close(pi);
    // pi still holds the old value after Close. No other process is started in between, so the
    // number cannot stand for a new handle.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_FAILED);
    DWORD code;
    EXPECT_FALSE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 0));
}

TEST_F(ProcessTest, TerminationTakesTheChildrenToo) {
    // Must come before the termination: once the parent is dead, the grandchild is handed to the
    // nearest subreaper. Without this it would go elsewhere, and ReapOrphan could not collect it
    // with waitpid.
    AdoptOrphans();
    std::string pidFile = HostC("grandchild.pid");
    // The script starts a background sleep, writes its pid to the file and waits, so both
    // processes are alive when the termination comes.
    Script("RUN/PARENT.EXE", "sleep 120 &\necho $! > \"$1\"\nwait\n");
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start("C:\\RUN\\PARENT.EXE C:\\grandchild.pid", pi)) << GetLastError();
    // Terminating before the pid is written would leave nothing to check.
    ASSERT_TRUE(WaitForFile(pidFile));
    pid_t grandchild = ReadPid(pidFile);
    // Signal 0 is not delivered; it only tests that the process exists.
    ASSERT_EQ(kill(grandchild, 0), 0);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 9));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 9u);
    EXPECT_TRUE(ReapOrphan(grandchild));
    Close(pi);
}

TEST_F(ProcessTest, ClosedHandlesLeaveNoZombie) {
    // WinExec reports success with a value above 31 and gives back no handle, so the caller has no
    // way to wait for this child.
    EXPECT_EQ(WinExec((Sh() + " -c true").c_str(), SW_MINIMIZE), 33u);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start(Sh() + " -c \"exit 0\"", pi));
    Close(pi);  // never waited for: the fixture checks it was reaped
}

TEST_F(ProcessTest, ProgramsThatCannotStart) {
    // The length is given because the header contains zero bytes; without it the string would end
    // at the first one.
    WriteHostFile(HostC("KESTRO/UPDATE.EXE"), std::string("MZ\x90\0\3\0\0\0", 8) + std::string(120, '\0'));
    WriteHostFile(HostC("KESTRO/README.EXE"), "just text\n");
    WriteHostFile(HostC("KESTRO/EMPTY.EXE"), "");
    setenv("PATH", "/nonexistent", 1);  // no wine here, whatever the machine has
    // The last column is the result of WinExec, which must stay below 32 on failure. Codes 2 and 3
    // come through as they are, while a missing wine and a bad file format both become 11.
    struct {
        const char* line;
        DWORD error;
        UINT winExec;
    } cases[] = {
        {"C:\\KESTRO\\MISSING.EXE", ERROR_FILE_NOT_FOUND, 2},
        {"C:\\KESTRO\\MISSING", ERROR_FILE_NOT_FOUND, 2},
        {"C:\\NODIR\\MISSING.EXE -x", ERROR_PATH_NOT_FOUND, 3},
        {"\"C:\\KESTRO\\MISSING FILE.EXE\" -x", ERROR_FILE_NOT_FOUND, 2},
        {"nosuchprogram arg", ERROR_FILE_NOT_FOUND, 2},
        {"", ERROR_FILE_NOT_FOUND, 2},
        // A Windows program needs wine, which says why it cannot start.
        {"C:\\KESTRO\\UPDATE.EXE -o -d C:\\KESTRO", ERROR_WINE_NOT_INSTALLED, 11},
        {"C:\\KESTRO\\README.EXE", ERROR_BAD_EXE_FORMAT, 11},
        {"C:\\KESTRO\\EMPTY.EXE", ERROR_BAD_EXE_FORMAT, 11},
    };
    for (const auto& c : cases) {
        PROCESS_INFORMATION pi{};
        SetLastError(0xDEAD);
        EXPECT_FALSE(Start(c.line, pi)) << c.line;
        EXPECT_EQ(GetLastError(), c.error) << c.line;
        EXPECT_EQ(WinExec(c.line, SW_HIDE), c.winExec) << c.line;
    }
}

// The name is found only by reading on past the blank in "Program Files" and adding .exe. The
// script writes its arguments to the second one, which reaches it as a host path, while the quoted
// "x y" stays one argument.
TEST_F(ProcessTest, UnquotedNameWithBlanksAndAddedExtension) {
    std::string out = HostC("args.txt");
    Script("Program Files/Tool/run.exe", "printf '%s|' \"$@\" > \"$2\"\n");
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start("C:\\Program Files\\Tool\\run first C:\\args.txt \"x y\"", pi)) << GetLastError();
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    Close(pi);
    EXPECT_EQ(ReadHostFile(out), "first|" + out + "|x y|");
}

TEST_F(ProcessTest, CurrentDirectoryIsMapped) {
    fs::create_directories(HostC("KESTRO/GAME"));
    Script("KESTRO/PWD.EXE", "pwd -P > \"$1\"\n");
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start("C:\\KESTRO\\PWD.EXE C:\\pwd.txt", pi, "c:\\kestro\\game"));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    Close(pi);
    // pwd -P prints the path with symbolic links resolved, so the expected one is made canonical
    // too; the root may lie behind a link.
    EXPECT_EQ(ReadHostFile(HostC("pwd.txt")), fs::canonical(HostC("KESTRO/GAME")).string() + "\n");

    // The program itself exists here, so the error must come from the directory.
    SetLastError(0xDEAD);
    EXPECT_FALSE(Start("C:\\KESTRO\\PWD.EXE C:\\pwd.txt", pi, "C:\\NO\\SUCH\\DIR"));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

TEST_F(ProcessTest, EnvironmentOfTheCallerGoesToTheChild) {
    // Start passes no environment block, which means the child gets the caller's.
    ASSERT_TRUE(SetEnvironmentVariableA("VELT_CHILD_SEES", "ja"));
    Script("ENV.EXE", "printf '%s' \"$VELT_CHILD_SEES\" > \"$1\"\n");
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start("C:\\ENV.EXE C:\\env.txt", pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    Close(pi);
    EXPECT_EQ(ReadHostFile(HostC("env.txt")), "ja");
}

TEST_F(ProcessTest, ChildSeesTheExactCommandLine) {
    std::string probe = velt::HostToWin(TestBinDir() + "/cmdline_probe");
    ASSERT_FALSE(probe.empty());
    // The probe opens the file named by this host path.
    ASSERT_TRUE(SetEnvironmentVariableA("VELT_PROBE_OUT", HostC("line.txt").c_str()));
    fs::create_directories(HostC("KESTRO"));
    // Double blanks, a tab and redundant backslashes would be lost if the line were split and put
    // together again. The last row names a file whose parent exists, and it must still show its
    // Windows form.
    const std::string tails[] = {
        "",
        " -o -d C:\\KESTRO",
        "  two  blanks\t\"quoted arg\" back\\\\slash \\\"q\\\"",
        " \"C:\\KESTRO\\NEW FILE.TXT\" Prüfung",
    };
    for (const auto& tail : tails) {
        // Removed so that a probe that writes nothing cannot pass with the file of the row before.
        fs::remove(HostC("line.txt"));
        std::string line = velt::QuoteArgument(probe) + tail;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(Start(line, pi)) << GetLastError();
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
        DWORD code = 1;
        GetExitCodeProcess(pi.hProcess, &code);
        EXPECT_EQ(code, 0u);
        Close(pi);
        EXPECT_EQ(ReadHostFile(HostC("line.txt")), line);
    }
}

TEST_F(ProcessTest, OwnCommandLineIsRebuiltWhenNotOursOrStale) {
    std::string module(MAX_PATH, '\0');
    // The call returns the length it wrote, which cuts off the unused rest of the buffer.
    module.resize(GetModuleFileNameA(nullptr, module.data(), MAX_PATH));
    // Inherited from some ancestor whose arguments were others.
    setenv("VELTPAT_CMDLINE", "C:\\OTHER.EXE /x", 1);
    setenv("VELTPAT_CMDLINE_ARGV", "1:0000000000000000", 1);
    // Reset after the variables are set, so that the line asked for next is worked out with them
    // in place.
    velt::ResetPersonality();
    std::string line = GetCommandLineA();
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(line.rfind(velt::QuoteArgument(module), 0), 0u) << line;
    auto args = velt::SplitCommandLine(line);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0], module);
}

TEST_F(ProcessTest, WindowsProgramRunsThroughWine) {
    // A stand-in for wine on PATH, which notes how it was called.
    std::string bin = HostC("fakebin");
    // The third argument is C:\wine.txt, already turned into a host path; the script writes its
    // arguments there. Exit code 4 must come back as that of the program.
    WriteHostFile(bin + "/wine", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$3\"\nexit 4\n");
    chmod((bin + "/wine").c_str(), 0755);
    // The directory goes first so that the script is found ahead of an installed wine.
    setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    WriteHostFile(HostC("KESTRO/UPDATE.EXE"), std::string("MZ\x90\0", 4) + std::string(60, '\0'));
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start("C:\\KESTRO\\UPDATE.EXE -o C:\\wine.txt", pi)) << GetLastError();
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 4u);
    Close(pi);
    EXPECT_EQ(ReadHostFile(HostC("wine.txt")), HostC("KESTRO/UPDATE.EXE") + "|-o|" + HostC("wine.txt") + "|");
}
