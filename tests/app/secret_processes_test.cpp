// Every program of ours that reads the update password or the signing key
// keeps its memory to itself: no core file, and not dumpable, so that no
// other process of the user reads it (its /proc entries become root's;
// ptrace and gcore are refused). Each program is started as a user starts
// it, as an ordinary user, and looked at while it waits for something.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "tests/support/temp_root.h"

namespace fs = std::filesystem;
using namespace velt::test;

namespace {

constexpr uid_t kNobody = 65534;

// The program's uid: ours, or nobody's when we are root (root's /proc
// entries are root's whether or not the program is dumpable).
uid_t ProgramUid() { return ::geteuid() == 0 ? kNobody : ::geteuid(); }

void GiveRootToProgramUser() {
    if (::geteuid() != 0) return;
    const std::string root = std::getenv("VELTPAT_ROOT");
    std::error_code ec;
    EXPECT_EQ(::lchown(root.c_str(), kNobody, kNobody), 0) << root;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        EXPECT_EQ(::lchown(it->path().c_str(), kNobody, kNobody), 0) << it->path();
    }
}

// What the programs wrote, for the message of a failure.
std::string OutputFile() { return std::string(std::getenv("VELTPAT_ROOT")) + "/programs.out"; }

// Starts argv in a process group of its own, core files allowed as on many
// desktops, standard input from a pipe that stays open.
pid_t Start(const std::vector<std::string>& argv, int& stdinWrite) {
    int in[2];
    if (::pipe(in) != 0) return -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::setpgid(0, 0);
        ::dup2(in[0], 0);
        ::close(in[1]);
        const int out = ::open(OutputFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        ::dup2(out, 1);
        ::dup2(out, 2);
        rlimit core{};
        if (::getrlimit(RLIMIT_CORE, &core) == 0) {
            core.rlim_cur = core.rlim_max;
            ::setrlimit(RLIMIT_CORE, &core);
        }
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(126);
        ::setenv("HOME", std::getenv("VELTPAT_ROOT"), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    stdinWrite = in[1];
    return pid;
}

// The soft and hard limit words of the "Max core file size" line.
std::string CoreLimit(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.rfind("Max core file size", 0) == 0) {
            std::string soft, hard;
            std::istringstream(line.substr(26)) >> soft >> hard;
            return soft + " " + hard;
        }
    return "";
}

// Waits (at most 20 s) until the program has turned its core files off,
// the first thing its main does; false when it ended (its wait status in
// ended) or never did.
bool ReachedMain(pid_t pid, int& ended) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &ended, WNOHANG) == pid) return false;
        if (CoreLimit(pid) == "0 0") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A listening socket that never accepts: a server that never greets.
int SilentServer(int& port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 4) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    port = ntohs(a.sin_port);
    return s;
}

// Asked by another process of the program's user, which cannot read the
// program's /proc entries: is its program file in use?
bool InUseForTheUser(const std::string& program) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(2);
        ::_exit(velt::IsHostFileInUse(program) ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(SecretProcesses, KeepTheirMemoryToThemselves) {
    int port = 0;
    const int server = SilentServer(port);
    ASSERT_GE(server, 0);
    const std::string fifo = HostC("key.fifo");
    WriteHostFile(HostC("G/KESTRO.INF"), "[Ident]\r\nShortTitle=Game\r\nVersion=1.0.0.0\r\nPatchVersion=1.0.0.0\r\n");
    WriteHostFile(HostC("G/LANGUAGE.INF"), "[Ident]\r\nTitle=Game\r\nDirName=GAME\r\n");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteHostFile(HostC("archive.exe"), "archive");
    GiveRootToProgramUser();
    const std::string bin = fs::absolute(BinDir()).string() + "/";
    struct Case {
        const char* what;
        std::vector<std::string> argv;
    } cases[] = {
        {"the utility's wizard", {bin + "VELTPat.exe"}},
        {"veltcheck waiting for the server's greeting", {bin + "veltcheck", "127.0.0.1", std::to_string(port), "C:\\G\\"}},
        {"veltreg asking before a delete", {bin + "veltreg", "delete", "HKLM\\SOFTWARE\\KestroWorks\\VELTPatch"}},
        {"veltkey opening its key", {bin + "veltkey", "sign", fifo, HostC("archive.exe")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int stdinWrite = -1;
        const pid_t pid = Start(c.argv, stdinWrite);
        ASSERT_GT(pid, 0);
        int ended = -1;
        ASSERT_TRUE(ReachedMain(pid, ended)) << "wait status " << ended << "\n" << ReadHostFile(OutputFile());
        struct stat st {};
        ASSERT_EQ(::stat(("/proc/" + std::to_string(pid) + "/fd").c_str(), &st), 0);
        // Not dumpable: the kernel gives its private entries to root, not to its
        // user (the world-readable /proc/PID itself stays the user's).
        EXPECT_NE(ProgramUid(), 0u);
        EXPECT_EQ(st.st_uid, 0u);
        // Yet its program counts as in use: the self-update waits on that.
        EXPECT_TRUE(InUseForTheUser(c.argv[0]));
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(stdinWrite);
    }
    ::close(server);
}
