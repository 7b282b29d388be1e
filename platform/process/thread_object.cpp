#include "platform/process/thread_object.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>

#include "platform/system/clock.h"

namespace velt {

std::shared_ptr<ThreadState> ThreadState::Start(SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                                                bool suspended) {
    std::shared_ptr<ThreadState> state(new ThreadState(start, parameter, suspended));
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize > 0) pthread_attr_setstacksize(&attr, std::max<SIZE_T>(stackSize, PTHREAD_STACK_MIN));
    // Set before pthread_create, because Main takes this reference as soon as it runs.
    state->self_ = state;
    int rc = pthread_create(&state->native_, &attr, &ThreadState::Main, state.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        state->self_.reset();
        SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The id is the host thread's, so GetCurrentThreadId inside agrees.
    std::unique_lock lock(state->mutex_);
    // Main sets tid_ before it waits out a suspension, so this returns for a suspended thread too.
    // Id() can then read tid_ without a lock, as it does not change again.
    state->changed_.wait(lock, [&] { return state->tid_ != 0; });
    return state;
}

void* ThreadState::Main(void* raw) {
    auto* state = static_cast<ThreadState*>(raw);
    std::shared_ptr<ThreadState> self;
    {
        std::unique_lock lock(state->mutex_);
        // Moving the reference into a local ends the self-ownership and keeps the state alive
        // until Main returns, even when every handle is closed. self is declared outside the
        // locked blocks, so mutex_ is released before the state can be destroyed.
        self = std::move(state->self_);
        state->tid_ = static_cast<DWORD>(::gettid());
        state->changed_.notify_all();
        state->changed_.wait(lock, [&] { return state->suspendCount_ == 0; });
        state->ApplyPriorityLocked();
    }
    DWORD code = state->start_(state->parameter_);
    {
        std::lock_guard lock(state->mutex_);
        state->exitCode_ = code;
        state->ended_ = true;
        state->changed_.notify_all();
    }
    return nullptr;
}

ThreadState::~ThreadState() {
    std::lock_guard lock(joinMutex_);
    if (joined_) return;
    // The last reference may be the thread's own; it cannot join itself.
    if (ended_ && !pthread_equal(native_, pthread_self())) {
        pthread_join(native_, nullptr);
    } else {
        pthread_detach(native_);
    }
}

// Waiters queue on joinMutex_: the first one joins, the others then see joined_ and return, since
// joining a pthread twice is undefined.
void ThreadState::Join() {
    std::lock_guard lock(joinMutex_);
    if (joined_ || pthread_equal(native_, pthread_self())) return;
    pthread_join(native_, nullptr);
    joined_ = true;
}

DWORD ThreadState::Resume() {
    std::lock_guard lock(mutex_);
    DWORD previous = suspendCount_;
    // The test for 0 keeps the unsigned count from wrapping: for a thread created suspended the
    // first call returns 1 and lets it run, a further call returns 0 and changes nothing.
    if (suspendCount_ > 0 && --suspendCount_ == 0) changed_.notify_all();
    return previous;
}

// Linux lets an unprivileged thread lower its priority but not raise it
// again, so only the lower levels become a nice value; the level itself is
// kept for GetThreadPriority.
void ThreadState::ApplyPriorityLocked() {
    int nice = 0;
    if (priority_ <= THREAD_PRIORITY_IDLE) {
        nice = 19;
    } else if (priority_ == THREAD_PRIORITY_LOWEST) {
        nice = 10;
    } else if (priority_ == THREAD_PRIORITY_BELOW_NORMAL) {
        nice = 5;
    }
    int current = getpriority(PRIO_PROCESS, static_cast<id_t>(tid_));
    // The nice value only goes up: after LOWEST (10), NORMAL asks for 0 and the thread stays at
    // 10, while IDLE still moves it to 19.
    if (nice > current) setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), nice);
}

bool ThreadState::SetPriority(int priority) {
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
        break;
    default:
        return false;
    }
    std::lock_guard lock(mutex_);
    priority_ = priority;
    // A suspended thread gets its level in Main. Once a thread has ended, the system may give its
    // id to another thread, which must not be touched.
    if (suspendCount_ == 0 && !ended_) ApplyPriorityLocked();
    return true;
}

int ThreadState::Priority() {
    std::lock_guard lock(mutex_);
    return priority_;
}

DWORD ThreadState::ExitCode() {
    std::lock_guard lock(mutex_);
    return exitCode_;
}

bool ThreadState::WaitEnded(long long realMicroseconds) {
    {
        std::unique_lock lock(mutex_);
        auto ended = [this] { return ended_; };
        if (realMicroseconds < 0) {
            changed_.wait(lock, ended);
        } else if (!changed_.wait_for(lock, std::chrono::microseconds(realMicroseconds), ended)) {
            return false;
        }
    }
    Join();
    return true;
}

DWORD ThreadObject::Wait(DWORD milliseconds) {
    // INFINITE is singled out before scaling and becomes -1, which WaitEnded takes as no limit.
    long long wait = milliseconds == INFINITE ? -1 : ScaledMicroseconds(milliseconds);
    return state_->WaitEnded(wait) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

}  // namespace velt

namespace {
std::shared_ptr<velt::ThreadObject> LookupThread(HANDLE thread) {
    auto object = velt::LookupHandleAs<velt::ThreadObject>(thread);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}
}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = velt::ThreadState::Start(stackSize, start, parameter, (creationFlags & CREATE_SUSPENDED) != 0);
    if (!state) return nullptr;
    if (threadId) *threadId = state->Id();
    return velt::NewHandle(std::make_shared<velt::ThreadObject>(std::move(state)));
}

DWORD ResumeThread(HANDLE thread) {
    auto object = LookupThread(thread);
    return object ? object->State().Resume() : 0xFFFFFFFFu;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    auto object = LookupThread(thread);
    if (!object) return FALSE;
    if (!object->State().SetPriority(priority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    auto object = LookupThread(thread);
    // The error value lies outside the levels SetPriority accepts, so it cannot be mistaken for
    // one.
    return object ? object->State().Priority() : THREAD_PRIORITY_ERROR_RETURN;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto object = LookupThread(thread);
    if (!object) return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = object->State().ExitCode();
    return TRUE;
}

namespace {

// gettid is a system call: every mutex wait and release asks for the id, a
// fetch job once per 4096-byte chunk. Each thread keeps its own; a forked
// child (whose one thread has a new id) counts a new generation.
std::atomic<unsigned> g_forkGeneration{0};
void CountFork() { g_forkGeneration.fetch_add(1, std::memory_order_relaxed); }
std::once_flag g_forkHandler;

struct ThreadIdCache {
    unsigned generation = 0;
    pid_t id = 0;
};
thread_local ThreadIdCache t_threadId;

}  // namespace

DWORD GetCurrentThreadId() {
    std::call_once(g_forkHandler, [] { pthread_atfork(nullptr, nullptr, &CountFork); });
    const unsigned generation = g_forkGeneration.load(std::memory_order_relaxed);
    if (t_threadId.id == 0 || t_threadId.generation != generation) {
        t_threadId.id = ::gettid();
        t_threadId.generation = generation;
    }
    return static_cast<DWORD>(t_threadId.id);
}
