// A thread started by CreateThread behind a handle.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/process/threads.h"
#include "platform/process/waitable.h"

namespace velt {

class ThreadState {
public:
    // Starts the host thread, held before the start routine until the
    // suspend count reaches 0. Null with the last error set on failure.
    static std::shared_ptr<ThreadState> Start(SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                                              bool suspended);
    ~ThreadState();

    DWORD Id() const { return tid_; }
    DWORD Resume();
    bool SetPriority(int priority);
    int Priority();
    DWORD ExitCode();
    // True when the thread ended within the real-time wait (negative: for
    // good); the host thread is then joined, so nothing of it is left.
    bool WaitEnded(long long realMicroseconds);

private:
    ThreadState(LPTHREAD_START_ROUTINE start, LPVOID parameter, bool suspended)
        : start_(start), parameter_(parameter), suspendCount_(suspended ? 1 : 0) {}
    static void* Main(void* self);
    void ApplyPriorityLocked();
    void Join();

    LPTHREAD_START_ROUTINE start_;
    LPVOID parameter_;
    std::shared_ptr<ThreadState> self_;  // the running thread's own reference
    pthread_t native_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    DWORD tid_ = 0;
    DWORD suspendCount_;
    int priority_ = THREAD_PRIORITY_NORMAL;
    bool ended_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
    std::mutex joinMutex_;
    bool joined_ = false;
};

class ThreadObject : public Waitable {
public:
    explicit ThreadObject(std::shared_ptr<ThreadState> state) : state_(std::move(state)) {}
    DWORD Wait(DWORD milliseconds) override;
    ThreadState& State() { return *state_; }

private:
    std::shared_ptr<ThreadState> state_;
};

}  // namespace velt
