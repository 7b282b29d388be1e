// Files that another process holds open or runs: the new file waits beside
// the target, the replacement is queued for the next start, and veltboot
// carries it out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/process_flags.h"
#include "patch/file_installer.h"
#include "platform/core/root.h"
#include "platform/profile/profile.h"
#include "platform/system/pending_renames.h"
#include "tests/patch/patch_test_support.h"
#include "tests/support/temp_root.h"

using namespace velt::test;
namespace fs = std::filesystem;

namespace {

// Each TEST_P body runs twice, once with the target merely held open and once with it running,
// because both states must lead to the same queued replacement. The values come from the suite
// instantiated after the tests.
class InUseInstall : public testing::TestWithParam<FileHolder::How> {
protected:
    // RebootRequired is a global that the tests assert on, so a value left by an earlier test is
    // cleared first. The variable is removed before the reset, so that a personality chosen by
    // WininitOnWindows95 is dropped and not picked up again.
    void SetUp() override {
        RebootRequired = false;
        unsetenv("VELTPAT_WINVER");
        velt::ResetPersonality();
    }
    // Runs even when an ASSERT has ended the test body early, so the "95" setting does not stay in
    // the environment for later tests.
    void TearDown() override { unsetenv("VELTPAT_WINVER"); }

    // The target is a copy of a real program, so that it can also run.
    static void PlaceTarget(const std::string& relative) {
        fs::create_directories(fs::path(HostC(relative)).parent_path());
        fs::copy_file("/bin/sleep", HostC(relative), fs::copy_options::overwrite_existing);
    }
};

// A missing key gives an empty string, which cannot match an expected path. A file name without a
// directory, such as "Wininit.ini", is looked up in the Windows directory.
std::string Text(const char* section, const char* key, const char* file) {
    char buffer[260] = {};
    GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, file);
    return buffer;
}

}  // namespace

TEST_P(InUseInstall, QueuedOnNtAndCarriedOutByVeltboot) {
    PlaceTarget("KESTRO/GAME/GAME.EXE");
    WriteHostFile(HostC("KESTRO/GAME/~VELTPat/GAME.EXE"), "new game");
    // The target must exist before it can be held, and the hold is asserted before the install.
    // Without it the installer would see a free file and this test would say nothing about the
    // queue.
    FileHolder holder(HostC("KESTRO/GAME/GAME.EXE"), GetParam());
    ASSERT_TRUE(holder.Holding());
    // The bytes of /bin/sleep differ between machines, so the old content is read here instead of
    // being written as a constant.
    std::string old = ReadHostFile(HostC("KESTRO/GAME/GAME.EXE"));
    {
        LogCapture log;
        InstallFile("C:\\KESTRO\\GAME\\GAME.EXE", "C:\\KESTRO\\GAME\\~VELTPat\\GAME.EXE");
        EXPECT_EQ(log.Text(),
                  "Copy to: >>File is in use. File replace will occur when rebooted<<\n"
                  "Update file location C:\\KESTRO\\GAME\\GAME.UPD\n");
    }
    EXPECT_TRUE(RebootRequired);
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/GAME.UPD")), "new game");
    EXPECT_FALSE(fs::exists(HostC("KESTRO/GAME/~VELTPat/GAME.EXE")));
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/GAME.EXE")), old);
    // The list holds pairs of source and destination, and an empty destination means delete. The
    // first pair removes the old GAME.EXE and the second renames GAME.UPD to GAME.EXE, so the
    // order of the pairs matters.
    EXPECT_EQ(velt::ReadPendingRenames(),
              (std::vector<std::string>{"\\??\\C:\\KESTRO\\GAME\\GAME.EXE", "", "\\??\\C:\\KESTRO\\GAME\\GAME.UPD",
                                        "\\??\\C:\\KESTRO\\GAME\\GAME.EXE"}));

    // Letting go of the target and then running veltboot stands for the restart. Until then the
    // old program was still in place.
    holder.Release();
    EXPECT_EQ(RunVeltboot(), 0);
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/GAME.EXE")), "new game");
    EXPECT_FALSE(fs::exists(HostC("KESTRO/GAME/GAME.UPD")));
}

TEST_P(InUseInstall, WininitOnWindows95) {
    // The variable has to be set before the reset, since SetUp has already reset the personality
    // without it.
    setenv("VELTPAT_WINVER", "95", 1);
    velt::ResetPersonality();
    PlaceTarget("KESTRO/GAME/GAME.EXE");
    WriteHostFile(HostC("KESTRO/GAME/~VELTPat/GAME.EXE"), "new game");
    FileHolder holder(HostC("KESTRO/GAME/GAME.EXE"), GetParam());
    ASSERT_TRUE(holder.Holding());
    InstallFile("C:\\KESTRO\\GAME\\GAME.EXE", "C:\\KESTRO\\GAME\\~VELTPat\\GAME.EXE");
    EXPECT_TRUE(RebootRequired);
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/GAME.UPD")), "new game");
    // In the [rename] section the key is the destination and the value is the source, the reverse
    // of the order in the NT list.
    EXPECT_EQ(Text("rename", "C:\\KESTRO\\GAME\\GAME.EXE", "Wininit.ini"), "C:\\KESTRO\\GAME\\GAME.UPD");
    EXPECT_NE(ReadHostFile(HostC("WINDOWS/Wininit.ini")).find("C:\\KESTRO\\GAME\\GAME.EXE=C:\\KESTRO\\GAME\\GAME.UPD"),
              std::string::npos);
    // Just one of the two queues may be used. An entry in both would have the same replacement
    // carried out twice.
    EXPECT_TRUE(velt::ReadPendingRenames().empty());

    holder.Release();
    EXPECT_EQ(RunVeltboot(), 0);
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/GAME.EXE")), "new game");
    EXPECT_FALSE(fs::exists(HostC("KESTRO/GAME/GAME.UPD")));
}

INSTANTIATE_TEST_SUITE_P(HeldOpenOrRunning, InUseInstall,
                         testing::Values(FileHolder::How::Open, FileHolder::How::Run),
                         [](const auto& info) { return info.param == FileHolder::How::Open ? "Open" : "Running"; });

// GAME.EXE and GAME.DLL would both become GAME.UPD; each keeps its own file.
TEST(InUseInstallNames, TwoTargetsThatDifferInTheirLastThreeCharacters) {
    RebootRequired = false;
    for (const char* name : {"GAME.EXE", "GAME.DLL"}) {
        fs::create_directories(HostC("KESTRO/GAME/~VELTPat"));
        fs::copy_file("/bin/sleep", HostC(std::string("KESTRO/GAME/") + name));
        WriteHostFile(HostC(std::string("KESTRO/GAME/~VELTPat/") + name), std::string("new ") + name);
    }
    // The holders sit behind pointers, so the vector can grow without moving them, and clear()
    // below ends both holds at once.
    std::vector<std::unique_ptr<FileHolder>> holders;
    holders.push_back(std::make_unique<FileHolder>(HostC("KESTRO/GAME/GAME.EXE"), FileHolder::How::Run));
    holders.push_back(std::make_unique<FileHolder>(HostC("KESTRO/GAME/GAME.DLL"), FileHolder::How::Open));
    for (auto& h : holders) ASSERT_TRUE(h->Holding());

    InstallFile("C:\\KESTRO\\GAME\\GAME.EXE", "C:\\KESTRO\\GAME\\~VELTPat\\GAME.EXE");
    InstallFile("C:\\KESTRO\\GAME\\GAME.DLL", "C:\\KESTRO\\GAME\\~VELTPat\\GAME.DLL");
    EXPECT_TRUE(RebootRequired);
    // Replacing the last three characters gives GAME.UPD for GAME.EXE. For GAME.DLL that name is
    // already taken by a waiting file, so the last character becomes a digit and the file waits as
    // GAME.UP1.
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/GAME.UPD")), "new GAME.EXE");
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/GAME.UP1")), "new GAME.DLL");

    holders.clear();
    EXPECT_EQ(RunVeltboot(), 0);
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/GAME.EXE")), "new GAME.EXE");
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/GAME.DLL")), "new GAME.DLL");
}

// A second patch before the restart must not let the first one's queued
// file take the place of its own.
TEST(InUseInstallNames, SecondPatchBeforeTheRestartWins) {
    fs::create_directories(HostC("KESTRO/GAME/~VELTPat"));
    fs::copy_file("/bin/sleep", HostC("KESTRO/GAME/GAME.EXE"));
    FileHolder holder(HostC("KESTRO/GAME/GAME.EXE"), FileHolder::How::Run);
    ASSERT_TRUE(holder.Holding());
    WriteHostFile(HostC("KESTRO/GAME/~VELTPat/GAME.EXE"), "patch 1");
    InstallFile("C:\\KESTRO\\GAME\\GAME.EXE", "C:\\KESTRO\\GAME\\~VELTPat\\GAME.EXE");
    // The first install has taken the source out of the patch directory, so the second patch has
    // to put its own there. The target is still held, which sends both installs to the queue.
    WriteHostFile(HostC("KESTRO/GAME/~VELTPat/GAME.EXE"), "patch 2");
    InstallFile("C:\\KESTRO\\GAME\\GAME.EXE", "C:\\KESTRO\\GAME\\~VELTPat\\GAME.EXE");
    holder.Release();
    RunVeltboot();
    EXPECT_EQ(ReadHostFile(HostC("KESTRO/GAME/GAME.EXE")), "patch 2");
}
