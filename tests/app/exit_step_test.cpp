// The exit step: the restart notice and the start of the self-update helper,
// with a stand-in "VELTFix.exe" in the temporary directory that records the
// arguments it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <thread>

#include "common/diagnostic_log.h"
#include "app/pat_app.h"
#include "common/instance_guard.h"
#include "common/process_flags.h"
#include "platform/core/root.h"
#include "platform/files/files.h"
#include "platform/dialogs/message_box.h"
#include "tests/support/temp_root.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using velt::test::HostC;
using velt::test::ReadHostFile;
using velt::test::WriteHostFile;

class ExitStep : public testing::Test {
protected:
    void SetUp() override {
        // The application object looks for "\VELTPatch.log" on the current drive.
        ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
        argsFile_ = velt::RootDir() + "/helper-args.txt";
        std::string script = HostC("WINDOWS/TEMP/VELTFix.exe");
        WriteHostFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile_ +
                                  ".part'\nmv '" + argsFile_ + ".part' '" + argsFile_ + "'\n");
        chmod(script.c_str(), 0755);
        WriteHostFile(HostC("PROGS/VELTPat.exe"), "");
        velt::ui::SetMessageBoxResponder([this](const velt::ui::MessageBoxCall& call) {
            boxes_.push_back(call);
            return IDOK;
        });
        RebootRequired = false;
    }
    void TearDown() override { velt::ui::SetMessageBoxResponder({}); }

    bool HelperStarted(int timeoutMs) {
        return velt::test::WaitUntil([&] { return fs::exists(argsFile_); }, timeoutMs);
    }

    std::string argsFile_;
    std::vector<velt::ui::MessageBoxCall> boxes_;
};

TEST_F(ExitStep, SelfUpdateStartsTheHelperWithOurPath) {
    CVELTPatApp app;
    app.m_pszHelpFilePath = "C:\\PROGS\\VELTPAT.HLP";
    EXPECT_EQ(app.OwnExecutablePath(), "C:\\PROGS\\VELTPAT.EXE");
    SelfUpdated = true;
    app.ExitInstance();
    EXPECT_TRUE(boxes_.empty());
    ASSERT_TRUE(HelperStarted(20000));
    // One argument: our own executable, on the host side of drive C:.
    std::string args = ReadHostFile(argsFile_);
    EXPECT_EQ(args, fs::path(HostC("PROGS/VELTPat.exe")).lexically_normal().string() + "\n");
}

TEST_F(ExitStep, RestartNoticeInsteadOfTheHelper) {
    CVELTPatApp app;
    app.m_pszHelpFilePath = "C:\\PROGS\\VELTPAT.HLP";
    SelfUpdated = true;
    RebootRequired = true;
    app.ExitInstance();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Die Änderungen werden erst nach einem Neustart des Systems wirksam.");
    EXPECT_EQ(boxes_[0].caption, "Systemneustart");
    EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_OK));
    EXPECT_FALSE(HelperStarted(1500));
}

TEST_F(ExitStep, NothingToDo) {
    CVELTPatApp app;
    app.m_pszHelpFilePath = "C:\\PROGS\\VELTPAT.HLP";
    app.ExitInstance();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(HelperStarted(1500));
}

TEST_F(ExitStep, MissingHelperIsIgnored) {
    fs::remove(HostC("WINDOWS/TEMP/VELTFix.exe"));
    CVELTPatApp app;
    app.m_pszHelpFilePath = "C:\\PROGS\\VELTPAT.HLP";
    SelfUpdated = true;
    app.ExitInstance();
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ExitStep, LogIsClosedFirst) {
    WriteHostFile(HostC("VELTPatch.log"), "");
    CVELTPatApp app;
    ASSERT_TRUE(LogIsOpen());
    LogPrintf("Patch Skipped\n");
    RebootRequired = true;
    app.ExitInstance();
    EXPECT_FALSE(LogIsOpen());
    LogPrintf("too late\n");
    EXPECT_EQ(ReadHostFile(HostC("VELTPatch.log")), "VELT Patch log:\r\nPatch Skipped\r\n");
}

}  // namespace

namespace {

// A second utility on the same root (held here by another thread, as
// another process would) says so and runs no mode; once the first is gone
// it runs.
TEST_F(ExitStep, SecondUtilityOnTheRootRunsNothing) {
    std::promise<void> held, release;
    std::thread first([&] {
        CInstanceGuard guard;
        EXPECT_TRUE(guard.Acquire());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    {
        CVELTPatApp app;
        app.RunCommandLine("/i:C:\\NOWHERE\\");
    }
    // The message, and nothing of the single-product run (whose product
    // does not exist and would be told so).
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, kAlreadyRunningText);
    release.set_value();
    first.join();

    CInstanceGuard again;
    EXPECT_TRUE(again.Acquire());
}

}  // namespace
