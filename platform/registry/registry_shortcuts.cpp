// The older and the convenience calls of Windows' registry, each made of
// the calls in registry.cpp.
#include <cstring>
#include <string>

#include "platform/registry/registry.h"

namespace {

LSTATUS Status(DWORD code) { return static_cast<LSTATUS>(code); }

bool HasName(LPCSTR s) { return s && *s; }

// subKey of key opened for the call, or key itself when subKey is empty;
// closed again when the opener goes.
class SubKeyOpener {
public:
    SubKeyOpener(HKEY key, LPCSTR subKey, REGSAM access) : key_(key) {
        if (HasName(subKey)) {
            status_ = RegOpenKeyExA(key, subKey, 0, access, &opened_);
            if (!status_) key_ = opened_;
        }
    }
    ~SubKeyOpener() {
        if (opened_) RegCloseKey(opened_);
    }
    SubKeyOpener(const SubKeyOpener&) = delete;
    SubKeyOpener& operator=(const SubKeyOpener&) = delete;

    LSTATUS status() const { return status_; }
    HKEY key() const { return key_; }

private:
    HKEY key_;
    HKEY opened_ = nullptr;
    LSTATUS status_ = ERROR_SUCCESS;
};

// The RRF_RT_ bit of a value type.
DWORD TypeBit(DWORD type) {
    switch (type) {
        case REG_NONE: return RRF_RT_REG_NONE;
        case REG_SZ: return RRF_RT_REG_SZ;
        case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
        case REG_BINARY: return RRF_RT_REG_BINARY;
        case REG_DWORD: return RRF_RT_REG_DWORD;
        case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
        case REG_QWORD: return RRF_RT_REG_QWORD;
        default: return 0;
    }
}

// Windows' type restriction: a type that flags do not name is
// ERROR_UNSUPPORTED_TYPE; a REG_BINARY asked for as a DWORD or QWORD alone
// must have that size.
LSTATUS Restrict(DWORD flags, DWORD type, DWORD size) {
    if (!(flags & TypeBit(type))) return Status(ERROR_UNSUPPORTED_TYPE);
    if (type == REG_BINARY) {
        DWORD want = (flags & RRF_RT_ANY) == RRF_RT_DWORD ? 4 : (flags & RRF_RT_ANY) == RRF_RT_QWORD ? 8 : 0;
        if (want && size != want) return Status(ERROR_DATATYPE_MISMATCH);
    }
    return ERROR_SUCCESS;
}

}  // namespace

// A null or empty subKey gives back key itself, unchecked, as Windows does.
LSTATUS RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    if (!result) return Status(ERROR_INVALID_PARAMETER);
    if (!HasName(subKey)) {
        *result = key;
        return ERROR_SUCCESS;
    }
    return RegOpenKeyExA(key, subKey, 0, MAXIMUM_ALLOWED, result);
}

LSTATUS RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD cchName) {
    DWORD cch = cchName;
    return RegEnumKeyExA(key, index, name, &cch, nullptr, nullptr, nullptr, nullptr);
}

// Only REG_SZ, and the length comes from the string, whatever cbData says.
LSTATUS RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD cbData) {
    (void)cbData;
    if (type != REG_SZ || !data) return Status(ERROR_INVALID_PARAMETER);
    HKEY target = key;
    HKEY created = nullptr;
    if (HasName(subKey)) {
        if (LSTATUS s = RegCreateKeyA(key, subKey, &created)) return s;
        target = created;
    }
    LSTATUS s = RegSetValueExA(target, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                               static_cast<DWORD>(std::strlen(data) + 1));
    if (created) RegCloseKey(created);
    return s;
}

LSTATUS RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG cbData) {
    if (data && !cbData) return Status(ERROR_INVALID_PARAMETER);
    SubKeyOpener open(key, subKey, KEY_QUERY_VALUE);
    if (open.status()) return open.status();
    DWORD size = cbData ? static_cast<DWORD>(*cbData) : 0;
    LSTATUS s = RegQueryValueExA(open.key(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                                 cbData ? &size : nullptr);
    if (s == Status(ERROR_FILE_NOT_FOUND)) {
        // A default value never set reads as an empty string.
        if (data && size >= 1) data[0] = 0;
        size = 1;
        s = ERROR_SUCCESS;
    }
    if (cbData) *cbData = static_cast<LONG>(size);
    return s;
}

// REG_EXPAND_SZ data is given as stored: the registry lies below the
// environment service, so it expands no variables.
LSTATUS RegGetValueA(HKEY key, LPCSTR subKey, LPCSTR valueName, DWORD flags, LPDWORD type, LPVOID data,
                     LPDWORD cbData) {
    if ((data && !cbData) || !(flags & RRF_RT_ANY)) return Status(ERROR_INVALID_PARAMETER);
    if ((flags & RRF_SUBKEY_WOW6464KEY) && (flags & RRF_SUBKEY_WOW6432KEY)) return Status(ERROR_INVALID_PARAMETER);
    if ((flags & RRF_RT_ANY) == RRF_RT_REG_EXPAND_SZ && !(flags & RRF_NOEXPAND))
        return Status(ERROR_INVALID_PARAMETER);
    SubKeyOpener open(key, subKey, KEY_QUERY_VALUE);
    if (open.status()) return open.status();
    DWORD capacity = cbData ? *cbData : 0;
    DWORD valueType = REG_NONE, size = capacity;
    LSTATUS s = RegQueryValueExA(open.key(), valueName, nullptr, &valueType, static_cast<BYTE*>(data),
                                 cbData ? &size : nullptr);
    if (s == ERROR_SUCCESS || s == Status(ERROR_MORE_DATA)) {
        // An expanding caller takes REG_EXPAND_SZ where it asks for REG_SZ.
        DWORD asked = flags;
        if (valueType == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND) && (flags & RRF_RT_REG_SZ))
            asked |= RRF_RT_REG_EXPAND_SZ;
        if (LSTATUS r = Restrict(asked, valueType, size)) s = r;
        if (type) *type = valueType;
        if (cbData) *cbData = size;
    }
    if (s && (flags & RRF_ZEROONFAILURE) && data && capacity) std::memset(data, 0, capacity);
    return s;
}

LSTATUS RegDeleteKeyValueA(HKEY key, LPCSTR subKey, LPCSTR valueName) {
    if (!key) return Status(ERROR_INVALID_HANDLE);
    SubKeyOpener open(key, subKey, KEY_SET_VALUE);
    if (open.status()) return open.status();
    return RegDeleteValueA(open.key(), valueName);
}
