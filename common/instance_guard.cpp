#include "common/instance_guard.h"

#include "platform/process/process.h"
#include "platform/process/threads.h"

CInstanceGuard::~CInstanceGuard() {
    if (held_) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
}

bool CInstanceGuard::Acquire() {
    if (held_) return true;
    if (!mutex_) mutex_ = CreateMutexA(nullptr, FALSE, kInstanceMutexName);
    if (!mutex_) return false;
    // Owned, or left by a run that ended without letting go.
    const DWORD wait = WaitForSingleObject(mutex_, 0);
    held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    return held_;
}
