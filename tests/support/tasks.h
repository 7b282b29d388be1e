// Counting this process's threads through /proc/self/task. A joined thread's
// tid is cleared before the kernel reaps its task, so /proc may list it a
// moment longer: the counts below wait for the reaping, bounded, rather than
// read a single moment.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace velt::test {

inline int TaskCount() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.is_directory();
    return n;
}

// The count once it equals `expected`, or what it is after 10 s.
inline int TaskCountOnceReaped(int expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int n = TaskCount();
    while (n != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        n = TaskCount();
    }
    return n;
}

// The count with no thread of ours running. The sanitizers' runtimes start a
// thread of their own with the first one, so one is started and reaped first.
inline int SettledTaskCount() {
    std::atomic<pid_t> tid{0};
    std::thread([&] { tid = gettid(); }).join();
    const std::string task = "/proc/self/task/" + std::to_string(tid.load());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::filesystem::exists(task) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return TaskCount();
}

}  // namespace velt::test
