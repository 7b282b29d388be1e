// Windows programs started on a Wine prefix as the root run through wine
// in that prefix; programs of the host run as they are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/root.h"
#include "platform/process/process.h"
#include "platform/system/system.h"
#include "tests/support/temp_root.h"
#include "tests/support/wine_prefix.h"

using namespace velt::test;
namespace fs = std::filesystem;

namespace {

// Starts a command line hidden in dir and waits for it: its exit code, or
// -1 when it did not start (the last error says why).
long RunAndWait(const std::string& commandLine, const char* dir) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string line = commandLine;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir, &si, &pi)) return -1;
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<long>(code);
}

}  // namespace

// The prefix is the root through VELTPAT_ROOT alone: the Windows program can
// only find C:\KESTRO when wine is told the prefix. It gets Windows paths as
// written (Wine rebuilds its command line from them, the program quoted); a
// host program gets host paths, as on a root of our own.
TEST(WineRun, WindowsProgramsRunInThePrefixHostProgramsOnTheHost) {
    if (std::string why = WineTestsUnavailable(); !why.empty()) GTEST_SKIP() << why;
    WinePrefix prefix;
    std::string error;
    ASSERT_TRUE(prefix.Make(&error)) << error;
    const std::string c = prefix.Dir() + "/drive_c";
    fs::create_directories(c + "/KESTRO");
    fs::create_directories(c + "/Program Files/Kestro");
    fs::copy_file(WindowsTestProgram("probe.exe"), c + "/KESTRO/PROBE.EXE");
    fs::copy_file(WindowsTestProgram("probe.exe"), c + "/Program Files/Kestro/probe.exe");
    WriteHostFile(c + "/KESTRO/host.sh", "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > \"$1\"\nexit 5\n");
    unsetenv("WINEPREFIX");
    unsetenv("VELTPAT_TIME_SCALE");  // wine's start takes real time
    setenv("VELTPAT_ROOT", prefix.Dir().c_str(), 1);
    velt::ResetPersonality();
    ASSERT_EQ(velt::WinePrefixDir(), prefix.Dir());

    struct Row {
        std::string commandLine;
        long exitCode;
        std::string outHost;  // below drive_c
        std::string lines;    // what the program wrote
    } rows[] = {
        {"C:\\KESTRO\\PROBE.EXE C:\\KESTRO\\out1.txt 3", 3, "KESTRO/out1.txt",
         "\"C:\\KESTRO\\PROBE.EXE\" C:\\KESTRO\\out1.txt 3\nC:\\KESTRO\nC:\\KESTRO\\out1.txt\n3\n"},
        {"\"C:\\Program Files\\Kestro\\probe.exe\" \"C:\\KESTRO\\mit Blank.txt\" 0 \"zwei Worte\"", 0,
         "KESTRO/mit Blank.txt",
         "\"C:\\Program Files\\Kestro\\probe.exe\" \"C:\\KESTRO\\mit Blank.txt\" 0 \"zwei Worte\"\nC:\\KESTRO\n"
         "C:\\KESTRO\\mit Blank.txt\n0\nzwei Worte\n"},
        // Wine's exit status is a host process's: eight bits of the code.
        {"C:\\KESTRO\\PROBE.EXE C:\\KESTRO\\out3.txt 300", 300 & 0xff, "KESTRO/out3.txt",
         "\"C:\\KESTRO\\PROBE.EXE\" C:\\KESTRO\\out3.txt 300\nC:\\KESTRO\nC:\\KESTRO\\out3.txt\n300\n"},
        {"C:\\KESTRO\\host.sh C:\\KESTRO\\out4.txt", 5, "KESTRO/out4.txt",
         c + "/KESTRO\n" + c + "/KESTRO/out4.txt\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.commandLine);
        EXPECT_EQ(RunAndWait(row.commandLine, "C:\\KESTRO"), row.exitCode);
        EXPECT_EQ(ReadHostFile(c + "/" + row.outHost), row.lines);
    }
}
