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

class RegTree {
public:
    explicit RegTree(RegDatabase& db) : db_(db) {}

    // Version of the tables; 0 for a new, empty file.
    int SchemaVersion();
    // The version this code makes and reads.
    static int CurrentSchemaVersion();
    void CreateSchema();

    // Brings a database of an earlier version up to this one.
    void UpgradeSchema(int from);

    bool Exists(std::int64_t key);
    // The key's generation: it changes whenever a subkey or a value is added
    // or removed. False when the key does not exist.
    bool Generation(std::int64_t key, std::int64_t& generation);
    // The child's id, or 0 when there is none; names match without regard to case.
    std::int64_t Child(std::int64_t parent, std::string_view name);
    std::int64_t AddChild(std::int64_t parent, std::string_view name, std::string_view keyClass = {});
    // Subkeys in name order, compared without regard to case: the count-th
    // after the folded name after (count 1 is the next one), or with
    // inclusive the one at after itself. An empty after with inclusive
    // starts at the first. False when there are not that many.
    bool SubKeyAfter(std::int64_t parent, std::string_view after, bool inclusive, std::uint32_t count, RegSubKey& out);
    // Children in name order.
    std::vector<std::int64_t> Children(std::int64_t parent);
    bool HasChildren(std::int64_t key);
    std::string Name(std::int64_t key);
    std::string Class(std::int64_t key);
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
    // Values in the order in which they were first set, by row id, as
    // SubKeyAfter walks subkeys (row 0 with inclusive is the first).
    bool ValueAfter(std::int64_t key, std::int64_t row, bool inclusive, std::uint32_t count, RegValueRow& out);
    std::vector<RegValue> Values(std::int64_t key);

    RegKeyCounts Counts(std::int64_t key);

private:
    void Touch(std::int64_t key);
    void Bump(std::int64_t key);

    RegDatabase& db_;
};

}  // namespace velt
