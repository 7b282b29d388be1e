// Moves and deletions carried out at the next system start.
#pragma once

#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"

// Without MOVEFILE_DELAY_UNTIL_REBOOT: moves a file or directory now
// (MOVEFILE_REPLACE_EXISTING, MOVEFILE_COPY_ALLOWED as on Windows). With it,
// on Windows NT: queues the move (or, with no new name, the deletion) in
// "PendingFileRenameOperations"; on Windows 95: ERROR_CALL_NOT_IMPLEMENTED,
// since there callers write "Wininit.ini" [rename] themselves.
BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);

namespace velt {

// One step that a system start carried out.
struct BootAction {
    enum class Kind { Delete, Rename };
    Kind kind = Kind::Delete;
    std::string source;  // Windows paths
    std::string target;  // empty for a deletion
    std::string queue;   // "PendingFileRenameOperations" or "Wininit.ini"
    bool done = false;
    DWORD error = ERROR_SUCCESS;  // when not done
};

// Carries out PendingFileRenameOperations and then "Wininit.ini" [rename] in
// their order as a system start would, clears the first, renames the second
// to "Wininit.bak" and records the current boot. Writes nothing anywhere; the
// steps go to actions when given. False when a step failed.
bool RunBootQueue(std::vector<BootAction>* actions = nullptr);

// When the kernel's boot id differs from the one recorded in the root (or
// none is recorded), runs the queue. Safe when several programs start at once.
void RunBootQueueIfNewBoot();

// The kernel's id of the running boot ("" when it cannot be read).
std::string CurrentBootId();
// Host path of the file in the root that holds the id of the last boot seen.
std::string BootIdFile();

}  // namespace velt
