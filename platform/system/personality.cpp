/*
 * Sets up the root once per process, and again after a reset has cleared the flag.
 */
#include "platform/system/personality.h"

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
    const rlimit none{0, 0};
    // Lowering the hard limit as well keeps an unprivileged process from raising it again.
    setrlimit(RLIMIT_CORE, &none);
}

}  // namespace velt
