// The registry calls of Windows over registry.db. Like Windows, they report
// failure only through their return value and leave the last error alone.
#include "platform/registry/registry.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/key_path.h"
#include "platform/registry/key_table.h"
#include "platform/registry/reg_service.h"

using velt::OpenKey;
using velt::RegTree;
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

// Only HKEY_LOCAL_MACHINE exists here; the other predefined roots are
// handles to nothing.
LSTATUS Resolve(HKEY h, OpenKey& key) {
    if (h == HKEY_LOCAL_MACHINE) {
        key = {velt::kRootKeyId, KEY_ALL_ACCESS};
        return kOk;
    }
    if (velt::IsPredefinedKey(h) || !velt::LookupKeyHandle(h, key)) return Status(ERROR_INVALID_HANDLE);
    return kOk;
}

bool Allowed(const OpenKey& key, REGSAM right) { return (key.access & right) == right; }

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Follows names down from key; with create, makes the missing keys.
LSTATUS Walk(RegTree& tree, std::int64_t from, const std::vector<std::string>& names, bool create, std::int64_t& id,
             bool* created = nullptr) {
    if (!tree.Exists(from)) return Status(ERROR_KEY_DELETED);
    id = from;
    if (created) *created = false;
    for (const auto& name : names) {
        std::int64_t child = tree.Child(id, name);
        if (!child) {
            if (!create) return Status(ERROR_FILE_NOT_FOUND);
            child = tree.AddChild(id, name);
            if (created) *created = true;
        }
        id = child;
    }
    return kOk;
}

LSTATUS CopyData(const RegValue& v, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    if (type) *type = v.type;
    DWORD size = static_cast<DWORD>(v.data.size());
    if (!data) {
        if (cbData) *cbData = size;
        return kOk;
    }
    if (*cbData < size) {
        *cbData = size;
        return Status(ERROR_MORE_DATA);
    }
    if (size) std::memcpy(data, v.data.data(), size);
    // NT quirk kept on purpose: a string stored without its zero byte gets
    // one in the caller's buffer when there is room (not counted in the size).
    if (IsStringType(v.type) && size < *cbData && (size == 0 || v.data.back() != '\0')) data[size] = 0;
    *cbData = size;
    return kOk;
}

}  // namespace

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
    if (!result) return Status(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    OpenKey parent;
    if (LSTATUS s = Resolve(key, parent)) return s;
    std::vector<std::string> names;
    if (!velt::SplitKeyPath(NameOf(subKey), names)) return Status(ERROR_BAD_PATHNAME);
    std::int64_t id = 0;
    LSTATUS s = velt::RunRegistry(false, [&](RegTree& tree) { return Walk(tree, parent.id, names, false, id); });
    if (s) return s;
    *result = velt::NewKeyHandle({id, MapAccess(desired)});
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
    LSTATUS s = velt::RunRegistry(true, [&](RegTree& tree) { return Walk(tree, parent.id, names, true, id, &created); });
    if (s) return s;
    *result = velt::NewKeyHandle({id, MapAccess(desired)});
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
    LSTATUS s = velt::RunRegistry(false, [&](RegTree& tree) {
        if (!tree.Exists(k.id)) return Status(ERROR_KEY_DELETED);
        return tree.GetValue(k.id, NameOf(valueName), v) ? kOk : Status(ERROR_FILE_NOT_FOUND);
    });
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
    return velt::RunRegistry(true, [&](RegTree& tree) {
        if (!tree.Exists(k.id)) return Status(ERROR_KEY_DELETED);
        tree.SetValue(k.id, NameOf(valueName), type, bytes);
        return kOk;
    });
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD reserved, LPSTR keyClass,
                      LPDWORD cchClass, FILETIME* lastWriteTime) {
    if (reserved || !name || !cchName) return Status(ERROR_INVALID_PARAMETER);
    OpenKey k;
    if (LSTATUS s = Resolve(key, k)) return s;
    if (!Allowed(k, KEY_ENUMERATE_SUB_KEYS)) return Status(ERROR_ACCESS_DENIED);
    std::string child;
    std::uint64_t written = 0;
    LSTATUS s = velt::RunRegistry(false, [&](RegTree& tree) {
        if (!tree.Exists(k.id)) return Status(ERROR_KEY_DELETED);
        return tree.ChildAt(k.id, index, child, written) ? kOk : Status(ERROR_NO_MORE_ITEMS);
    });
    if (s) return s;
    // The count includes the terminating zero; a name that does not fit
    // leaves buffer and count as they were.
    if (child.size() >= *cchName) return Status(ERROR_MORE_DATA);
    std::memcpy(name, child.c_str(), child.size() + 1);
    *cchName = static_cast<DWORD>(child.size());
    if (cchClass) {
        if (keyClass && *cchClass) keyClass[0] = 0;
        *cchClass = 0;
    }
    if (lastWriteTime) {
        lastWriteTime->dwLowDateTime = static_cast<DWORD>(written);
        lastWriteTime->dwHighDateTime = static_cast<DWORD>(written >> 32);
    }
    return kOk;
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD cchValueName, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD cbData) {
    if (reserved || !valueName || !cchValueName || (data && !cbData)) return Status(ERROR_INVALID_PARAMETER);
    OpenKey k;
    if (LSTATUS s = Resolve(key, k)) return s;
    if (!Allowed(k, KEY_QUERY_VALUE)) return Status(ERROR_ACCESS_DENIED);
    RegValue v;
    LSTATUS s = velt::RunRegistry(false, [&](RegTree& tree) {
        if (!tree.Exists(k.id)) return Status(ERROR_KEY_DELETED);
        return tree.ValueAt(k.id, index, v) ? kOk : Status(ERROR_NO_MORE_ITEMS);
    });
    if (s) return s;
    if (v.name.size() >= *cchValueName) return Status(ERROR_MORE_DATA);
    std::memcpy(valueName, v.name.c_str(), v.name.size() + 1);
    *cchValueName = static_cast<DWORD>(v.name.size());
    return CopyData(v, type, data, cbData);
}

LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD cchClass, LPDWORD reserved, LPDWORD subKeys,
                         LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                         LPDWORD maxValueLen, LPDWORD securityDescriptor, FILETIME* lastWriteTime) {
    if (reserved) return Status(ERROR_INVALID_PARAMETER);
    OpenKey k;
    if (LSTATUS s = Resolve(key, k)) return s;
    if (!Allowed(k, KEY_QUERY_VALUE)) return Status(ERROR_ACCESS_DENIED);
    velt::RegKeyCounts c;
    LSTATUS s = velt::RunRegistry(false, [&](RegTree& tree) {
        if (!tree.Exists(k.id)) return Status(ERROR_KEY_DELETED);
        c = tree.Counts(k.id);
        return kOk;
    });
    if (s) return s;
    // Keys have no class here.
    if (cchClass) {
        if (keyClass && *cchClass) keyClass[0] = 0;
        *cchClass = 0;
    }
    if (subKeys) *subKeys = c.subKeys;
    if (maxSubKeyLen) *maxSubKeyLen = c.maxSubKeyLen;
    if (maxClassLen) *maxClassLen = 0;
    if (values) *values = c.values;
    if (maxValueNameLen) *maxValueNameLen = c.maxValueNameLen;
    if (maxValueLen) *maxValueLen = c.maxValueLen;
    if (securityDescriptor) *securityDescriptor = 0;
    if (lastWriteTime) {
        lastWriteTime->dwLowDateTime = static_cast<DWORD>(c.lastWrite);
        lastWriteTime->dwHighDateTime = static_cast<DWORD>(c.lastWrite >> 32);
    }
    return kOk;
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
    OpenKey k;
    if (LSTATUS s = Resolve(key, k)) return s;
    if (!Allowed(k, KEY_SET_VALUE)) return Status(ERROR_ACCESS_DENIED);
    return velt::RunRegistry(true, [&](RegTree& tree) {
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
    return velt::RunRegistry(true, [&](RegTree& tree) {
        std::int64_t id;
        if (LSTATUS s = Walk(tree, parent.id, names, false, id)) return s;
        if (id == velt::kRootKeyId || tree.HasChildren(id)) return Status(ERROR_ACCESS_DENIED);
        tree.DeleteLeaf(id);
        return kOk;
    });
}

LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey) {
    OpenKey parent;
    if (LSTATUS s = Resolve(key, parent)) return s;
    std::vector<std::string> names;
    if (!velt::SplitKeyPath(NameOf(subKey), names)) return Status(ERROR_BAD_PATHNAME);
    return velt::RunRegistry(true, [&](RegTree& tree) {
        std::int64_t id;
        if (LSTATUS s = Walk(tree, parent.id, names, false, id)) return s;
        tree.DeleteTree(id, !subKey || id == velt::kRootKeyId);
        return kOk;
    });
}

LSTATUS RegCloseKey(HKEY key) {
    if (velt::IsPredefinedKey(key)) return kOk;
    return velt::CloseKeyHandle(key) ? kOk : Status(ERROR_INVALID_HANDLE);
}
