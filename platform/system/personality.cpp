#include "platform/system/personality.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <mutex>

#include "platform/core/root.h"
#include "platform/system/next_start.h"

namespace velt {

namespace {
std::mutex g_mutex;
bool g_done = false;

void Forget() {
    std::lock_guard lock(g_mutex);
    g_done = false;
}
}  // namespace

void InitPersonality() {
    static bool registered = (RegisterResetHook(&Forget), true);
    (void)registered;
    // Held through the whole set-up, so a second thread returns only when the root is ready.
    std::lock_guard lock(g_mutex);
    if (g_done) return;
    EnsureRoot();
    RunBootQueueIfNewBoot();
    g_done = true;
}

void DisableCoreDumps() {
    // Other processes of the user can no longer read this one's /proc
    // entries, so a shared lock on the program file tells them that it runs.
    static const int program = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (program >= 0) ::flock(program, LOCK_SH);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Last, so that a zero core limit shows that all of it is done.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

}  // namespace velt
