// Sharing modes among this process's own open files, as Windows checks them:
// an open succeeds only when every other open of the same file shares what
// it asks for, and it shares what they already have.
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/core/wintypes.h"

namespace velt::files {

// Access in the terms of the sharing flags: FILE_SHARE_READ for reading,
// FILE_SHARE_WRITE for writing, FILE_SHARE_DELETE for deleting.
DWORD ShareClassOf(DWORD desiredAccess);

class ShareRegistry {
public:
    static ShareRegistry& Instance();

    // Registers an open under the token; false (nothing registered) on a
    // sharing conflict.
    bool TryAdd(dev_t dev, ino_t ino, DWORD access, DWORD share, const void* token);
    void Remove(dev_t dev, ino_t ino, const void* token);
    // Would an open with this access and sharing conflict with the opens?
    bool Conflicts(dev_t dev, ino_t ino, DWORD access, DWORD share) const;
    // Is the file open under any handle, whatever its access?
    bool Holds(dev_t dev, ino_t ino) const;

private:
    struct Open {
        DWORD access;
        DWORD share;
        const void* token;
    };
    bool ConflictsLocked(dev_t dev, ino_t ino, DWORD access, DWORD share) const;

    mutable std::mutex mutex_;
    std::multimap<std::pair<dev_t, ino_t>, Open> opens_;
};

}  // namespace velt::files
