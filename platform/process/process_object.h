// A started process behind a handle. A thread of its own reaps it as soon as
// it ends, so no child is ever left a zombie, whether or not anyone waits.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/process/waitable.h"

namespace velt {

class ProcessState {
public:
    // Starts the reaper of the child pid, which leads its process group
    // when ownGroup is set.
    static std::shared_ptr<ProcessState> Watch(pid_t pid, bool ownGroup);

    pid_t Pid() const { return pid_; }
    // True when it ended within the real-time wait (negative: for good).
    bool WaitEnded(long long realMicroseconds);
    bool Ended();
    DWORD ExitCode();  // STILL_ACTIVE while it runs
    // Kills the process (with its group when it has its own); false when it
    // had already ended.
    bool Terminate(UINT exitCode);

private:
    ProcessState(pid_t pid, bool ownGroup) : pid_(pid), ownGroup_(ownGroup) {}
    void Reap();

    pid_t pid_;
    bool ownGroup_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool exited_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
    bool terminated_ = false;
    UINT terminateCode_ = 0;
};

// The process handle and the thread handle both hold one of these.
class ProcessObject : public Waitable {
public:
    ProcessObject(std::shared_ptr<ProcessState> state, bool isThread) : state_(std::move(state)), isThread_(isThread) {}
    DWORD Wait(DWORD milliseconds) override;
    ProcessState& State() { return *state_; }
    bool IsThread() const { return isThread_; }

private:
    std::shared_ptr<ProcessState> state_;
    bool isThread_;
};

}  // namespace velt
