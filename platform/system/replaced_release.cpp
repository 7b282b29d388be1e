#include "platform/system/replaced_release.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <system_error>

namespace velt {

namespace {

thread_local ReplacedFileRelease* tCurrent = nullptr;

// Held descriptors count against the process's limit: past this many the
// mover closes its own.
constexpr std::size_t kMostPending = 128;
// The worker is woken for this many at once: a wake costs about as much as
// freeing a small file.
constexpr std::size_t kWakeBatch = 16;

}  // namespace

ReplacedFileRelease::ReplacedFileRelease() : outer_(tCurrent) { tCurrent = this; }

ReplacedFileRelease::~ReplacedFileRelease() {
    tCurrent = outer_;
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

ReplacedFileRelease* ReplacedFileRelease::Current() { return tCurrent; }

bool ReplacedFileRelease::WorthHolding(dev_t device, const std::string& hostPath) {
    auto it = worth_.find(device);
    if (it != worth_.end()) return it->second;
    struct statfs fs;
    const bool memory = ::statfs(hostPath.c_str(), &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
    return worth_[device] = !memory;
}

void ReplacedFileRelease::Release(int fd) {
    // The worker starts with the first file: most scopes replace none on disk.
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread(&ReplacedFileRelease::Work, this);
        } catch (const std::system_error&) {
            ::close(fd);  // without a worker the move frees its file itself
            return;
        }
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.size() < kMostPending) {
            pending_.push_back(fd);
            fd = -1;
            wake = pending_.size() == kWakeBatch;
        }
    }
    if (fd >= 0) ::close(fd);
    if (wake) wake_.notify_one();
}

void ReplacedFileRelease::Work() {
    std::vector<int> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || pending_.size() >= kWakeBatch; });
            if (pending_.empty()) return;
            batch.swap(pending_);
        }
        for (int fd : batch) ::close(fd);
        batch.clear();
    }
}

}  // namespace velt
