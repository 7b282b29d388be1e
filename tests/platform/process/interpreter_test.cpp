/*
 * Starts COMMAND.COM lines and checks what the caller of the interpreter sees. The command after
 * /C runs to its end before the interpreter's process handle is signalled, and its exit code is
 * passed on. Shell scripts in the root play the programs, and the fixture's teardown checks that
 * no child is left.
 */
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

std::string Comspec() {
    char buf[MAX_PATH];
    // On success the count leaves out the terminating zero, so it is the string's length.
    DWORD n = GetEnvironmentVariableA("COMSPEC", buf, sizeof buf);
    return std::string(buf, n);
}

}  // namespace

TEST_F(ProcessTest, InterpreterRunsAnArchiveAndWaitsForIt) {
    // A self-extracting archive stand-in: unpacks into the -d directory a little later.
    Script("KESTRO/GAME/~VELTPat/UPDATE.EXE",
           "[ \"$1\" = -o ] && [ \"$2\" = -d ] || exit 4\n"
           "sleep 0.3\n"
           "echo unpacked > \"$3/VELTPat.inf\"\n"
           "exit 5\n");
    std::string line = Comspec() + " /C C:\\KESTRO\\GAME\\~VELTPat\\UPDATE.EXE -o -d C:\\KESTRO\\GAME\\~VELTPat";
    EXPECT_EQ(line,
              "C:\\WINDOWS\\COMMAND.COM /C C:\\KESTRO\\GAME\\~VELTPat\\UPDATE.EXE -o -d C:\\KESTRO\\GAME\\~VELTPat");
    // symlink_status looks at the link itself, so even a dangling one would count. The link must
    // appear with the start and not before.
    EXPECT_FALSE(fs::exists(fs::symlink_status(HostC("WINDOWS/COMMAND.COM"))));
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start(line, pi)) << GetLastError();
    EXPECT_TRUE(fs::is_symlink(HostC("WINDOWS/COMMAND.COM")));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    // 5 comes from the script's end; 4 would mean that -o or -d did not arrive in place.
    EXPECT_EQ(code, 5u);
    Close(pi);
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/~VELTPat/VELTPat.inf")), "unpacked\n");
}

TEST_F(ProcessTest, InterpreterWithoutCommandAndWithUnknownSwitches) {
    Script("OK.EXE", "exit 3\n");
    // A missing program does not make the start fail: the interpreter itself runs and ends with
    // code 1.
    struct {
        const char* line;
        DWORD code;
    } cases[] = {
        {"C:\\WINDOWS\\COMMAND.COM", 0},
        {"C:\\WINDOWS\\COMMAND.COM /E:4096 /Y", 0},
        {"C:\\WINDOWS\\COMMAND.COM /E:4096 /c C:\\OK.EXE", 3},
        {"COMMAND.COM /C C:\\OK.EXE", 3},
        {"C:\\WINDOWS\\COMMAND.COM /C C:\\MISSING.EXE", 1},
    };
    for (const auto& c : cases) {
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(Start(c.line, pi)) << c.line << " " << GetLastError();
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
        // No case expects 99, so a failed query cannot pass unnoticed.
        DWORD code = 99;
        GetExitCodeProcess(pi.hProcess, &code);
        EXPECT_EQ(code, c.code) << c.line;
        Close(pi);
    }
}

TEST_F(ProcessTest, TerminatingTheInterpreterEndsWhatItRuns) {
    // Must precede the termination, or the orphan would go to another parent and could not be
    // reaped here.
    AdoptOrphans();
    // exec keeps the shell's pid, so the number in the file is that of the sleeping program.
    Script("KESTRO/HANG.EXE", "echo $$ > \"$1\"\nexec sleep 120\n");
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(Start("C:\\WINDOWS\\COMMAND.COM /C C:\\KESTRO\\HANG.EXE C:\\hang.pid", pi));
    ASSERT_TRUE(WaitForFile(HostC("hang.pid")));
    pid_t archive = static_cast<pid_t>(std::stol(ReadHostFile(HostC("hang.pid"))));
    // The explosion's time-out: 30000 ms, shortened by the scale.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 0));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    Close(pi);
    EXPECT_TRUE(ReapOrphan(archive));
}
