// The registry's own handle table. HKEY values lie in a range of their own
// (from 0x20000000, in steps of four), apart from the core handle table
// (small multiples of four) and the predefined keys (0x80000000 up).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/wintypes.h"

namespace velt {

// Where the last enumeration through a handle stopped, so that the next
// index continues from there instead of counting from the first item.
// It holds only while the key's generation (bumped whenever a subkey or
// value is added or removed) is the one it was taken at.
struct EnumCursor {
    bool valid = false;
    std::int64_t generation = 0;
    DWORD index = 0;
    std::string folded;     // subkeys: the folded name at index
    std::int64_t row = 0;   // values: the row id at index
};

struct OpenKey {
    std::int64_t id = 0;  // row in registry.db
    REGSAM access = 0;    // rights granted when the key was opened
    EnumCursor subKeys;
    EnumCursor values;
};

HKEY NewKeyHandle(const OpenKey& key);
// The open key behind a handle; false when the handle is not open.
bool LookupKeyHandle(HKEY h, OpenKey& key);
// Keeps the cursors of an enumeration step; a closed handle is left closed.
// HKEY_LOCAL_MACHINE has one pair of cursors for the process.
void StoreKeyCursors(HKEY h, const OpenKey& key);
void LoadRootCursors(OpenKey& key);
bool CloseKeyHandle(HKEY h);
// Forgets every handle (a new root makes them meaningless).
void CloseAllKeyHandles();

// HKEY_CLASSES_ROOT ... HKEY_DYN_DATA.
bool IsPredefinedKey(HKEY h);

}  // namespace velt
