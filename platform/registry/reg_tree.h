// Keys and values in the tables of registry.db, the store of a root of the
// utility's own. Every call runs inside a transaction of
// RegDatabase::Transact and throws RegDbError on failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/registry/reg_database.h"
#include "platform/registry/reg_store.h"

namespace velt {

class RegTree : public RegStore {
public:
    explicit RegTree(RegDatabase& db) : db_(db) {}

    // Version of the tables; 0 for a new, empty file.
    int SchemaVersion();
    // The version this code makes and reads.
    static int CurrentSchemaVersion();
    void CreateSchema();

    // Brings a database of an earlier version up to this one.
    void UpgradeSchema(int from);

    // Values come in the order in which they were first set: the row is
    // the value's row id.
    bool Exists(std::int64_t key) override;
    bool Generation(std::int64_t key, std::int64_t& generation) override;
    std::int64_t Child(std::int64_t parent, std::string_view name) override;
    std::int64_t AddChild(std::int64_t parent, std::string_view name, std::string_view keyClass) override;
    bool SubKeyAfter(std::int64_t parent, std::string_view after, bool inclusive, std::uint32_t count,
                     RegSubKey& out) override;
    std::vector<std::int64_t> Children(std::int64_t parent) override;
    bool HasChildren(std::int64_t key) override;
    std::string Name(std::int64_t key) override;
    std::string Class(std::int64_t key) override;
    std::int64_t Parent(std::int64_t key) override;
    void DeleteLeaf(std::int64_t key) override;
    void DeleteTree(std::int64_t key, bool keepKey) override;
    bool GetValue(std::int64_t key, std::string_view name, RegValue& value) override;
    void SetValue(std::int64_t key, std::string_view name, DWORD type, std::string_view data) override;
    bool DeleteValue(std::int64_t key, std::string_view name) override;
    void DeleteAllValues(std::int64_t key) override;
    bool ValueAfter(std::int64_t key, std::int64_t row, bool inclusive, std::uint32_t count,
                    RegValueRow& out) override;
    std::vector<RegValue> Values(std::int64_t key) override;
    RegKeyCounts Counts(std::int64_t key) override;

private:
    void Touch(std::int64_t key);
    void Bump(std::int64_t key);

    RegDatabase& db_;
};

}  // namespace velt
