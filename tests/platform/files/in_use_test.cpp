#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files/files.h"
#include "tests/platform/files/files_test_util.h"
#include "tests/support/temp_root.h"

extern char** environ;

using namespace velt::test;

namespace {

// A child that runs until killed; reaped when the object goes.
class Child {
public:
    // argv[0] is run; with stdinPath the child holds that file open as its input.
    Child(const std::string& program, const char* stdinPath) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (stdinPath) posix_spawn_file_actions_addopen(&actions, 0, stdinPath, O_RDONLY, 0);
        char arg0[] = "sleeper", arg1[] = "30";
        char* argv[] = {arg0, arg1, nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { Kill(); }
    bool Started() const { return pid_ > 0; }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// The child's set-up runs on its own; wait for it without a tight deadline.
bool EventuallyInUse(const std::string& host) {
    for (int i = 0; i < 500; ++i) {
        if (velt::IsHostFileInUse(host)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

TEST(InUse, FileHeldOpenByAnotherProcess) {
    WriteHostFile(HostC("Game/held.dat"), "data");
    WriteHostFile(HostC("Game/new.dat"), "new");
    std::string host = HostC("Game/held.dat");
    EXPECT_FALSE(velt::IsHostFileInUse(host));
    Child child("/bin/sleep", host.c_str());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(EventuallyInUse(host));
    ArmLastError();
    EXPECT_FALSE(DeleteFileA("C:\\GAME\\HELD.DAT"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    ArmLastError();
    EXPECT_FALSE(CopyFileA("C:\\Game\\new.dat", "C:\\Game\\held.dat", FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadHostFile(host), "data");
    child.Kill();
    EXPECT_FALSE(velt::IsHostFileInUse(host));
    EXPECT_TRUE(CopyFileA("C:\\Game\\new.dat", "C:\\Game\\held.dat", FALSE));
    EXPECT_TRUE(DeleteFileA("C:\\Game\\held.dat"));
}

TEST(InUse, RunningProgramIsMapped) {
    std::string program = HostC("Game/sleeper");
    std::filesystem::create_directories(HostC("Game"));
    std::filesystem::copy_file("/bin/sleep", program);
    ::chmod(program.c_str(), 0755);
    Child child(program, nullptr);
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(EventuallyInUse(program));
    ArmLastError();
    EXPECT_FALSE(DeleteFileA("C:\\Game\\Sleeper"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    child.Kill();
    EXPECT_FALSE(velt::IsHostFileInUse(program));
    EXPECT_TRUE(DeleteFileA("C:\\Game\\Sleeper"));
}

TEST(InUse, OwnDescriptorsAndMappingsCount) {
    WriteHostFile(HostC("own.dat"), "0123456789");
    std::string host = HostC("own.dat");
    HANDLE h = CreateFileA("C:\\own.dat", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(velt::IsHostFileInUse(host));
    CloseHandle(h);
    EXPECT_FALSE(velt::IsHostFileInUse(host));
    int fd = ::open(host.c_str(), O_RDONLY);
    void* map = ::mmap(nullptr, 10, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(map, MAP_FAILED);
    EXPECT_TRUE(velt::IsHostFileInUse(host));  // mapped, with no descriptor left
    ::munmap(map, 10);
    EXPECT_FALSE(velt::IsHostFileInUse(host));
    EXPECT_FALSE(velt::IsHostFileInUse(HostC("missing.dat")));
}

TEST(InUse, ScanScopeTakesOthersFromOnePassAndItselfAfresh) {
    WriteHostFile(HostC("Game/held.dat"), "data");
    WriteHostFile(HostC("own.dat"), "own");
    std::string host = HostC("Game/held.dat");
    Child child("/bin/sleep", host.c_str());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(EventuallyInUse(host));
    velt::InUseScanScope scope;
    EXPECT_TRUE(velt::IsHostFileInUse(host));
    ArmLastError();
    EXPECT_FALSE(DeleteFileA("C:\\Game\\held.dat"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    HANDLE h = CreateFileA("C:\\own.dat", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(velt::IsHostFileInUse(HostC("own.dat")));
    CloseHandle(h);
    EXPECT_FALSE(velt::IsHostFileInUse(HostC("own.dat")));
    child.Kill();
    // The pass is renewed once it has aged.
    bool freed = false;
    for (int i = 0; i < 500 && !freed; ++i) {
        freed = !velt::IsHostFileInUse(host);
        if (!freed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(freed);
    EXPECT_TRUE(DeleteFileA("C:\\Game\\held.dat"));
}
