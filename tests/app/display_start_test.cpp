// The utility started where it cannot reach a display: it says so on
// stderr and ends with an error status, instead of aborting.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using velt::test::BinDir;
using velt::test::HostC;
using velt::test::ReadHostFile;

// A display that no X server here has.
std::string UnusedDisplay() {
    // Either file marks a number as taken: the socket of a server or the lock file it holds. With
    // a lock for 7000 and nothing for 7001, the result is ":7001".
    for (int n = 7000;; ++n) {
        const std::string number = std::to_string(n);
        if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock")) return ":" + number;
    }
}

struct Ended {
    // In -1 the low seven bits are all set, so WIFEXITED is false for it, and a run that timed out
    // fails the same assertion as one killed by a signal.
    int status = -1;  // as waitpid gives it; -1: did not end in time
    std::string err;
};

// The wizard run (no arguments) with these variables (empty: unset).
Ended RunUtilityWith(const std::map<std::string, std::string>& env) {
    const std::string errFile = HostC("stderr.txt");
    const std::string program = fs::absolute(BinDir() + "/VELTPat.exe").string();
    // Read before the fork, so that the child can compare it with its parent afterwards.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died before prctl took effect, no death signal would come. The child then
        // has a different parent and ends itself.
        if (getppid() != parent) _exit(127);
        // A process group of its own lets the timeout kill the utility together with the children
        // that stay in its group.
        setpgid(0, 0);
        // Both cases write to the same file; O_TRUNC keeps the first case's messages out of the
        // second one's result.
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, 2);
        // With a Wayland display still set, Qt could connect there and the run would not fail as
        // the test expects.
        unsetenv("WAYLAND_DISPLAY");
        for (const auto& [k, v] : env) {
            if (v.empty())
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. 127 is an error status too, so it is the message checks
        // in the test that tell this apart from a proper refusal.
        _exit(127);
    }
    Ended ended;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended.status = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            // Collects the killed child so that no zombie is left; status stays -1.
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ended.err = ReadHostFile(errFile);
    return ended;
}

TEST(StartWithoutDisplay, SaysSoAndEndsWithAnErrorStatus) {
    const std::string unused = UnusedDisplay();
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string shown;
    } cases[] = {
        {"no server on the display", {{"DISPLAY", unused}, {"QT_QPA_PLATFORM", ""}}, unused},
        {"X11 asked for, no display set", {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", "xcb"}}, "(DISPLAY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ended ended = RunUtilityWith(c.env);
        // An abort ends the process by a signal, which is not a normal exit, so it stops the test
        // here.
        ASSERT_TRUE(WIFEXITED(ended.status)) << "status " << ended.status << ": " << ended.err;
        EXPECT_NE(WEXITSTATUS(ended.status), 0);
        EXPECT_NE(ended.err.find("VELTPat: Keine Verbindung zur Anzeige " + c.shown), std::string::npos) << ended.err;
        EXPECT_NE(ended.err.find("VELTPat: cannot connect to the display " + c.shown), std::string::npos) << ended.err;
        // This is the wording of Qt's own complaint. Its absence shows that the utility noticed
        // the missing display before Qt tried to connect.
        EXPECT_EQ(ended.err.find("could not connect to display"), std::string::npos) << ended.err;
    }
}

}  // namespace
