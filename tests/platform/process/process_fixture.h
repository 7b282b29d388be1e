// Process tests: every case must leave no child of the test behind, neither
// running nor as a zombie. Durations run a hundred times faster.
#pragma once

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/process/process.h"
#include "tests/support/temp_root.h"

namespace velt::test {

// Pids whose parent is this test process.
inline std::vector<pid_t> OwnChildren() {
    std::vector<pid_t> kids;
    std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/children");
    pid_t p;
    while (in >> p) kids.push_back(p);
    // Children of the other threads (the reapers start none) count as well.
    return kids;
}

class ProcessTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("VELTPAT_TIME_SCALE", "100", 1);
        velt::ResetPersonality();
    }

    // Orphaned grandchildren come back to the test, which must then reap them.
    static void AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

    // Waits until an adopted orphan has ended and reaps it.
    static bool ReapOrphan(pid_t pid) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) return true;
            if (r < 0) return kill(pid, 0) != 0;  // not ours, and gone
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Directory of the test programs (cmdline_probe lies beside this one).
    static std::string TestBinDir() {
        std::string own = velt::OwnExecutableHostPath();
        return own.substr(0, own.rfind('/'));
    }
    void TearDown() override {
        // Reaper threads finish their work a moment after a process ends.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!OwnChildren().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(OwnChildren().empty()) << "children left behind";
    }

    // A script written into the root, without execute permission, as a
    // download would leave it.
    static std::string Script(const std::string& relative, const std::string& body) {
        WriteHostFile(HostC(relative), "#!/bin/sh\n" + body);
        chmod(HostC(relative).c_str(), 0644);
        return HostC(relative);
    }

    static bool Start(const std::string& line, PROCESS_INFORMATION& pi, LPCSTR currentDirectory = nullptr) {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
        std::string copy = line;
        return CreateProcessA(nullptr, copy.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                              currentDirectory, &si, &pi);
    }

    static void Close(PROCESS_INFORMATION& pi) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }

    // Waits until a file appears (a started program has got going).
    static bool WaitForFile(const std::string& host) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        struct stat st;
        while (std::chrono::steady_clock::now() < until) {
            if (stat(host.c_str(), &st) == 0 && st.st_size > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    static std::string Sh() { return "Z:\\bin\\sh"; }
};

}  // namespace velt::test
