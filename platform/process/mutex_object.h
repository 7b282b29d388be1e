// Mutexes behind handles. An unnamed one lives in this process; a named one
// lives in a small shared file under the personality root, so that every
// process of that root opening the name shares it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/process/waitable.h"

namespace velt {

// What a mutex is, in memory that every process sharing it maps: a robust
// pthread mutex (an owner that ends while holding it hands it over as
// abandoned instead of blocking every waiter for good), its owner's thread
// id and the owner's recursion count.
struct MutexState {
    pthread_mutex_t mutex;
    std::atomic<int> owner;
    int count;  // only the owner touches it
};

class MutexCore {
public:
    virtual ~MutexCore() = default;
    DWORD Wait(DWORD milliseconds);
    // False when the calling thread does not own it.
    bool Release();

protected:
    static void Init(MutexState* state);
    MutexState* state_ = nullptr;
};

// The mutex of a name for this process; existed says whether another
// process, or another handle of this one, already had it open.
std::shared_ptr<MutexCore> OpenNamedMutex(const std::string& name, bool& existed);
std::shared_ptr<MutexCore> NewLocalMutex();

class MutexObject : public Waitable {
public:
    explicit MutexObject(std::shared_ptr<MutexCore> core) : core_(std::move(core)) {}
    DWORD Wait(DWORD milliseconds) override { return core_->Wait(milliseconds); }
    MutexCore& Core() { return *core_; }

private:
    std::shared_ptr<MutexCore> core_;
};

}  // namespace velt
