// What installing a file reads before it changes anything: the target's
// attributes and the file versions of target and source.
#pragma once

#include <array>
#include <string>

#include "platform/core/wintypes.h"

struct FileVersion {
    std::array<WORD, 4> parts{};
    std::string Text() const;
};

struct TargetProbe {
    DWORD attributes = 0;    // INVALID_FILE_ATTRIBUTES when the target is missing
    bool hasOld = false;     // the target has a readable version
    bool hasNew = false;     // so has the source (read only when the target has one)
    FileVersion oldVersion, newVersion;
};

// The reads, made now.
TargetProbe ProbeTarget(const std::string& target, const std::string& source);
