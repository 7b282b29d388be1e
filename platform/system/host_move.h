// Moving a host file or directory with Windows' rules for an existing target.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/core/wintypes.h"

namespace velt {

struct HostMoveOptions {
    bool replaceExisting = false;
    bool copyAllowed = false;     // across file systems: copy, then delete the source
    bool refuseInUse = true;      // a target that a process has open cannot be replaced
    // lstat results that the caller has just taken, spared a second look.
    const struct stat* sourceStat = nullptr;
    const struct stat* targetStat = nullptr;
};

// ERROR_SUCCESS or the Windows error of the failure.
DWORD HostMove(const std::string& sourceHost, const std::string& targetHost, const HostMoveOptions& options);

// Deletes a host file (not a directory); ERROR_SUCCESS when it is gone.
DWORD HostDelete(const std::string& hostPath);

}  // namespace velt
