// Windows paths <-> host paths. Drive letters go through dosdevices/ of the
// root; each existing component is looked up without regard to case, new
// components are created as written.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/wintypes.h"

struct stat;

namespace velt {

// The full Windows form of a path (GetFullPathName): "/" becomes "\",
// drive-relative and relative paths are resolved against the current
// directory, "." and ".." components are folded. Empty input gives "".
std::string FullWinPath(std::string_view win);

// Maps a Windows path to a host path. Fails with ERROR_INVALID_DRIVE for an
// unmapped drive, ERROR_INVALID_NAME for an empty or malformed path
// (UNC paths, characters Windows forbids in names).
bool WinToHost(std::string_view win, std::string& host, DWORD* error = nullptr);

// What a lookup of a Windows path found on the host.
struct WinPathLookup {
    std::string full;           // the full Windows path (FullWinPath)
    std::string host;           // existing components as found, the rest as written
    std::string hostAsWritten;  // the same with the last component as written
    bool exists = false;        // the whole path exists
    bool parentExists = false;  // every component but the last exists as a directory
    bool isRoot = false;        // the path is a drive's root
    bool isLink = false;        // it exists and its last component is a symbolic link
};

// WinToHost with the details: the same failures, and on success what exists.
bool LookupWinPath(std::string_view win, WinPathLookup& out, DWORD* error = nullptr);
// The same, and where the path exists, *found holds the lstat that the
// lookup took of it (for callers that would stat it next).
bool LookupWinPath(std::string_view win, WinPathLookup& out, DWORD* error, struct stat* found);

// The host path that a plain full path (C:\DIR\NAME.EXT, ASCII names) names
// as written, without a look at the host: for callers that open the file at
// once and look the path up only when that open finds nothing (a name in
// another case). False for any other path, and for an unmapped drive.
bool PlainHostPath(std::string_view win, std::string& host);

// Tells the lookup that a host directory's entries changed, so that no name
// remembered for it is used again. Lookups notice changes by themselves
// (directory modification times); this only makes them notice sooner.
void ForgetHostDirectory(const std::string& hostDir);

// While one is alive on a thread, each drive's link in dosdevices/ is looked
// at once by that thread's lookups, and its target then taken as it was:
// for callers that look up many paths in a row (a patch of a thousand
// files). A link replaced meanwhile is seen after the batch.
class DriveLinkBatch {
public:
    DriveLinkBatch();
    ~DriveLinkBatch();
    DriveLinkBatch(const DriveLinkBatch&) = delete;
    DriveLinkBatch& operator=(const DriveLinkBatch&) = delete;
};

// Windows path of a host path: the drive whose target holds it, the longest
// match first (C: beats Z:). A host path that no drive reaches gives "".
std::string HostToWin(std::string_view host);

// The personality's current directory (full Windows path ending without "\"
// except at a drive root, as GetCurrentDirectory gives it). It starts at the
// Windows path of the host working directory.
std::string CurrentWinDirectory();
// Sets it without checks; the caller has verified the directory exists.
void SetCurrentWinDirectory(const std::string& fullWinPath);

// Host name of a Windows name component and back (Windows-1252 <-> UTF-8).
std::string HostName(std::string_view winName);
std::string WinName(std::string_view hostName);

}  // namespace velt
