// The room a patch needs before its first file is replaced: a file that goes
// into place by a rename on its own file system needs none, every other one
// is copied and needs its size on the file system of its target. A disk that
// fills half way would leave the product between two levels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlannedCopy {
    std::string source;  // the patch file
    std::string target;  // the file it replaces or makes
    bool mayMove;        // the installer renames it when it can
};

struct RoomShortage {
    std::string directory;  // a target directory on the file system that is short
    std::uint64_t needed = 0;
    std::uint64_t available = 0;
};

// True when every file system has room for the copies that go to it; false
// with the first one that has not. A target whose file system cannot be
// reached counts for nothing: its install reports its own error.
bool HasRoomForCopies(const std::vector<PlannedCopy>& files, RoomShortage& shortage);
