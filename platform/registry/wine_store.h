// The registry of a Wine prefix as the registry calls' store: HKEY_LOCAL_
// MACHINE from system.reg, HKEY_CURRENT_USER from user.reg, each read again
// whenever its file changed. The utility is a 32-bit program: in a win64
// prefix its HKLM\SOFTWARE is Software\Wow6432Node. Names and strings are
// UTF-16 in the files and Windows-1252 in the calls.
//
// A write takes a lock on the prefix folder against a second utility. While
// a wineserver of the prefix runs it owns the files, so the changes go
// through it (`wine reg import`); otherwise the changed hive is written to a
// temporary file and renamed over the old one, with the server's own lock
// held so that none starts meanwhile.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/registry/reg_store.h"
#include "platform/regtext/wine_hive.h"
#include "platform/registry/wine_reg_import.h"

namespace velt {

class WineStore : public RegStore {
public:
    explicit WineStore(std::string prefix);

    // Runs body on hives that are up to date with their files; a write
    // that body makes is committed when it returns ERROR_SUCCESS and
    // dropped otherwise. Fails with ERROR_REGISTRY_IO_FAILED when a file
    // cannot be read or written.
    LSTATUS Transact(bool write, const std::function<LSTATUS()>& body);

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
    // Values come in the order of the file, new ones after them.
    bool GetValue(std::int64_t key, std::string_view name, RegValue& value) override;
    void SetValue(std::int64_t key, std::string_view name, DWORD type, std::string_view data) override;
    bool DeleteValue(std::int64_t key, std::string_view name) override;
    void DeleteAllValues(std::int64_t key) override;
    bool ValueAfter(std::int64_t key, std::int64_t row, bool inclusive, std::uint32_t count,
                    RegValueRow& out) override;
    std::vector<RegValue> Values(std::int64_t key) override;
    RegKeyCounts Counts(std::int64_t key) override;

private:
    struct FileStamp {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        std::int64_t mtimeNs = 0;
        mode_t mode = 0;
        bool operator==(const FileStamp&) const = default;
    };
    struct Hive {
        std::string file;
        std::string rootName;  // as the file's second line names it
        std::int64_t rootId = 0;
        bool user = false;
        WineHive tree;
        bool loaded = false;
        bool broken = false;  // unreadable: read as empty, never written
        bool stale = false;   // memory may differ from file and server: read again
        FileStamp stamp;
    };

    static FileStamp StampOf(const struct stat& st);
    bool Refresh(Hive& hive);
    void Adopt(Hive& hive, WineHive&& fresh);
    bool Save(Hive& hive, std::string& error);
    LSTATUS Commit();
    void Discard();

    WineKey* Find(std::int64_t id);
    Hive& HiveOf(const WineKey* key);
    // The key that the 32-bit view shows for key: HKLM\Software is its
    // Wow6432Node in a win64 prefix.
    WineKey* View(WineKey* key);
    // The key that shows key in the 32-bit view (its Software for Wow6432Node).
    const WineKey* Shown(const WineKey* key);
    WineKey* FollowLink(WineKey* key);
    WineKey* Redirected();
    void Forget(WineKey* key);
    void Record(WineRegChange::Kind kind, WineKey* key, std::u16string name = {}, DWORD type = 0,
                std::string data = {});

    std::string prefix_;
    Hive machine_;
    Hive user_;
    std::unordered_map<std::int64_t, WineKey*> keys_;
    std::int64_t nextId_ = 16;
    bool writing_ = false;
    std::vector<WineRegChange> journal_;
};

}  // namespace velt
