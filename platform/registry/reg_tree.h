// Keys and values in the tables of registry.db. Every call runs inside a
// transaction of RegDatabase::Transact and throws RegDbError on failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/registry/reg_database.h"

namespace velt {

// The row of HKEY_LOCAL_MACHINE itself. Key ids are never used again, so
// an open handle to a deleted key cannot come to name a new one.
constexpr std::int64_t kRootKeyId = 1;

struct RegValue {
    std::string name;
    DWORD type = 0;
    std::string data;
};

struct RegKeyCounts {
    DWORD subKeys = 0;
    DWORD maxSubKeyLen = 0;
    DWORD values = 0;
    DWORD maxValueNameLen = 0;
    DWORD maxValueLen = 0;
    std::uint64_t lastWrite = 0;  // FILETIME, 100 ns since 1601
};

class RegTree {
public:
    explicit RegTree(RegDatabase& db) : db_(db) {}

    // Version of the tables; 0 for a new, empty file.
    int SchemaVersion();
    void CreateSchema();

    bool Exists(std::int64_t key);
    // The child's id, or 0 when there is none; names match without regard to case.
    std::int64_t Child(std::int64_t parent, std::string_view name);
    std::int64_t AddChild(std::int64_t parent, std::string_view name);
    // Children in the order of their creation.
    bool ChildAt(std::int64_t parent, std::uint32_t index, std::string& name, std::uint64_t& lastWrite);
    std::vector<std::int64_t> Children(std::int64_t parent);
    bool HasChildren(std::int64_t key);
    std::string Name(std::int64_t key);
    std::int64_t Parent(std::int64_t key);

    // Deletes a key that has no children, with its values.
    void DeleteLeaf(std::int64_t key);
    // Deletes every key below key, and key itself unless keepKey.
    void DeleteTree(std::int64_t key, bool keepKey);

    bool GetValue(std::int64_t key, std::string_view name, RegValue& value);
    // Replaces a value in place (it keeps its position) or adds it at the end.
    void SetValue(std::int64_t key, std::string_view name, DWORD type, std::string_view data);
    bool DeleteValue(std::int64_t key, std::string_view name);
    void DeleteAllValues(std::int64_t key);
    // Values in the order in which they were first set.
    bool ValueAt(std::int64_t key, std::uint32_t index, RegValue& value);
    std::vector<RegValue> Values(std::int64_t key);

    RegKeyCounts Counts(std::int64_t key);

private:
    void Touch(std::int64_t key);

    RegDatabase& db_;
};

}  // namespace velt
