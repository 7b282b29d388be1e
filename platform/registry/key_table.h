// The registry's own handle table. HKEY values lie in a range of their own
// (from 0x20000000, in steps of four), apart from the core handle table
// (small multiples of four) and the predefined keys (0x80000000 up).
#pragma once

#include <cstdint>

#include "platform/core/wintypes.h"

namespace velt {

struct OpenKey {
    std::int64_t id = 0;  // row in registry.db
    REGSAM access = 0;    // rights granted when the key was opened
};

HKEY NewKeyHandle(const OpenKey& key);
// The open key behind a handle; false when the handle is not open.
bool LookupKeyHandle(HKEY h, OpenKey& key);
bool CloseKeyHandle(HKEY h);
// Forgets every handle (a new root makes them meaningless).
void CloseAllKeyHandles();

// HKEY_CLASSES_ROOT ... HKEY_DYN_DATA.
bool IsPredefinedKey(HKEY h);

}  // namespace velt
