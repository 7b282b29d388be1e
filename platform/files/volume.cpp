/*
 * Reports the room on the host file system behind a Windows path. Both public calls turn the path
 * into a host path and let Room query it. They differ in what they accept: GetDiskFreeSpaceExA
 * needs an existing directory, while VolumeRoomOf climbs to the nearest one.
 */
#include "platform/files/volume.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "platform/core/last_error.h"
#include "platform/core/paths.h"
#include "platform/files/errno_map.h"

namespace {

bool Room(const std::string& host, std::uint64_t& available, std::uint64_t& total, std::uint64_t& free) {
    struct statvfs fs {};
    if (statvfs(host.c_str(), &fs) != 0) {
        SetLastError(velt::files::ErrorFromErrno(errno));
        return false;
    }
    // The counts are in units of f_frsize and are widened before multiplying, so large volumes do
    // not overflow. f_bavail leaves out blocks reserved for privileged users, which f_bfree
    // includes.
    available = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    total = static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize;
    free = static_cast<std::uint64_t>(fs.f_bfree) * fs.f_frsize;
    return true;
}

}  // namespace

BOOL GetDiskFreeSpaceExA(LPCSTR directoryName, ULARGE_INTEGER* freeBytesAvailableToCaller,
                         ULARGE_INTEGER* totalNumberOfBytes, ULARGE_INTEGER* totalNumberOfFreeBytes) {
    std::string host;
    DWORD error = ERROR_SUCCESS;
    if (!directoryName || !velt::WinToHost(directoryName, host, &error)) {
        SetLastError(directoryName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st {};
    if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::uint64_t available = 0, total = 0, free = 0;
    if (!Room(host, available, total, free)) return FALSE;
    // Each result is optional; a null pointer skips it.
    if (freeBytesAvailableToCaller) freeBytesAvailableToCaller->QuadPart = available;
    if (totalNumberOfBytes) totalNumberOfBytes->QuadPart = total;
    if (totalNumberOfFreeBytes) totalNumberOfFreeBytes->QuadPart = free;
    return TRUE;
}

namespace velt {

bool VolumeRoomOf(const std::string& winPath, VolumeRoom& out) {
    std::string host;
    DWORD error = ERROR_SUCCESS;
    if (!WinToHost(winPath, host, &error)) {
        SetLastError(error);
        return false;
    }
    // Up to the nearest directory that exists.
    struct stat st {};
    while (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        const std::size_t slash = host.find_last_of('/');
        if (slash == std::string::npos || host == "/") {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        // Cuts the last component but keeps the root's own slash: "/a/b" becomes "/a", then "/".
        // If even the root fails, the check above ends the loop.
        host.erase(slash == 0 ? 1 : slash);
    }
    std::uint64_t total = 0, free = 0;
    if (!Room(host, out.freeBytes, total, free)) return false;
    // st still describes the directory at which the climb stopped.
    out.volume = static_cast<std::uint64_t>(st.st_dev);
    return true;
}

}  // namespace velt
