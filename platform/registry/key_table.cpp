/*
 * Maps handle numbers to OpenKey records under one mutex. Lookups hand out a copy, so a caller
 * works without the lock and then writes its enumeration cursors back with StoreKeyCursors. The
 * predefined local machine key has no table entry; its cursors live in g_root.
 */
#include "platform/registry/key_table.h"

#include <mutex>
#include <unordered_map>

namespace velt {

namespace {
constexpr std::uint32_t kFirst = 0x20000000u;
// A multiple of 4 like kFirst, and below 0x80000000, so table handles never overlap the predefined
// ones.
constexpr std::uint32_t kLast = 0x7FFFFFFCu;

std::mutex g_mutex;
std::unordered_map<std::uint32_t, OpenKey> g_keys;
std::uint32_t g_next = kFirst;
OpenKey g_root;
constexpr std::uintptr_t kLocalMachine = 0x80000002u;
}  // namespace

HKEY NewKeyHandle(const OpenKey& key) {
    std::lock_guard lock(g_mutex);
    // Values are not handed out again soon, so a stale handle fails with
    // ERROR_INVALID_HANDLE rather than reaching another key.
    while (g_keys.count(g_next)) g_next = g_next >= kLast ? kFirst : g_next + 4;
    std::uint32_t v = g_next;
    g_next = g_next >= kLast ? kFirst : g_next + 4;
    g_keys.emplace(v, key);
    return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(v));
}

bool LookupKeyHandle(HKEY h, OpenKey& key) {
    std::uintptr_t v = reinterpret_cast<std::uintptr_t>(h);
    // Checked before the cast to 32 bits, which would otherwise turn 0x120000000 into the valid
    // 0x20000000.
    if (v < kFirst || v > kLast) return false;
    std::lock_guard lock(g_mutex);
    auto it = g_keys.find(static_cast<std::uint32_t>(v));
    if (it == g_keys.end()) return false;
    key = it->second;
    return true;
}

void StoreKeyCursors(HKEY h, const OpenKey& key) {
    std::uintptr_t v = reinterpret_cast<std::uintptr_t>(h);
    std::lock_guard lock(g_mutex);
    // Comes before the range check, which would reject this value.
    if (v == kLocalMachine) {
        g_root.subKeys = key.subKeys;
        g_root.values = key.values;
        return;
    }
    if (v < kFirst || v > kLast) return;
    auto it = g_keys.find(static_cast<std::uint32_t>(v));
    // The handle may have been closed since the copy was taken, and its number may even belong to
    // another key by now.
    if (it == g_keys.end() || it->second.id != key.id) return;
    it->second.subKeys = key.subKeys;
    it->second.values = key.values;
}

void LoadRootCursors(OpenKey& key) {
    std::lock_guard lock(g_mutex);
    key.subKeys = g_root.subKeys;
    key.values = g_root.values;
}

bool CloseKeyHandle(HKEY h) {
    std::uintptr_t v = reinterpret_cast<std::uintptr_t>(h);
    if (v < kFirst || v > kLast) return false;
    std::lock_guard lock(g_mutex);
    return g_keys.erase(static_cast<std::uint32_t>(v)) > 0;
}

// g_next is not reset, so numbers from before are not handed out again at once.
void CloseAllKeyHandles() {
    std::lock_guard lock(g_mutex);
    g_keys.clear();
    g_root = OpenKey();
}

bool IsPredefinedKey(HKEY h) {
    std::uintptr_t v = reinterpret_cast<std::uintptr_t>(h);
    return v >= 0x80000000u && v <= 0x80000006u;
}

}  // namespace velt
