#include "platform/process/mutex_object.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <mutex>

#include "platform/core/root.h"
#include "platform/process/threads.h"
#include "platform/system/clock.h"

namespace velt {

void MutexCore::Init(MutexState* state) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutex_init(&state->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    new (&state->owner) std::atomic<int>(0);
    state->count = 0;
}

// Windows mutexes are recursive: the owner's further waits only count.
DWORD MutexCore::Wait(DWORD milliseconds) {
    const int self = static_cast<int>(GetCurrentThreadId());
    if (state_->owner.load() == self) {
        ++state_->count;
        return WAIT_OBJECT_0;
    }
    int rc;
    if (milliseconds == INFINITE) {
        rc = pthread_mutex_lock(&state_->mutex);
    } else {
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        long long us = ScaledMicroseconds(milliseconds);
        long long ns = deadline.tv_nsec + (us % 1000000) * 1000;
        deadline.tv_sec += static_cast<time_t>(us / 1000000 + ns / 1000000000);
        deadline.tv_nsec = static_cast<long>(ns % 1000000000);
        rc = pthread_mutex_timedlock(&state_->mutex, &deadline);
    }
    if (rc == EOWNERDEAD) pthread_mutex_consistent(&state_->mutex);
    if (rc == 0 || rc == EOWNERDEAD) {
        state_->owner.store(self);
        state_->count = 1;
        return rc == 0 ? WAIT_OBJECT_0 : WAIT_ABANDONED;
    }
    if (rc == ETIMEDOUT) return WAIT_TIMEOUT;
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

bool MutexCore::Release() {
    if (state_->owner.load() != static_cast<int>(GetCurrentThreadId())) return false;
    if (--state_->count == 0) {
        state_->owner.store(0);
        pthread_mutex_unlock(&state_->mutex);
    }
    return true;
}

namespace {

class LocalMutex : public MutexCore {
public:
    LocalMutex() {
        state_ = new MutexState;
        Init(state_);
    }
    ~LocalMutex() override {
        // Windows lets the last handle go while the mutex is owned.
        const int owner = state_->owner.load();
        if (owner == static_cast<int>(GetCurrentThreadId())) {
            state_->owner.store(0);
            pthread_mutex_unlock(&state_->mutex);
        } else if (owner != 0) {
            // Another thread holds it: its robust list points here, and the
            // kernel writes there when that thread ends. Left allocated.
            return;
        }
        pthread_mutex_destroy(&state_->mutex);
        delete state_;
    }
};

// The file of a name holds the mutex. Every process that has it open holds
// a shared OFD lock on it; whoever gets the exclusive lock without waiting
// is alone with it, so it may be set up afresh (first opener) or removed
// (last closer). Lock conversions of OFD locks are atomic.
bool TryLock(int fd, short type, bool wait) {
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    int rc;
    while ((rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

std::string NameFile(const std::string& name) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return StateDir() + "/mutexes/" + text;
}

class NamedMutex : public MutexCore {
public:
    static bool InitFile(int fd) {
        void* map = mmap(nullptr, sizeof(MutexState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) return false;
        Init(static_cast<MutexState*>(map));
        munmap(map, sizeof(MutexState));
        return true;
    }

    NamedMutex(std::string name, std::string path, int fd, void* map)
        : name_(std::move(name)), path_(std::move(path)), fd_(fd), map_(map) {
        state_ = static_cast<MutexState*>(map_);
    }
    ~NamedMutex() override;

private:
    std::string name_;
    std::string path_;
    int fd_;
    void* map_;
};

std::mutex tableMutex;
std::map<std::string, std::weak_ptr<NamedMutex>>& Table() {
    static auto* table = new std::map<std::string, std::weak_ptr<NamedMutex>>;
    return *table;
}

NamedMutex::~NamedMutex() {
    std::lock_guard lock(tableMutex);
    auto it = Table().find(name_);
    if (it != Table().end() && it->second.expired()) Table().erase(it);
    // As for an unnamed mutex: released when this thread holds it, and left
    // mapped when another thread of this process does.
    const int owner = state_->owner.load();
    if (owner == static_cast<int>(GetCurrentThreadId())) {
        state_->owner.store(0);
        pthread_mutex_unlock(&state_->mutex);
    }
    if (owner == 0 || owner == static_cast<int>(GetCurrentThreadId())) munmap(map_, sizeof(MutexState));
    if (TryLock(fd_, F_WRLCK, false)) unlink(path_.c_str());
    close(fd_);
}

constexpr mode_t kFileMode = 0600;

bool InitFileMutex(int fd) { return NamedMutex::InitFile(fd); }

// Opens the file of a name, making it when it is missing: a new file is
// set up under a scratch name and linked into place, so nobody ever maps a
// mutex that is not initialised yet. -1 with the last error on failure.
int OpenFile(const std::string& path, bool& existed) {
    std::string dir = path.substr(0, path.rfind('/'));
    mkdir(dir.c_str(), 0700);
    for (;;) {
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            std::string scratch = path + ".new" + std::to_string(getpid()) + "-" + std::to_string(GetCurrentThreadId());
            fd = open(scratch.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kFileMode);
            if (fd < 0) break;
            bool ready = ftruncate(fd, sizeof(MutexState)) == 0 && InitFileMutex(fd);
            ready = ready && TryLock(fd, F_RDLCK, false);
            bool linked = ready && link(scratch.c_str(), path.c_str()) == 0;
            unlink(scratch.c_str());
            if (linked) {
                existed = false;
                return fd;
            }
            close(fd);
            if (!ready) break;
            continue;  // another process made it first
        }
        if (fd < 0) break;
        if (TryLock(fd, F_WRLCK, false)) {
            // Alone with a file left behind by a process that ended: nobody
            // has it mapped, so it starts from a clean mutex.
            existed = false;
            InitFileMutex(fd);
            TryLock(fd, F_RDLCK, false);
        } else {
            existed = true;
            TryLock(fd, F_RDLCK, true);
        }
        // A last closer may have removed the file meanwhile.
        struct stat opened{}, named{};
        if (fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev) {
            return fd;
        }
        close(fd);
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
}

}  // namespace

std::shared_ptr<MutexCore> NewLocalMutex() { return std::make_shared<LocalMutex>(); }

std::shared_ptr<MutexCore> OpenNamedMutex(const std::string& name, bool& existed) {
    std::unique_lock lock(tableMutex);
    auto it = Table().find(name);
    if (it != Table().end()) {
        if (auto core = it->second.lock()) {
            existed = true;
            return core;
        }
    }
    std::string path = NameFile(name);
    bool fileExisted = false;
    int fd = OpenFile(path, fileExisted);
    if (fd < 0) return nullptr;
    void* map = mmap(nullptr, sizeof(MutexState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto core = std::make_shared<NamedMutex>(name, path, fd, map);
    Table()[name] = core;
    existed = fileExisted;
    return core;
}

}  // namespace velt

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    std::shared_ptr<velt::MutexCore> core;
    bool existed = false;
    if (name && *name) {
        if (std::strlen(name) > MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return nullptr;
        }
        core = velt::OpenNamedMutex(name, existed);
        if (!core) return nullptr;
    } else {
        core = velt::NewLocalMutex();
    }
    if (initialOwner && !existed) core->Wait(INFINITE);
    HANDLE handle = velt::NewHandle(std::make_shared<velt::MutexObject>(std::move(core)));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto object = velt::LookupHandleAs<velt::MutexObject>(mutex);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!object->Core().Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
