// VELTFix.exe, the self-update helper: it waits while the utility is in
// use, then puts the new utility from the temporary directory in its place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_root.h"

namespace velt::test {
namespace {

namespace fs = std::filesystem;

// A child that keeps a host file open until it is killed, as the running
// utility keeps its own image. The constructor returns once the file is
// open: the child says so through a pipe.
class Holder {
public:
    explicit Holder(const std::string& host) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            int fd = open(host.c_str(), O_RDONLY);
            if (fd < 0) _exit(1);
            if (write(ready[1], "h", 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char byte = 0;
        holding_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    bool Holding() const { return holding_; }
    ~Holder() { Release(); }
    void Release() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

// True while the process sleeps between two of its polls.
bool SleepingInItsPoll(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return false;
#ifdef SYS_nanosleep
    if (number == SYS_nanosleep) return true;
#endif
    return number == SYS_clock_nanosleep;
}

bool AwaitPollSleep(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!SleepingInItsPoll(pid)) {
        if (std::chrono::steady_clock::now() > until) return false;
        usleep(1000);
    }
    return true;
}

class VeltFix : public testing::Test {
protected:
    void SetUp() override {
        setenv("VELTPAT_TIME_SCALE", "20", 1);  // the 60 s bound becomes 3 s
        utility_ = HostC("PROGS/VELTPat.exe");
        WriteHostFile(utility_, "old utility");
        chmod(utility_.c_str(), 0755);
        fresh_ = HostC("WINDOWS/TEMP/VELTPat.exe");
        WriteHostFile(fresh_, "new utility");
        chmod(fresh_.c_str(), 0755);
    }
    // Starts the helper with the argument; its pid.
    pid_t Start(const std::string& argument) {
        const std::string helper = BinDir() + "/VELTFix.exe";
        pid_t pid = fork();
        if (pid == 0) {
            execl(helper.c_str(), "VELTFix.exe", argument.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    static int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

    std::string utility_, fresh_;
};

TEST_F(VeltFix, ReplacesTheUtilityOnceItHasEnded) {
    setenv("VELTPAT_TIME_SCALE", "2", 1);  // a bound of 30 s, which a loaded machine does not reach
    Holder running(utility_);
    ASSERT_TRUE(running.Holding());
    const pid_t helper = Start("C:\\PROGS\\VELTPat.exe");
    // Its first try found the utility in use: it waits for the next.
    ASSERT_TRUE(AwaitPollSleep(helper));
    EXPECT_TRUE(Running(helper));
    EXPECT_EQ(ReadHostFile(utility_), "old utility");
    running.Release();  // the utility ends
    EXPECT_EQ(Wait(helper), 0);
    EXPECT_EQ(ReadHostFile(utility_), "new utility");
    EXPECT_FALSE(fs::exists(fresh_));
    EXPECT_NE(fs::status(utility_).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(VeltFix, TakesTheHostPathThatTheStarterMapped) {
    EXPECT_EQ(Wait(Start(fs::path(utility_).lexically_normal().string())), 0);
    EXPECT_EQ(ReadHostFile(utility_), "new utility");
}

TEST_F(VeltFix, GivesUpWhenTheUtilityStaysInUse) {
    Holder running(utility_);
    ASSERT_TRUE(running.Holding());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Wait(Start("C:\\PROGS\\VELTPat.exe")), 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(ReadHostFile(utility_), "old utility");
    EXPECT_EQ(ReadHostFile(fresh_), "new utility");  // nothing lost
}

TEST_F(VeltFix, WithoutANewUtilityNothingChanges) {
    fs::remove(fresh_);
    EXPECT_EQ(Wait(Start("C:\\PROGS\\VELTPat.exe")), 2);
    EXPECT_EQ(ReadHostFile(utility_), "old utility");
    EXPECT_EQ(Wait(Start("")), 1);
}

}  // namespace
}  // namespace velt::test
