// The diagnostic log on real files of drive C:, with C:\ as the current
// directory so that "\VELTPatch.log" lies in the root of drive C:.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/diagnostic_log.h"
#include "platform/files/files.h"
#include "tests/support/temp_root.h"

namespace {

using velt::test::HostC;
using velt::test::ReadHostFile;
using velt::test::WriteHostFile;

// The log's name has no drive letter, so the current directory decides where it lies. TearDown
// closes the log even where a test has already done so; a second LogShutdown must therefore do no
// harm.
class DiagnosticLog : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SetCurrentDirectoryA("C:\\")); }
    void TearDown() override { LogShutdown(); }
};

// The file's presence is the switch: LogStartup opens a log that exists but does not make one, and
// LogPrintf without an open log does nothing. Both spellings are looked for because the host may
// tell case apart.
TEST_F(DiagnosticLog, AbsentFileMeansNoLog) {
    LogStartup();
    EXPECT_FALSE(LogIsOpen());
    LogPrintf("Command line: %s\n", "/i:C:\\X\\");
    LogShutdown();
    EXPECT_FALSE(std::filesystem::exists(HostC("VELTPatch.log")));
    EXPECT_FALSE(std::filesystem::exists(HostC("VELTPATCH.LOG")));
}

TEST_F(DiagnosticLog, ExistingFileStartsAnewWithHeaderAndCrLf) {
    WriteHostFile(HostC("VELTPatch.log"), "old run\r\nold line\r\n");
    LogStartup();
    ASSERT_TRUE(LogIsOpen());
    LogPrintf("Command line: %s\n", "/i:C:\\Spiele\\Ärger\\");
    LogPrintf("File size: %d \n", 123456);
    // The width of 3 pads the rounded 42 to " 42", and the doubled percent sign comes out as one.
    LogPrintf("%i of %3.0f%%\n", 7, 42.4);
    // Each line feed becomes CR LF, also in the middle of a text, while a text without one gets
    // none added.
    LogPrintf("two\nlines\n");
    LogPrintf("no line end");
    LogShutdown();
    LogPrintf("after the end\n");
    EXPECT_EQ(ReadHostFile(HostC("VELTPatch.log")),
              "VELT Patch log:\r\n"
              "Command line: /i:C:\\Spiele\\\xC4rger\\\r\n"
              "File size: 123456 \r\n"
              "7 of  42%\r\n"
              "two\r\nlines\r\n"
              "no line end");
}

// The file found keeps the spelling it has on the disk, and the new header replaces its old
// content.
TEST_F(DiagnosticLog, FileNameIgnoresCase) {
    WriteHostFile(HostC("veltpatch.LOG"), "old");
    LogStartup();
    ASSERT_TRUE(LogIsOpen());
    LogShutdown();
    EXPECT_EQ(ReadHostFile(HostC("veltpatch.LOG")), "VELT Patch log:\r\n");
}

// Read before LogShutdown, so text still held in a buffer would be missing here; TearDown does the
// closing.
TEST_F(DiagnosticLog, LinesReachTheFileAtOnce) {
    WriteHostFile(HostC("VELTPatch.log"), "");
    LogStartup();
    LogPrintf("Looking for %s\n", "/private/update/VELTPATCH/x");
    // Another reader sees the line while the log is still open.
    EXPECT_EQ(ReadHostFile(HostC("VELTPatch.log")), "VELT Patch log:\r\nLooking for /private/update/VELTPATCH/x\r\n");
}

TEST_F(DiagnosticLog, LongLinesAreWrittenWhole) {
    WriteHostFile(HostC("VELTPatch.log"), "");
    LogStartup();
    // Long enough to show a fixed line buffer that cuts the text.
    std::string big(5000, 'x');
    LogPrintf("%s\n", big.c_str());
    LogShutdown();
    EXPECT_EQ(ReadHostFile(HostC("VELTPatch.log")), "VELT Patch log:\r\n" + big + "\r\n");
}

TEST_F(DiagnosticLog, ReadOnlyFileMeansNoLog) {
    WriteHostFile(HostC("VELTPatch.log"), "keep");
    ASSERT_TRUE(SetFileAttributesA("C:\\VELTPatch.log", FILE_ATTRIBUTE_READONLY));
    LogStartup();
    EXPECT_FALSE(LogIsOpen());
    LogPrintf("x\n");
    LogShutdown();
    // The old content also proves that the failed start did not empty the file.
    EXPECT_EQ(ReadHostFile(HostC("VELTPatch.log")), "keep");
}

// The file a.txt serves to bring the directory GAMES\X into being, so that it can become the
// current one.
TEST_F(DiagnosticLog, TheRootOfTheCurrentDrive) {
    // From a sub-directory the name still means the root of the drive.
    WriteHostFile(HostC("GAMES/X/a.txt"), "");
    WriteHostFile(HostC("VELTPatch.log"), "");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\GAMES\\X"));
    LogStartup();
    EXPECT_TRUE(LogIsOpen());
    LogShutdown();
    EXPECT_FALSE(std::filesystem::exists(HostC("GAMES/X/VELTPatch.log")));
}

}  // namespace
