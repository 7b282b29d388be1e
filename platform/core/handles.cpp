/*
 * Keeps shared objects in one table under one mutex and hands out numbers for them. NewHandle adds
 * an entry, LookupHandle shares the object, and ReleaseHandle, which CloseHandle wraps with a
 * last-error code, drops the table's reference. An object already looked up outlives its handle
 * while the caller holds the pointer.
 */
#include "platform/core/handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/core/last_error.h"

namespace velt {

namespace {
std::mutex g_mutex;
std::unordered_map<std::uintptr_t, std::shared_ptr<HandleObject>> g_table;
// Release does not turn this back, so a closed handle's number does not come to mean a newer
// object.
std::uintptr_t g_next = 4;
}  // namespace

HANDLE NewHandle(std::shared_ptr<HandleObject> object) {
    std::lock_guard lock(g_mutex);
    std::uintptr_t v = g_next;
    g_next += 4;
    g_table.emplace(v, std::move(object));
    return reinterpret_cast<HANDLE>(v);
}

std::shared_ptr<HandleObject> LookupHandle(HANDLE h) {
    std::lock_guard lock(g_mutex);
    auto it = g_table.find(reinterpret_cast<std::uintptr_t>(h));
    return it == g_table.end() ? nullptr : it->second;
}

bool ReleaseHandle(HANDLE h) {
    std::shared_ptr<HandleObject> doomed;  // destroyed outside the lock
    std::lock_guard lock(g_mutex);
    auto it = g_table.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == g_table.end()) return false;
    doomed = std::move(it->second);
    g_table.erase(it);
    return true;
}

}  // namespace velt

BOOL CloseHandle(HANDLE h) {
    if (!velt::ReleaseHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
