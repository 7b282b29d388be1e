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
#include <cstdint>
#include <thread>

#include "platform/files/files.h"
#include "tests/platform/files/files_test_util.h"
#include "tests/support/temp_root.h"

// Handed to posix_spawn so that the child gets this process's environment.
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
        // The file is opened in the child as descriptor 0. This process never opens it, so a hit
        // can only come from the child.
        if (stdinPath) posix_spawn_file_actions_addopen(&actions, 0, stdinPath, O_RDONLY, 0);
        char arg0[] = "sleeper", arg1[] = "30";
        // For sleep the argument means 30 seconds, so a child that is never killed still ends by
        // itself.
        char* argv[] = {arg0, arg1, nullptr};
        // After a failed spawn the id may hold anything; -1 keeps Started false and stops Kill
        // from signalling a stranger.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { Kill(); }
    bool Started() const { return pid_ > 0; }
    // Waiting for the child after the signal means its descriptors and mappings are gone on
    // return, so callers can test at once that the file is free. Resetting the id makes a second
    // call, such as the destructor's, do nothing.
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
    // 500 tries of 20 ms give about 10 seconds before giving up.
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
    // Shows the file is free beforehand, so the later hit is due to the child.
    EXPECT_FALSE(velt::IsHostFileInUse(host));
    Child child("/bin/sleep", host.c_str());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(EventuallyInUse(host));
    ArmLastError();
    EXPECT_FALSE(DeleteFileA("C:\\GAME\\HELD.DAT"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    ArmLastError();
    // A copy may not overwrite a target in use, and the old contents are checked to be intact
    // afterwards.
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
    // The copy lets the running program be a file on drive C:, where DeleteFileA can name it.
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

#if defined(__x86_64__)
// A 64-bit ELF header and its program headers, little-endian.
void Put(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
    if (out.size() < at + bytes) out.resize(at + bytes, '\0');
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

// The result is 58 bytes long, short of the 64 of a full header. The first ProgramHeader call
// writes at 64 and so fills in the zeros between.
std::string ElfHeader(std::uint64_t entry, int programHeaders) {
    std::string elf = std::string("\x7f" "ELF\x02\x01\x01", 7);
    Put(elf, 16, 2, 2);    // ET_EXEC
    Put(elf, 18, 62, 2);   // x86-64
    Put(elf, 20, 1, 4);
    Put(elf, 24, entry, 8);
    Put(elf, 32, 64, 8);   // program headers follow
    Put(elf, 52, 64, 2);
    Put(elf, 54, 56, 2);
    Put(elf, 56, programHeaders, 2);
    return elf;
}

void ProgramHeader(std::string& elf, int index, std::uint32_t type, std::uint32_t flags, std::uint64_t offset,
                   std::uint64_t address, std::uint64_t fileSize, std::uint64_t memorySize) {
    // Entries of 56 bytes follow the 64-byte header, so index 0 starts at 64 and index 1 at 120.
    std::size_t at = 64 + 56 * static_cast<std::size_t>(index);
    Put(elf, at, type, 4);
    Put(elf, at + 4, flags, 4);
    Put(elf, at + 8, offset, 8);
    Put(elf, at + 16, address, 8);
    Put(elf, at + 24, address, 8);
    Put(elf, at + 32, fileSize, 8);
    Put(elf, at + 40, memorySize, 8);
    Put(elf, at + 48, 0x1000, 8);
}

// A process between exec and the mapping of its image runs a program that
// it maps none of. Made to last: a program whose one segment takes nothing
// from its file and which leaves the running to an interpreter of a few
// bytes that waits for a signal.
void WriteUnmappedProgram(const std::string& program, const std::string& interpreter) {
    const std::string code("\xb8\x22\x00\x00\x00\x0f\x05\xeb\xf7", 9);  // for (;;) pause();
    // One program header ends at 64 + 56 = 120, where the code is appended, so the entry point is
    // the load address plus 120. The code must be added after the header call or it would land too
    // early.
    std::string interp = ElfHeader(0x400000 + 120, 1);
    ProgramHeader(interp, 0, 1, 5, 0, 0x400000, 120 + code.size(), 120 + code.size());
    interp += code;
    std::string main = ElfHeader(0x10000000, 2);
    // With two program headers the file's next free byte is 64 + 2 * 56 = 176, which is where the
    // interpreter's path is appended. The size counts its terminating zero.
    ProgramHeader(main, 0, 3, 4, 176, 0, interpreter.size() + 1, interpreter.size() + 1);  // PT_INTERP
    // A file size of zero with 0x1000 bytes of memory gives the kernel a segment to set up without
    // mapping anything from the program file.
    ProgramHeader(main, 1, 1, 6, 0, 0x10000000, 0, 0x1000);                            // PT_LOAD, no file bytes
    main += interpreter + '\0';
    WriteHostFile(interpreter, interp);
    WriteHostFile(program, main);
    ::chmod(interpreter.c_str(), 0755);
    ::chmod(program.c_str(), 0755);
}
#endif

TEST(InUse, ProgramJustStartedCounts) {
#if defined(__x86_64__)
    std::string program = HostC("Game/starter");
    WriteUnmappedProgram(program, HostC("interp"));
    Child child(program, nullptr);
    ASSERT_TRUE(child.Started());
    // There is no waiting here, unlike in the tests around it: the program has to count as in use
    // as soon as it has been started.
    ArmLastError();
    EXPECT_FALSE(DeleteFileA("C:\\Game\\Starter"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    {
        // The same answer is wanted when the query is served from a shared pass.
        velt::InUseScanScope scope;
        EXPECT_TRUE(velt::IsHostFileInUse(program));
    }
    child.Kill();
    EXPECT_TRUE(DeleteFileA("C:\\Game\\Starter"));
#else
    GTEST_SKIP() << "the hand-made program is x86-64 code";
#endif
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
    // A mapping keeps its file after the descriptor is closed, so the next query can only succeed
    // by looking at mappings.
    void* map = ::mmap(nullptr, 10, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(map, MAP_FAILED);
    EXPECT_TRUE(velt::IsHostFileInUse(host));  // mapped, with no descriptor left
    ::munmap(map, 10);
    EXPECT_FALSE(velt::IsHostFileInUse(host));
    // A file that does not exist is reported as not in use, not as an error.
    EXPECT_FALSE(velt::IsHostFileInUse(HostC("missing.dat")));
}

TEST(InUse, ScanScopeTakesOthersFromOnePassAndItselfAfresh) {
    WriteHostFile(HostC("Game/held.dat"), "data");
    WriteHostFile(HostC("own.dat"), "own");
    std::string host = HostC("Game/held.dat");
    Child child("/bin/sleep", host.c_str());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(EventuallyInUse(host));
    // A descriptor of this process's that no handle stands for comes with the pass.
    WriteHostFile(HostC("raw.dat"), "raw");
    int raw = ::open(HostC("raw.dat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    velt::InUseScanScope scope;
    EXPECT_TRUE(velt::IsHostFileInUse(host));
    EXPECT_TRUE(velt::IsHostFileInUse(HostC("raw.dat")));
    ::close(raw);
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

// A descriptor of this process's that was open while the pass ran but is
// closed by the time of the check (a read ahead of a patch install) does not
// hold the file; one still open does.
TEST(InUse, OwnDescriptorClosedSinceThePassHoldsNothing) {
    WriteHostFile(HostC("Game/read.dat"), "read");
    WriteHostFile(HostC("Game/kept.dat"), "kept");
    const std::string read = HostC("Game/read.dat"), kept = HostC("Game/kept.dat");
    const int readFd = ::open(read.c_str(), O_RDONLY | O_CLOEXEC);
    const int keptFd = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readFd, 0);
    ASSERT_GE(keptFd, 0);
    velt::InUseScanScope scope;
    EXPECT_TRUE(velt::IsHostFileInUse(kept));  // the pass is taken by now
    ::close(readFd);
    EXPECT_FALSE(velt::IsHostFileInUse(read));
    EXPECT_TRUE(velt::IsHostFileInUse(kept));
    ::close(keptFd);
}
