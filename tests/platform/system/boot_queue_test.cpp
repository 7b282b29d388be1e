/*
 * Queues file deletions and renames for the next start, carries them out and checks the reported
 * steps, the files and that the queue is gone. The queue is either the registry value filled by
 * MoveFileExA or the rename section of Wininit.ini. Some tests run veltboot as a process of its
 * own, so what they queue has to reach it from outside; others call RunBootQueue directly to look
 * at the single steps. The last tests change the recorded boot id, which decides whether
 * InitPersonality runs the queue.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/root.h"
#include "platform/profile/profile.h"
#include "platform/registry/registry.h"
#include "platform/system/next_start.h"
#include "platform/system/personality.h"
#include "tests/support/temp_root.h"

using velt::test::HostC;
using velt::test::ReadHostFile;
using velt::test::WriteHostFile;
namespace fs = std::filesystem;

namespace {

// status stays -1 if the program could not be started or did not exit normally, which no test
// takes for a result.
struct ToolRun {
    int status = -1;
    std::string output;
};

// veltboot as a separate program, on the root of this test.
ToolRun RunVeltboot() {
    ToolRun run;
    // The error stream is joined to the output, so messages about failed steps are caught by the
    // same comparison.
    std::string command = "'" + velt::test::BinDir() + "/veltboot' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return run;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) run.output.append(buf, n);
    // pclose waits for the program and returns a wait status that must be unpacked. It comes after
    // the loop has read to the end, since closing the pipe early could cut the program off while
    // it still writes.
    int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Tells whether anything is still queued. A missing key counts as an empty queue.
bool PendingValueExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    // Without a data buffer the call only reports whether the value is there, so its length does
    // not matter.
    bool exists = RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) ==
                  ERROR_SUCCESS;
    RegCloseKey(key);
    return exists;
}

// Queues the deletion before the rename, because the rename has no replace flag and would fail
// while the old target is still there. A null new name means delete. An assertion that fails here
// leaves only this helper, not the calling test.
void QueueReplacement(const char* target, const char* temporary) {
    ASSERT_TRUE(MoveFileExA(target, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileExA(temporary, target, MOVEFILE_DELAY_UNTIL_REBOOT));
}

}  // namespace

TEST(BootQueue, VeltbootCarriesOutQueuedDeleteAndRenamePairs) {
    WriteHostFile(HostC("KESTRO/GAME/GAME.EXE"), "old game");
    WriteHostFile(HostC("KESTRO/GAME/GAME.UPD"), "new game");
    WriteHostFile(HostC("KESTRO/GAME/X.DLL"), "old dll");
    WriteHostFile(HostC("KESTRO/GAME/X.UPD"), "new dll");
    // Two pairs are queued so that the output below also proves the order: each deletion comes
    // directly before its own rename.
    QueueReplacement("C:\\KESTRO\\GAME\\GAME.EXE", "C:\\KESTRO\\GAME\\GAME.UPD");
    QueueReplacement("C:\\KESTRO\\GAME\\X.DLL", "C:\\KESTRO\\GAME\\X.UPD");

    ToolRun run = RunVeltboot();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "PendingFileRenameOperations: deleted C:\\KESTRO\\GAME\\GAME.EXE\n"
              "PendingFileRenameOperations: renamed C:\\KESTRO\\GAME\\GAME.UPD to C:\\KESTRO\\GAME\\GAME.EXE\n"
              "PendingFileRenameOperations: deleted C:\\KESTRO\\GAME\\X.DLL\n"
              "PendingFileRenameOperations: renamed C:\\KESTRO\\GAME\\X.UPD to C:\\KESTRO\\GAME\\X.DLL\n");
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/GAME.EXE")), "new game");
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/X.DLL")), "new dll");
    EXPECT_FALSE(fs::exists(HostC("KESTRO/GAME/GAME.UPD")));
    EXPECT_FALSE(fs::exists(HostC("KESTRO/GAME/X.UPD")));
    velt::ResetPersonality();  // the registry as veltboot left it
    EXPECT_FALSE(PendingValueExists());

    // The second run finds nothing, so a finished step cannot be repeated at a later start.
    run = RunVeltboot();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "nothing queued\n");
}

TEST(BootQueue, ReplacingMoveAndFailedStep) {
    WriteHostFile(HostC("A/NEW.TXT"), "new");
    WriteHostFile(HostC("A/OLD.TXT"), "old");
    WriteHostFile(HostC("A/KEEP.TXT"), "keep");
    WriteHostFile(HostC("A/OTHER.TXT"), "other");
    ASSERT_TRUE(MoveFileExA("C:\\A\\NEW.TXT", "C:\\A\\OLD.TXT", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    // Without the replace flag an existing target stays.
    ASSERT_TRUE(MoveFileExA("C:\\A\\OTHER.TXT", "C:\\A\\KEEP.TXT", MOVEFILE_DELAY_UNTIL_REBOOT));
    // Queuing succeeds although the source does not exist; the error shows up only when the queue
    // is run.
    ASSERT_TRUE(MoveFileExA("C:\\A\\MISSING.TXT", "C:\\A\\GONE.TXT", MOVEFILE_DELAY_UNTIL_REBOOT));

    std::vector<velt::BootAction> actions;
    // The result is false as soon as one step fails, but the queue goes on: three actions are
    // reported although the second could not be done.
    EXPECT_FALSE(velt::RunBootQueue(&actions));
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_TRUE(actions[0].done);
    EXPECT_FALSE(actions[1].done);
    EXPECT_EQ(actions[1].error, ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(actions[2].done);
    EXPECT_EQ(actions[2].error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadHostFile(HostC("A/OLD.TXT")), "new");
    EXPECT_EQ(ReadHostFile(HostC("A/KEEP.TXT")), "keep");
    EXPECT_FALSE(PendingValueExists());  // cleared as after a start, failures too

    WriteHostFile(HostC("A/NEW2.TXT"), "x");
    ASSERT_TRUE(MoveFileExA("C:\\A\\NEW2.TXT", "C:\\NODIR\\X.TXT", MOVEFILE_DELAY_UNTIL_REBOOT));
    ToolRun run = RunVeltboot();
    EXPECT_EQ(run.status, 1);
    // Error 3 is Windows' ERROR_PATH_NOT_FOUND, as the target folder does not exist. The output
    // has just this one line because the earlier steps were already cleared.
    EXPECT_EQ(run.output,
              "PendingFileRenameOperations: could not rename C:\\A\\NEW2.TXT to C:\\NODIR\\X.TXT (error 3)\n");
}

TEST(BootQueue, Windows95WininitWrittenThroughTheProfileApi) {
    // Has to be set before ResetPersonality so that the test process picks it up, and veltboot
    // inherits it through the environment.
    setenv("VELTPAT_WINVER", "95", 1);
    velt::ResetPersonality();
    WriteHostFile(HostC("KESTRO/GAME/GAME.EXE"), "old game");
    WriteHostFile(HostC("KESTRO/GAME/GAME.UPD"), "new game");
    WriteHostFile(HostC("WINDOWS/Wininit.bak"), "an older run");
    // The order is the reverse of MoveFileExA: the key is the target and the value the source. No
    // deletion is queued for the old GAME.EXE, as this rename replaces it.
    ASSERT_TRUE(WritePrivateProfileStringA("rename", "C:\\KESTRO\\GAME\\GAME.EXE", "C:\\KESTRO\\GAME\\GAME.UPD",
                                           "Wininit.ini"));
    // Kept now because the run removes the file; the text is later compared with Wininit.bak,
    // which must have replaced the older one.
    std::string ini = ReadHostFile(HostC("WINDOWS/Wininit.ini"));
    ASSERT_NE(ini.find("C:\\KESTRO\\GAME\\GAME.EXE=C:\\KESTRO\\GAME\\GAME.UPD"), std::string::npos) << ini;

    ToolRun run = RunVeltboot();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "Wininit.ini: renamed C:\\KESTRO\\GAME\\GAME.UPD to C:\\KESTRO\\GAME\\GAME.EXE\n");
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/GAME.EXE")), "new game");
    EXPECT_FALSE(fs::exists(HostC("KESTRO/GAME/GAME.UPD")));
    EXPECT_FALSE(fs::exists(HostC("WINDOWS/Wininit.ini")));
    EXPECT_EQ(ReadHostFile(HostC("WINDOWS/Wininit.bak")), ini);
    // The environment belongs to the whole test process, so the setting would otherwise carry over
    // into later tests.
    unsetenv("VELTPAT_WINVER");
}

TEST(BootQueue, WininitLinesAreReadRawWithRepeatedNul) {
    WriteHostFile(HostC("A/ONE.TMP"), "1");
    WriteHostFile(HostC("A/TWO.TMP"), "2");
    WriteHostFile(HostC("A/B.UPD"), "b");
    // NUL as the target means delete. It appears twice in the section, and a lookup by key name
    // would find only the first, so the lines must be read one by one. The second has lower case
    // and spaces around the equals sign. The NUL line under [Other] must be ignored, or B.UPD
    // would be deleted before its rename.
    WriteHostFile(HostC("WINDOWS/WININIT.INI"),
                  "[Other]\r\nNUL=C:\\A\\B.UPD\r\n"
                  "[Rename]\r\n"
                  "; comment\r\n"
                  "NUL=C:\\A\\ONE.TMP\r\n"
                  "nul = C:\\A\\TWO.TMP\r\n"
                  "C:\\A\\B.TXT=C:\\A\\B.UPD\r\n");
    std::vector<velt::BootAction> actions;
    EXPECT_TRUE(velt::RunBootQueue(&actions));
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].source, "C:\\A\\ONE.TMP");
    EXPECT_EQ(actions[1].source, "C:\\A\\TWO.TMP");
    EXPECT_EQ(actions[2].kind, velt::BootAction::Kind::Rename);
    EXPECT_FALSE(fs::exists(HostC("A/ONE.TMP")));
    EXPECT_FALSE(fs::exists(HostC("A/TWO.TMP")));
    EXPECT_EQ(ReadHostFile(HostC("A/B.TXT")), "b");
    EXPECT_FALSE(fs::exists(HostC("WINDOWS/WININIT.INI")));
    EXPECT_TRUE(fs::exists(HostC("WINDOWS/Wininit.bak")));
}

TEST(BootQueue, NewBootIdRunsTheQueueOnce) {
    ASSERT_FALSE(velt::CurrentBootId().empty());
    WriteHostFile(HostC("A/OLD.TXT"), "x");
    ASSERT_TRUE(MoveFileExA("C:\\A\\OLD.TXT", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));

    // Same boot as recorded: nothing happens.
    WriteHostFile(velt::BootIdFile(), velt::CurrentBootId() + "\n");
    velt::RunBootQueueIfNewBoot();
    EXPECT_TRUE(fs::exists(HostC("A/OLD.TXT")));

    // The root was last used in another boot.
    WriteHostFile(velt::BootIdFile(), "00000000-0000-0000-0000-000000000000\n");
    // This time the call is InitPersonality, which shows that ordinary start-up runs the queue by
    // itself. It also records the current id, so the next start in this boot does nothing.
    velt::InitPersonality();
    EXPECT_FALSE(fs::exists(HostC("A/OLD.TXT")));
    EXPECT_EQ(ReadHostFile(velt::BootIdFile()), velt::CurrentBootId() + "\n");
    EXPECT_FALSE(PendingValueExists());
}

TEST(BootQueue, FreshRootRecordsTheBoot) {
    // Makes sure that the file found afterwards was written by InitPersonality and not by the test
    // setup.
    EXPECT_FALSE(fs::exists(velt::BootIdFile()));
    velt::InitPersonality();
    EXPECT_EQ(ReadHostFile(velt::BootIdFile()), velt::CurrentBootId() + "\n");
}
