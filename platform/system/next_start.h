// Moves and deletions carried out at the next system start.
#pragma once

#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"

BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);

namespace velt {
// Carries out PendingFileRenameOperations and "Wininit.ini" [rename] as a
// system start would, then records the current boot. veltboot calls it.
bool RunBootQueue();
// On first use of a root after a new boot (the kernel's boot id differs
// from the recorded one), runs the queue.
void RunBootQueueIfNewBoot();
}  // namespace velt
