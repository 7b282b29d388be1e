// One utility at a time on a personality root: a named mutex that every
// process of the root shares, as Windows programs keep to one instance.
// Two runs on one root would download into and apply from the same
// directories at once. A holder that ended without letting go hands it on.
#pragma once

#include "platform/core/wintypes.h"

inline constexpr const char* kInstanceMutexName = "KestroWorks VELTPatch instance";
inline constexpr const char* kAlreadyRunningText =
    "Die AutoAktualisierung läuft bereits.\nBitte warten Sie, bis sie beendet ist, und versuchen Sie es dann noch "
    "einmal.";

class CInstanceGuard {
public:
    CInstanceGuard() = default;
    ~CInstanceGuard();
    CInstanceGuard(const CInstanceGuard&) = delete;
    CInstanceGuard& operator=(const CInstanceGuard&) = delete;

    // True when this process holds the root now (also when it did already);
    // false while another one runs.
    bool Acquire();

private:
    HANDLE mutex_ = nullptr;
    bool held_ = false;
};
