// The volume (host file system) that holds a path, and the room left on it:
// what a caller needs to know before it copies many files there, and whether
// a rename between two paths can move a file without copying it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/wintypes.h"

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    std::uint64_t QuadPart;
};

// Windows' call: the room for this user, the volume's size and all its free
// room, for a directory of the volume (it must exist).
BOOL GetDiskFreeSpaceExA(LPCSTR directoryName, ULARGE_INTEGER* freeBytesAvailableToCaller,
                         ULARGE_INTEGER* totalNumberOfBytes, ULARGE_INTEGER* totalNumberOfFreeBytes);

namespace velt {

struct VolumeRoom {
    std::uint64_t volume = 0;     // the same for two paths on one file system
    std::uint64_t freeBytes = 0;  // the room for this user
};

// The volume of a Windows path that need not exist yet: that of the nearest
// existing directory on the way to it. False (last error set) when even the
// drive cannot be reached.
bool VolumeRoomOf(const std::string& winPath, VolumeRoom& out);

}  // namespace velt
