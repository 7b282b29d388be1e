/*
 * Each started child gets a detached thread that sleeps until the child ends, stores its exit code
 * and wakes the waiters. That result, the end flag and the termination request are shared under
 * one mutex, so a kill and the reap cannot overlap.
 */
#include "platform/process/process_object.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/system/clock.h"

namespace velt {

std::shared_ptr<ProcessState> ProcessState::Watch(pid_t pid, bool ownGroup) {
    std::shared_ptr<ProcessState> state(new ProcessState(pid, ownGroup));
    // The thread's copy of the pointer keeps the state alive until the reap, even after both
    // handles are closed.
    std::thread([state] { state->Reap(); }).detach();
    return state;
}

void ProcessState::Reap() {
    // Wait without reaping first: until the reap happens under the lock the
    // pid stays taken, so Terminate can never signal a reused pid.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard lock(mutex_);
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r == pid_ && WIFEXITED(status)) {
        exitCode_ = static_cast<DWORD>(WEXITSTATUS(status));
    } else if (r == pid_ && WIFSIGNALED(status)) {
        // A child that died of SIGSEGV (11) reports 139; one killed through Terminate reports the
        // code given there instead of 137.
        exitCode_ = terminated_ ? terminateCode_ : static_cast<DWORD>(128 + WTERMSIG(status));
    } else {
        exitCode_ = terminated_ ? terminateCode_ : 1;  // reaped elsewhere
    }
    exited_ = true;
    ended_.notify_all();
}

bool ProcessState::WaitEnded(long long realMicroseconds) {
    std::unique_lock lock(mutex_);
    if (realMicroseconds < 0) {
        ended_.wait(lock, [this] { return exited_; });
        return true;
    }
    return ended_.wait_for(lock, std::chrono::microseconds(realMicroseconds), [this] { return exited_; });
}

bool ProcessState::Ended() {
    std::lock_guard lock(mutex_);
    return exited_;
}

DWORD ProcessState::ExitCode() {
    std::lock_guard lock(mutex_);
    return exitCode_;
}

bool ProcessState::Terminate(UINT exitCode) {
    std::lock_guard lock(mutex_);
    if (exited_) return false;
    // The first caller's code stays; later calls only signal again.
    if (!terminated_) {
        terminated_ = true;
        terminateCode_ = exitCode;
    }
    // A negative pid addresses the whole group; if that fails, the process alone is signalled.
    if (!ownGroup_ || ::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
    return true;
}

DWORD ProcessObject::Wait(DWORD milliseconds) {
    long long us = milliseconds == INFINITE ? -1 : ScaledMicroseconds(milliseconds);
    return state_->WaitEnded(us) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

}  // namespace velt
