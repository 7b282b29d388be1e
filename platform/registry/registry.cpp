// The registry calls of Windows over registry.db. Like Windows, they report
// failure only through their return value and leave the last error alone.
#include "platform/registry/registry.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/regtext/key_path.h"
#include "platform/registry/key_table.h"
#include "platform/registry/reg_service.h"

using velt::EnumCursor;
using velt::OpenKey;
using velt::RegStore;
using velt::RegValue;

namespace {

constexpr LSTATUS kOk = ERROR_SUCCESS;

LSTATUS Status(DWORD code) { return static_cast<LSTATUS>(code); }

std::string_view NameOf(LPCSTR s) { return s ? std::string_view(s) : std::string_view(); }

// Generic rights become the key rights they stand for.
REGSAM MapAccess(REGSAM desired) {
    REGSAM a = desired & (KEY_ALL_ACCESS | KEY_READ | KEY_WRITE);
    if (desired & GENERIC_READ) a |= KEY_READ;
    if (desired & GENERIC_WRITE) a |= KEY_WRITE;
    if (desired & GENERIC_EXECUTE) a |= KEY_EXECUTE;
    if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) a |= KEY_ALL_ACCESS;
    return a;
}

// HKEY_LOCAL_MACHINE exists always, HKEY_CURRENT_USER in a Wine prefix;
// the other predefined roots are handles to nothing.
LSTATUS Resolve(HKEY h, OpenKey& key) {
    if (h == HKEY_LOCAL_MACHINE) {
        key = {velt::kRootKeyId, KEY_ALL_ACCESS, {}, {}};
        velt::LoadRootCursors(key);
        return kOk;
    }
    if (h == HKEY_CURRENT_USER && velt::RegistryHasUserHive()) {
        key = {velt::kUserRootKeyId, KEY_ALL_ACCESS, {}, {}};
        return kOk;
    }
    if (velt::IsPredefinedKey(h) || !velt::LookupKeyHandle(h, key)) return Status(ERROR_INVALID_HANDLE);
    return kOk;
}

bool Allowed(const OpenKey& key, REGSAM right) { return (key.access & right) == right; }

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Follows names down from key; with create, makes the missing keys (the
// last one with keyClass).
LSTATUS Walk(RegStore& tree, std::int64_t from, const std::vector<std::string>& names, bool create, std::int64_t& id,
             bool* created = nullptr, std::string_view keyClass = {}) {
    if (!tree.Exists(from)) return Status(ERROR_KEY_DELETED);
    id = from;
    if (created) *created = false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::int64_t child = tree.Child(id, names[i]);
        if (!child) {
            if (!create) return Status(ERROR_FILE_NOT_FOUND);
            child = tree.AddChild(id, names[i], i + 1 == names.size() ? keyClass : std::string_view());
            if (created) *created = true;
        }
        id = child;
    }
    return kOk;
}

// The capacity is read before type is written: a caller may pass one
// variable for both.
LSTATUS CopyData(const RegValue& v, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    DWORD capacity = cbData ? *cbData : 0;
    DWORD size = static_cast<DWORD>(v.data.size());
    LSTATUS rc = kOk;
    if (data) {
        if (capacity < size) {
            rc = Status(ERROR_MORE_DATA);
        } else {
            if (size) std::memcpy(data, v.data.data(), size);
            // Kept on purpose from NT: a string stored without its zero byte
            // gets one in the caller's buffer when there is room (not counted).
            if (IsStringType(v.type) && size < capacity && (size == 0 || v.data.back() != '\0')) data[size] = 0;
        }
    }
    if (type) *type = v.type;
    if (cbData) *cbData = size;
    return rc;
}

void SetFileTime(FILETIME* out, std::uint64_t value) {
    if (!out) return;
    out->dwLowDateTime = static_cast<DWORD>(value);
    out->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

// Moves a cursor to index: from where it stopped when it is still good and
// not past index, else from the first item. step(fromCursor, inclusive,
// count) reads the count-th item after the cursor's position (or the
// first's, inclusive), so the next index costs one step wherever it lies.
template <typename Step>
bool Seek(EnumCursor& c, std::int64_t generation, DWORD index, Step step) {
    bool ok;
    if (c.valid && c.generation == generation && index >= c.index)
        ok = index == c.index ? step(true, true, 1u) : step(true, false, index - c.index);
    else
        ok = step(false, true, index + 1);
    c.valid = ok;
    if (ok) {
        c.generation = generation;
        c.index = index;
    }
    return ok;
}

// A class buffer as RegQueryInfoKeyA fills it: a count of 0 leaves it
// alone, a short one gets as much as fits and ERROR_MORE_DATA.
LSTATUS CopyClass(const std::string& keyClass, LPSTR buffer, LPDWORD cch) {
    if (!cch) return kOk;
    DWORD len = static_cast<DWORD>(keyClass.size());
    if (!buffer) {
        *cch = len;
        return kOk;
    }
    if (*cch == 0) return kOk;
    if (len < *cch) {
        std::memcpy(buffer, keyClass.c_str(), len + 1);
        *cch = len;
        return kOk;
    }
    DWORD fits = *cch - 1;
    std::memcpy(buffer, keyClass.data(), fits);
    buffer[fits] = 0;
    *cch = fits;
    return Status(ERROR_MORE_DATA);
}

}  // namespace

// The null or empty path of a predefined key gives that key itself back;
// of an open key, a new handle to it.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
    if (!result) return Status(ERROR_INVALID_PARAMETER);
    // A null key leaves the result alone, as Windows' ANSI call does.
    if (!key) return Status(ERROR_INVALID_HANDLE);
    *result = nullptr;
    OpenKey parent;
    if (LSTATUS s = Resolve(key, parent)) return s;
    if ((key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) && NameOf(subKey).empty()) {
        *result = key;
        return kOk;
    }
    std::vector<std::string> names;
    if (!velt::SplitKeyPath(NameOf(subKey), names)) return Status(ERROR_BAD_PATHNAME);
    std::int64_t id = 0;
    LSTATUS s = velt::RunRegistry(false, [&](RegStore& tree) { return Walk(tree, parent.id, names, false, id); });
    if (s) return s;
    *result = velt::NewKeyHandle({id, MapAccess(desired), {}, {}});
    return kOk;
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                        LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
    if (!result) return Status(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    OpenKey parent;
    if (LSTATUS s = Resolve(key, parent)) return s;
    std::vector<std::string> names;
    if (!velt::SplitKeyPath(NameOf(subKey), names)) return Status(ERROR_BAD_PATHNAME);
    std::int64_t id = 0;
    bool created = false;
    LSTATUS s = velt::RunRegistry(
        true, [&](RegStore& tree) { return Walk(tree, parent.id, names, true, id, &created, NameOf(keyClass)); });
    if (s) return s;
    *result = velt::NewKeyHandle({id, MapAccess(desired), {}, {}});
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return kOk;
}

LSTATUS RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    if (!result) return Status(ERROR_INVALID_PARAMETER);
    // An empty name gives back the caller's own handle, as Windows does.
    if (!subKey || !*subKey) {
        OpenKey k;
        if (LSTATUS s = Resolve(key, k)) return s;
        *result = key;
        return kOk;
    }
    return RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, result,
                           nullptr);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    if (reserved || (data && !cbData)) return Status(ERROR_INVALID_PARAMETER);
    OpenKey k;
    if (LSTATUS s = Resolve(key, k)) return s;
    if (!Allowed(k, KEY_QUERY_VALUE)) return Status(ERROR_ACCESS_DENIED);
    RegValue v;
    LSTATUS s = velt::RunRegistry(false, [&](RegStore& tree) {
        if (!tree.Exists(k.id)) return Status(ERROR_KEY_DELETED);
        return tree.GetValue(k.id, NameOf(valueName), v) ? kOk : Status(ERROR_FILE_NOT_FOUND);
    });
    // A size query of a missing value learns 0, as on Windows.
    if (s == Status(ERROR_FILE_NOT_FOUND) && cbData && !data) *cbData = 0;
    if (s) return s;
    return CopyData(v, type, data, cbData);
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData) {
    if (!data && cbData) return Status(ERROR_INVALID_PARAMETER);
    OpenKey k;
    if (LSTATUS s = Resolve(key, k)) return s;
    if (!Allowed(k, KEY_SET_VALUE)) return Status(ERROR_ACCESS_DENIED);
    // Exactly the bytes given are kept; Windows' habit of counting a zero
    // byte that lies just past cbData would read outside the caller's data.
    std::string_view bytes(reinterpret_cast<const char*>(data), data ? cbData : 0);
    return velt::RunRegistry(true, [&](RegStore& tree) {
        if (!tree.Exists(k.id)) return Status(ERROR_KEY_DELETED);
        tree.SetValue(k.id, NameOf(valueName), type, bytes);
        return kOk;
    });
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD reserved, LPSTR keyClass,
                      LPDWORD cchClass, FILETIME* lastWriteTime) {
    if (reserved || !name || !cchName || (keyClass && !cchClass)) return Status(ERROR_INVALID_PARAMETER);
    OpenKey k;
    if (LSTATUS s = Resolve(key, k)) return s;
    if (!Allowed(k, KEY_ENUMERATE_SUB_KEYS)) return Status(ERROR_ACCESS_DENIED);
    velt::RegSubKey child;
    LSTATUS s = velt::RunRegistry(false, [&](RegStore& tree) {
        std::int64_t generation;
        if (!tree.Generation(k.id, generation)) return Status(ERROR_KEY_DELETED);
        std::string after = k.subKeys.valid ? k.subKeys.folded : std::string();
        bool found = Seek(k.subKeys, generation, index, [&](bool fromCursor, bool inclusive, std::uint32_t count) {
            return tree.SubKeyAfter(k.id, fromCursor ? std::string_view(after) : std::string_view(), inclusive, count,
                                    child);
        });
        if (!found) return Status(ERROR_NO_MORE_ITEMS);
        k.subKeys.folded = child.folded;
        return kOk;
    });
    velt::StoreKeyCursors(key, k);
    if (s) return s;
    // The count includes the terminating zero; a name that does not fit
    // leaves buffer and count as they were.
    if (child.name.size() >= *cchName) return Status(ERROR_MORE_DATA);
    if (keyClass && child.keyClass.size() >= *cchClass) return Status(ERROR_MORE_DATA);
    std::memcpy(name, child.name.c_str(), child.name.size() + 1);
    *cchName = static_cast<DWORD>(child.name.size());
    if (cchClass) {
        if (keyClass) std::memcpy(keyClass, child.keyClass.c_str(), child.keyClass.size() + 1);
        *cchClass = static_cast<DWORD>(child.keyClass.size());
    }
    SetFileTime(lastWriteTime, child.lastWrite);
    return kOk;
}

// A buffer too small for the name or for the data gives ERROR_MORE_DATA
// with the type and the data size, and leaves name and count alone.
LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD cchValueName, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD cbData) {
    if (reserved || !valueName || !cchValueName || (data && !cbData)) return Status(ERROR_INVALID_PARAMETER);
    OpenKey k;
    if (LSTATUS s = Resolve(key, k)) return s;
    if (!Allowed(k, KEY_QUERY_VALUE)) return Status(ERROR_ACCESS_DENIED);
    velt::RegValueRow item;
    LSTATUS s = velt::RunRegistry(false, [&](RegStore& tree) {
        std::int64_t generation;
        if (!tree.Generation(k.id, generation)) return Status(ERROR_KEY_DELETED);
        std::int64_t after = k.values.valid ? k.values.row : 0;
        bool found = Seek(k.values, generation, index, [&](bool fromCursor, bool inclusive, std::uint32_t count) {
            return tree.ValueAfter(k.id, fromCursor ? after : 0, inclusive, count, item);
        });
        if (!found) return Status(ERROR_NO_MORE_ITEMS);
        k.values.row = item.row;
        return kOk;
    });
    velt::StoreKeyCursors(key, k);
    if (s) return s;
    const RegValue& v = item.value;
    DWORD size = static_cast<DWORD>(v.data.size());
    if (v.name.size() >= *cchValueName || (data && *cbData < size)) {
        if (type) *type = v.type;
        if (cbData) *cbData = size;
        return Status(ERROR_MORE_DATA);
    }
    std::memcpy(valueName, v.name.c_str(), v.name.size() + 1);
    *cchValueName = static_cast<DWORD>(v.name.size());
    return CopyData(v, type, data, cbData);
}

LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD cchClass, LPDWORD reserved, LPDWORD subKeys,
                         LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                         LPDWORD maxValueLen, LPDWORD securityDescriptor, FILETIME* lastWriteTime) {
    OpenKey k;
    if (LSTATUS s = Resolve(key, k)) return s;
    if (reserved || (keyClass && !cchClass)) return Status(ERROR_INVALID_PARAMETER);
    if (!Allowed(k, KEY_QUERY_VALUE)) return Status(ERROR_ACCESS_DENIED);
    velt::RegKeyCounts c;
    LSTATUS s = velt::RunRegistry(false, [&](RegStore& tree) {
        if (!tree.Exists(k.id)) return Status(ERROR_KEY_DELETED);
        c = tree.Counts(k.id);
        return kOk;
    });
    if (s) return s;
    if (subKeys) *subKeys = c.subKeys;
    if (maxSubKeyLen) *maxSubKeyLen = c.maxSubKeyLen;
    if (maxClassLen) *maxClassLen = c.maxClassLen;
    if (values) *values = c.values;
    if (maxValueNameLen) *maxValueNameLen = c.maxValueNameLen;
    if (maxValueLen) *maxValueLen = c.maxValueLen;
    if (securityDescriptor) *securityDescriptor = 0;
    SetFileTime(lastWriteTime, c.lastWrite);
    return CopyClass(c.keyClass, keyClass, cchClass);
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
    OpenKey k;
    if (LSTATUS s = Resolve(key, k)) return s;
    if (!Allowed(k, KEY_SET_VALUE)) return Status(ERROR_ACCESS_DENIED);
    return velt::RunRegistry(true, [&](RegStore& tree) {
        if (!tree.Exists(k.id)) return Status(ERROR_KEY_DELETED);
        return tree.DeleteValue(k.id, NameOf(valueName)) ? kOk : Status(ERROR_FILE_NOT_FOUND);
    });
}

// As on NT: a key that still has subkeys cannot be deleted.
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (!subKey) return Status(ERROR_INVALID_PARAMETER);
    OpenKey parent;
    if (LSTATUS s = Resolve(key, parent)) return s;
    std::vector<std::string> names;
    if (!velt::SplitKeyPath(subKey, names)) return Status(ERROR_BAD_PATHNAME);
    return velt::RunRegistry(true, [&](RegStore& tree) {
        std::int64_t id;
        if (LSTATUS s = Walk(tree, parent.id, names, false, id)) return s;
        if (id == velt::kRootKeyId || id == velt::kUserRootKeyId || tree.HasChildren(id)) return Status(ERROR_ACCESS_DENIED);
        tree.DeleteLeaf(id);
        return kOk;
    });
}

LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey) {
    OpenKey parent;
    if (LSTATUS s = Resolve(key, parent)) return s;
    std::vector<std::string> names;
    if (!velt::SplitKeyPath(NameOf(subKey), names)) return Status(ERROR_BAD_PATHNAME);
    return velt::RunRegistry(true, [&](RegStore& tree) {
        std::int64_t id;
        if (LSTATUS s = Walk(tree, parent.id, names, false, id)) return s;
        tree.DeleteTree(id, names.empty());
        return kOk;
    });
}

namespace {
void CopyTree(RegStore& tree, std::int64_t from, std::int64_t to) {
    for (auto& v : tree.Values(from)) tree.SetValue(to, v.name, v.type, v.data);
    for (std::int64_t child : tree.Children(from)) {
        std::string name = tree.Name(child);
        std::int64_t target = tree.Child(to, name);
        if (!target) target = tree.AddChild(to, name, tree.Class(child));
        CopyTree(tree, child, target);
    }
}

// Is ancestor the key itself or above it?
bool IsAtOrAbove(RegStore& tree, std::int64_t ancestor, std::int64_t key) {
    for (std::int64_t k = key; k; k = tree.Parent(k))
        if (k == ancestor) return true;
    return false;
}
}  // namespace

LSTATUS RegCopyTreeA(HKEY key, LPCSTR subKey, HKEY dest) {
    OpenKey source, target;
    if (LSTATUS s = Resolve(key, source)) return s;
    if (LSTATUS s = Resolve(dest, target)) return s;
    std::vector<std::string> names;
    if (!velt::SplitKeyPath(NameOf(subKey), names)) return Status(ERROR_BAD_PATHNAME);
    return velt::RunRegistry(true, [&](RegStore& tree) {
        std::int64_t from;
        if (LSTATUS s = Walk(tree, source.id, names, false, from)) return s;
        if (!tree.Exists(target.id)) return Status(ERROR_KEY_DELETED);
        // A copy into its own subtree would never end.
        if (IsAtOrAbove(tree, from, target.id)) return Status(ERROR_INVALID_PARAMETER);
        CopyTree(tree, from, target.id);
        return kOk;
    });
}

// Commits are durable when they return; flushing also moves the log into
// the database file.
LSTATUS RegFlushKey(HKEY key) {
    OpenKey k;
    if (LSTATUS s = Resolve(key, k)) return s;
    LSTATUS s = velt::RunRegistry(false, [&](RegStore& tree) {
        return tree.Exists(k.id) ? kOk : Status(ERROR_KEY_DELETED);
    });
    if (s) return s;
    velt::FlushRegistry();
    return kOk;
}

LSTATUS RegCloseKey(HKEY key) {
    if (velt::IsPredefinedKey(key)) return kOk;
    return velt::CloseKeyHandle(key) ? kOk : Status(ERROR_INVALID_HANDLE);
}
