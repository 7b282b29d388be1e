// Threads, their suspension, priorities and waits; mutexes within this
// process and shared by name with a second process of the same root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "platform/core/root.h"
#include "platform/process/library.h"
#include "platform/process/process.h"
#include "platform/process/threads.h"
#include "platform/system/clock.h"
#include "tests/support/tasks.h"

namespace {

// State shared by a test and its thread. It lives on the test's stack, so the test has to wait for
// the thread, by its handle or through ending, before it returns.
struct Probe {
    std::atomic<bool> ran{false};
    std::atomic<DWORD> id{0};
    HANDLE release = nullptr;  // a mutex the thread waits for before it ends
    // Set only on the path with a release mutex, after the thread has given that back.
    std::promise<void> ending;
};

// Thread routine that notes its id and that it ran. With a release mutex it then blocks until the
// test lets go, which keeps it running for as long as the test wants. The return value becomes the
// thread's exit code.
DWORD WINAPI ProbeMain(LPVOID parameter) {
    auto* probe = static_cast<Probe*>(parameter);
    probe->id = GetCurrentThreadId();
    probe->ran = true;
    if (probe->release) {
        WaitForSingleObject(probe->release, INFINITE);
        ReleaseMutex(probe->release);
        probe->ending.set_value();
    }
    return 42;
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResumeAndIsGoneAfterTheWait) {
    int before = velt::test::SettledTaskCount();
    Probe probe;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, ProbeMain, &probe, CREATE_SUSPENDED, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    // A zero timeout tells the state without blocking, which an endless wait on a suspended thread
    // would do.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_FALSE(probe.ran);
    // The result is the suspend count before the call: 1 for the suspended thread, then 0, which
    // is no error.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(probe.ran);
    EXPECT_EQ(probe.id, id);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    // Compared while the handle is still open: the wait must be enough for the thread to be gone,
    // without CloseHandle.
    EXPECT_EQ(velt::test::TaskCountOnceReaped(before), before);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(Threads, HandleClosedWhileRunningLetsTheThreadFinish) {
    Probe probe;
    // Owned by the test from the start, so the thread is still blocked when its handle is closed.
    probe.release = CreateMutexA(nullptr, TRUE, nullptr);
    HANDLE thread = CreateThread(nullptr, 64 * 1024, ProbeMain, &probe, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_TRUE(ReleaseMutex(probe.release));
    // The thread takes the mutex and gives it back on its way out.
    probe.ending.get_future().wait();
    // WAIT_OBJECT_0 and not WAIT_ABANDONED: the thread released the mutex before it ended.
    EXPECT_EQ(WaitForSingleObject(probe.release, 0), WAIT_OBJECT_0);
    CloseHandle(probe.release);
}

TEST(Threads, PrioritiesAndBadHandles) {
    Probe probe;
    // Suspended so that the thread cannot end before its priority has been read and set.
    HANDLE thread = CreateThread(nullptr, 0, ProbeMain, &probe, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_BELOW_NORMAL);
    SetLastError(0xDEAD);
    EXPECT_FALSE(SetThreadPriority(thread, 7));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ResumeThread(thread);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);

    // The handle is closed by now, and each call has its own failure value. The sentinel is set
    // before each, so that an error from the previous call cannot count.
    SetLastError(0xDEAD);
    EXPECT_EQ(ResumeThread(thread), 0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0xDEAD);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ERROR_RETURN);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0xDEAD);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0xDEAD);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Returns the result of the wait as the thread's exit code. A mutex it gets is not released, so
// the thread ends as its owner.
DWORD WINAPI TryTake(LPVOID mutex) { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); }

// Runs the routine to its end on another thread and returns its exit code. Asking from the test's
// own thread would prove nothing, because an owner can take its mutex again.
DWORD RunOnThread(LPTHREAD_START_ROUTINE routine, HANDLE mutex) {
    HANDLE thread = CreateThread(nullptr, 0, routine, mutex, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer does not follow a robust mutex handed on after its owner
// thread ended, and takes the new owner's release for a wrong one.
constexpr bool kAbandonedInProcess = false;
#else
constexpr bool kAbandonedInProcess = true;
#endif

TEST(Mutexes, RecursiveOwnershipWithinTheProcess) {
    // The cast gives both entries one type, without which the list could not be deduced. The name
    // with a colon and slashes has to work like any other.
    for (const char* name : {static_cast<const char*>(nullptr), "http://ads.example.com/a.jpg"}) {
        SCOPED_TRACE(name ? name : "unnamed");
        SetLastError(0xDEAD);
        HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
        ASSERT_NE(mutex, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        // The mutex is now held twice, once from its creation and once from this wait. One release
        // leaves it owned, the second frees it and the third is refused.
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursion
        EXPECT_EQ(RunOnThread(TryTake, mutex), WAIT_TIMEOUT);
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_EQ(RunOnThread(TryTake, mutex), WAIT_TIMEOUT);
        EXPECT_TRUE(ReleaseMutex(mutex));
        SetLastError(0xDEAD);
        EXPECT_FALSE(ReleaseMutex(mutex));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
        // A thread that ends owning it hands it on as abandoned.
        if (kAbandonedInProcess) {
            EXPECT_EQ(RunOnThread(TryTake, mutex), WAIT_OBJECT_0);
            // An abandoned mutex still passes to the waiter, which therefore has to release it.
            EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
            EXPECT_TRUE(ReleaseMutex(mutex));
        }
        EXPECT_TRUE(CloseHandle(mutex));
    }
}

TEST(Mutexes, OneNameOneMutexWithinTheProcess) {
    HANDLE first = CreateMutexA(nullptr, TRUE, "VELTPat one");
    ASSERT_NE(first, nullptr);
    SetLastError(0xDEAD);
    HANDLE second = CreateMutexA(nullptr, TRUE, "VELTPat one");  // not owned: it existed
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(RunOnThread(TryTake, second), WAIT_TIMEOUT);
    // Both handles lead to one mutex held once. Had the second creation counted as a further hold,
    // the release through first would succeed.
    EXPECT_TRUE(ReleaseMutex(second));
    EXPECT_FALSE(ReleaseMutex(first));
    EXPECT_EQ(RunOnThread(TryTake, second), WAIT_OBJECT_0);  // and abandoned by that thread
    CloseHandle(first);
    CloseHandle(second);
    SetLastError(0xDEAD);
    // With both handles closed the name is free, so this creates a new mutex and reports no
    // existing one.
    HANDLE again = CreateMutexA(nullptr, FALSE, "VELTPat one");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(again);

    SetLastError(0xDEAD);
    // One character more than the 260 of MAX_PATH.
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, std::string(261, 'x').c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
    SetLastError(0xDEAD);
    EXPECT_FALSE(ReleaseMutex(reinterpret_cast<HANDLE>(0x7FFC)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// The probe program in a second process, spoken to through its input and
// output lines.
class Peer {
public:
    // Starts the probe with its input and output on two pipes. With O_CLOEXEC the probe keeps only
    // the copies made by dup2; if it also held the write end of its own input, it would never see
    // that input end.
    explicit Peer(const std::string& name) {
        int in[2], out[2];
        EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        std::string exe = velt::OwnExecutableHostPath();
        std::string probe = exe.substr(0, exe.rfind('/') + 1) + "mutex_probe";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            execl(probe.c_str(), probe.c_str(), name.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl failed. _exit leaves out the exit handlers and stream buffers
            // copied from the test process.
            _exit(127);
        }
        // The parent gives up the peer's ends. With out[1] still open here, Line would block after
        // the peer has ended and never return "(end)".
        close(in[0]);
        close(out[1]);
        toPeer_ = in[1];
        fromPeer_ = fdopen(out[0], "r");
    }
    // The input is closed first, since its end is what makes a peer still reading leave its loop;
    // waiting before that would hang.
    ~Peer() {
        close(toPeer_);
        fclose(fromPeer_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    // Blocks until the peer has written a line, and returns it without the newline.
    std::string Line() {
        char buffer[128] = "";
        if (!fgets(buffer, sizeof buffer, fromPeer_)) return "(end)";
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }
    void Say(const std::string& line) { EXPECT_EQ(write(toPeer_, (line + "\n").data(), line.size() + 1), static_cast<ssize_t>(line.size() + 1)); }

private:
    pid_t pid_;
    int toPeer_;
    FILE* fromPeer_;
};

TEST(Mutexes, NamedMutexIsSharedWithAnotherProcessOfTheRoot) {
    const std::string name = "ftp://ads.example.com/banner/AdBanner.adl";
    {
        // The peer goes first, and its two lines are read before the test opens the mutex, so it
        // is known to own it by then.
        Peer peer(name);
        EXPECT_EQ(peer.Line(), "existed=0");
        EXPECT_EQ(peer.Line(), "owned=0");
        SetLastError(0xDEAD);
        HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
        ASSERT_NE(mutex, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
        peer.Say("release");
        // Read before the endless wait, so a release that failed is reported.
        EXPECT_EQ(peer.Line(), "released=1");
        EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(mutex));
        CloseHandle(mutex);
    }
    {
        // Both closed it: the name is new again; a peer ending while it
        // owns the mutex leaves it abandoned.
        SetLastError(0xDEAD);
        HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        Peer peer(name);
        EXPECT_EQ(peer.Line(), "existed=1");
        EXPECT_EQ(peer.Line(), "owned=0");
        peer.Say("exit");
        // The peer left without releasing, and its closed output shows that it has ended. The
        // test's own handle keeps the mutex in being, so the wait below finds it abandoned.
        EXPECT_EQ(peer.Line(), "(end)");
        EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_ABANDONED);
        EXPECT_TRUE(ReleaseMutex(mutex));
        CloseHandle(mutex);
    }
}

TEST(Libraries, NamesAndMissingOnes) {
    // A plain name is put in lower case, loses .dll if it has it and becomes lib<name>.so. A name
    // with a path or another extension gives an empty string, as does an empty name.
    struct Case {
        const char* windows;
        const char* host;
    } cases[] = {
        {"wininet.dll", "libwininet.so"}, {"ICMP.DLL", "libicmp.so"}, {"Icmp", "libicmp.so"},
        {"C:\\WINDOWS\\ICMP.DLL", ""},    {"a/b.dll", ""},             {"x.exe", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(velt::HostLibraryName(c.windows), c.host) << c.windows;

    SetLastError(0xDEAD);
    EXPECT_EQ(LoadLibraryA("NOSUCHLIB.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    SetLastError(0xDEAD);
    EXPECT_EQ(GetProcAddress(nullptr, "InternetOpenA"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
