/*
 * Keeps the table of this process's open files, keyed by device and inode, and decides whether a
 * new open may join those on the same file. TryAdd checks and registers, and Remove takes the
 * entry out again by its token. One mutex guards the table.
 */
#include "platform/files/share_registry.h"

namespace velt::files {

namespace {
constexpr DWORD kDelete = 0x00010000;
constexpr DWORD kFileReadData = 0x1, kFileWriteData = 0x2, kFileAppendData = 0x4, kFileExecute = 0x20;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
}  // namespace

// Executing counts as reading and appending as writing. GENERIC_READ with the delete right gives
// FILE_SHARE_READ | FILE_SHARE_DELETE.
DWORD ShareClassOf(DWORD access) {
    DWORD c = 0;
    if (access & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | kFileReadData | kFileExecute)) c |= FILE_SHARE_READ;
    if (access & (GENERIC_WRITE | GENERIC_ALL | kFileWriteData | kFileAppendData)) c |= FILE_SHARE_WRITE;
    if (access & (GENERIC_ALL | kDelete)) c |= FILE_SHARE_DELETE;
    return c;
}

// Never destroyed: files still open at exit are closed by the handle
// table's destructor, which may run after this one would have.
ShareRegistry& ShareRegistry::Instance() {
    static ShareRegistry* registry = new ShareRegistry;
    return *registry;
}

// The caller holds mutex_. Access must already be in sharing-flag terms, since it is compared bit
// by bit with the share masks.
bool ShareRegistry::ConflictsLocked(dev_t dev, ino_t ino, DWORD access, DWORD share) const {
    // An open that neither reads, writes nor deletes takes part in no check.
    if (access == 0) return false;
    share &= kShareAll;
    auto range = opens_.equal_range({dev, ino});
    for (auto it = range.first; it != range.second; ++it) {
        const Open& o = it->second;
        if (o.access == 0) continue;
        // Both directions must pass. If a reader shares only reading, a new writer is refused,
        // whatever the writer itself shares.
        if ((access & ~o.share) != 0 || (o.access & ~share) != 0) return true;
    }
    return false;
}

bool ShareRegistry::Conflicts(dev_t dev, ino_t ino, DWORD access, DWORD share) const {
    std::lock_guard lock(mutex_);
    return ConflictsLocked(dev, ino, access, share);
}

bool ShareRegistry::Holds(dev_t dev, ino_t ino) const {
    std::lock_guard lock(mutex_);
    return opens_.count({dev, ino}) != 0;
}

// Checking and inserting under one lock keeps two conflicting opens from both passing.
bool ShareRegistry::TryAdd(dev_t dev, ino_t ino, DWORD access, DWORD share, const void* token) {
    std::lock_guard lock(mutex_);
    if (ConflictsLocked(dev, ino, access, share)) return false;
    opens_.emplace(std::make_pair(dev, ino), Open{access, share & kShareAll, token});
    return true;
}

void ShareRegistry::Remove(dev_t dev, ino_t ino, const void* token) {
    std::lock_guard lock(mutex_);
    auto range = opens_.equal_range({dev, ino});
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.token == token) {
            opens_.erase(it);
            return;
        }
    }
}

}  // namespace velt::files
