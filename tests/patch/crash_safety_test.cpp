// Installation killed at random moments: every target is afterwards the old
// file or the new one, whole (a missing target: missing or the new one).
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/patch/patch_test_support.h"
#include "tests/support/temp_root.h"

// Lets one installation run undisturbed to learn how long it takes, then repeats it 200 times with
// a kill after a random delay, and compares what lies at the targets with the old and the new
// contents. One list of pairs feeds the reset, the child's command line and the checks.
// ResetTargets has to come before each run, because the run before it has changed the targets.
// StartInstaller returns after the child's first output byte, so the delay counts from there.
extern char** environ;

using namespace velt::test;
namespace fs = std::filesystem;

namespace {

struct Pair {
    std::string name;
    std::string oldBytes;  // empty: no file at the target
    std::string newBytes;
};

// Each line carries its own offset: tag "old DATA0.DAT" gives "old DATA0.DAT 0", then "old
// DATA0.DAT 16", as the first line is 16 bytes long. A lost or shifted block therefore changes the
// contents. The last line is cut to reach exactly size bytes.
std::string Pattern(const std::string& tag, std::size_t size) {
    std::string s;
    while (s.size() < size) s += tag + " " + std::to_string(s.size()) + "\n";
    s.resize(size);
    return s;
}

std::vector<Pair> MakePairs() {
    std::vector<Pair> pairs;
    for (int i = 0; i < 8; ++i) {
        std::string name = "DATA" + std::to_string(i) + ".DAT";
        // Sizes run from 98304 to 147311 bytes. The new file is 4099 bytes longer, so a new file
        // cut to the old length or an old file with a new tail matches neither.
        std::size_t size = 96 * 1024 + static_cast<std::size_t>(i) * 7001;
        pairs.push_back({name, Pattern("old " + name, size), Pattern("new " + name, size + 4099)});
    }
    pairs.push_back({"GAME.DLL", DllBytes("v1_0_0_2.dll", Pattern("OLD", 64 * 1024)),
                     DllBytes("v1_0_0_3.dll", Pattern("NEW", 80 * 1024))});
    // Equal versions: the installer keeps the old file here, so a complete run replaces 11 of the
    // 12 targets.
    pairs.push_back({"SAME.DLL", DllBytes("v1_0_0_3.dll", "OLD"), DllBytes("v1_0_0_3.dll", "NEW")});
    pairs.push_back({"FRESH1.DAT", "", Pattern("fresh 1", 50000)});
    pairs.push_back({"FRESH2.DAT", "", Pattern("fresh 2", 150000)});
    return pairs;
}

void ResetTargets(const std::vector<Pair>& pairs) {
    // Removing the whole directory also clears the FRESH files and whatever a killed run left
    // beside the targets.
    fs::remove_all(HostC("KESTRO/GAME"));
    for (const Pair& p : pairs) {
        if (!p.oldBytes.empty()) WriteHostFile(HostC("KESTRO/GAME/" + p.name), p.oldBytes);
        WriteHostFile(HostC("KESTRO/PATCH/" + p.name), p.newBytes);
    }
}

// Starts install_child; returns its pid once it has begun installing.
pid_t StartInstaller(const std::vector<Pair>& pairs) {
    std::vector<std::string> args = {"install_child"};
    for (const Pair& p : pairs) {
        args.push_back("C:\\KESTRO\\GAME\\" + p.name);
        args.push_back("C:\\KESTRO\\PATCH\\" + p.name);
    }
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not grow or go away before posix_spawn
    // has returned.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe; its first byte is the sign that it has begun.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    std::string program = BinDir() + "/../tests/bin/install_child";
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before the read. Otherwise a child that dies without
    // writing would never give end of file, and read would block for good.
    close(fds[1]);
    char started;
    // End of file or an error instead of a byte means the child never got going; it is reaped
    // here, so the caller has just -1 to deal with.
    if (pid > 0 && read(fds[0], &started, 1) != 1) {
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    close(fds[0]);
    return pid;
}

}  // namespace

TEST(CrashSafety, KilledInstallationLeavesOldOrNewFilesWhole) {
    const std::vector<Pair> pairs = MakePairs();

    // How long an installation runs when nothing stops it.
    ResetTargets(pairs);
    auto begin = std::chrono::steady_clock::now();
    pid_t pid = StartInstaller(pairs);
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    // This span includes starting the process, while the delays below begin after the start byte.
    // Some delays can therefore outlast the installation.
    auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const Pair& p : pairs) {
        std::string expected = p.name == "SAME.DLL" ? p.oldBytes : p.newBytes;
        ASSERT_EQ(ReadHostFile(HostC("KESTRO/GAME/" + p.name)), expected) << p.name;
    }

    // The fixed seed repeats the same random sequence; the delays still scale with the measured
    // span, which is taken as at least 2000 microseconds.
    std::mt19937 random(20240917);
    std::uniform_int_distribution<long> moment(0, std::max<long>(span.count(), 2000));
    int killed = 0, mixed = 0;
    const int kTrials = 200;
    for (int trial = 0; trial < kTrials; ++trial) {
        ResetTargets(pairs);
        pid = StartInstaller(pairs);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        // A child that has already finished stays a zombie until waitpid, so its pid cannot belong
        // to another process yet.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        // False when the child finished before the signal; such a trial still has its files
        // checked but does not count as a kill.
        if (WIFSIGNALED(status)) ++killed;
        int replaced = 0;
        for (const Pair& p : pairs) {
            std::string host = HostC("KESTRO/GAME/" + p.name);
            bool exists = fs::exists(host);
            std::string now = exists ? ReadHostFile(host) : std::string();
            if (p.oldBytes.empty()) {
                EXPECT_TRUE(!exists || now == p.newBytes) << "trial " << trial << ": " << p.name;
            } else {
                EXPECT_TRUE(exists && (now == p.oldBytes || now == p.newBytes)) << "trial " << trial << ": " << p.name;
            }
            if (exists && now == p.newBytes) ++replaced;
        }
        // SAME.DLL keeps its old bytes, so 11 replaced files mean a finished run and 1 to 10 one
        // stopped between files. This number is recorded and not asserted, as it depends on
        // timing.
        if (replaced > 0 && replaced < static_cast<int>(pairs.size()) - 1) ++mixed;
    }
    RecordProperty("killed", killed);
    RecordProperty("interrupted_midway", mixed);
    // The kills must have landed while the child worked, or nothing was shown.
    EXPECT_GT(killed, 0);
}
