// What the registry calls need of the place where keys and values are kept:
// registry.db (RegTree) or a Wine prefix's registry files (WineStore). Keys
// are named by ids that are never used again, so an open handle to a
// deleted key cannot come to name a new one. Every call runs inside the
// store's transaction (RunRegistry).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/wintypes.h"

namespace velt {

// HKEY_LOCAL_MACHINE itself.
constexpr std::int64_t kRootKeyId = 1;
// HKEY_CURRENT_USER itself, in a store that has it.
constexpr std::int64_t kUserRootKeyId = -1;

struct RegValue {
    std::string name;
    DWORD type = 0;
    std::string data;
};

struct RegKeyCounts {
    DWORD subKeys = 0;
    DWORD maxSubKeyLen = 0;
    DWORD maxClassLen = 0;
    DWORD values = 0;
    DWORD maxValueNameLen = 0;
    DWORD maxValueLen = 0;
    std::uint64_t lastWrite = 0;  // FILETIME, 100 ns since 1601
    std::string keyClass;
};

struct RegSubKey {
    std::string name;
    std::string folded;
    std::string keyClass;
    std::uint64_t lastWrite = 0;
};

struct RegValueRow {
    std::int64_t row = 0;
    RegValue value;
};

class RegStore {
public:
    virtual ~RegStore() = default;

    virtual bool Exists(std::int64_t key) = 0;
    // The key's generation: it changes whenever a subkey or a value is added
    // or removed. False when the key does not exist.
    virtual bool Generation(std::int64_t key, std::int64_t& generation) = 0;
    // The child's id, or 0 when there is none; names match without regard to case.
    virtual std::int64_t Child(std::int64_t parent, std::string_view name) = 0;
    virtual std::int64_t AddChild(std::int64_t parent, std::string_view name, std::string_view keyClass = {}) = 0;
    // Subkeys in name order, compared without regard to case: the count-th
    // after the folded name after (count 1 is the next one), or with
    // inclusive the one at after itself. An empty after with inclusive
    // starts at the first. False when there are not that many.
    virtual bool SubKeyAfter(std::int64_t parent, std::string_view after, bool inclusive, std::uint32_t count,
                             RegSubKey& out) = 0;
    // Children in name order.
    virtual std::vector<std::int64_t> Children(std::int64_t parent) = 0;
    virtual bool HasChildren(std::int64_t key) = 0;
    virtual std::string Name(std::int64_t key) = 0;
    virtual std::string Class(std::int64_t key) = 0;
    virtual std::int64_t Parent(std::int64_t key) = 0;

    // Deletes a key that has no children, with its values.
    virtual void DeleteLeaf(std::int64_t key) = 0;
    // Deletes every key below key, and key itself unless keepKey.
    virtual void DeleteTree(std::int64_t key, bool keepKey) = 0;

    virtual bool GetValue(std::int64_t key, std::string_view name, RegValue& value) = 0;
    // Replaces a value in place (it keeps its position) or adds it at the end.
    virtual void SetValue(std::int64_t key, std::string_view name, DWORD type, std::string_view data) = 0;
    virtual bool DeleteValue(std::int64_t key, std::string_view name) = 0;
    virtual void DeleteAllValues(std::int64_t key) = 0;
    // Values in enumeration order, walked as SubKeyAfter walks subkeys by a
    // row number that only grows along the order (row 0 with inclusive is
    // the first).
    virtual bool ValueAfter(std::int64_t key, std::int64_t row, bool inclusive, std::uint32_t count,
                            RegValueRow& out) = 0;
    virtual std::vector<RegValue> Values(std::int64_t key) = 0;

    virtual RegKeyCounts Counts(std::int64_t key) = 0;
};

}  // namespace velt
