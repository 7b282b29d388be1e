// HKEY_LOCAL_MACHINE of the personality, kept in SQLite (registry.db).
#pragma once

#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"

// Declares the Win32 registry calls of the personality with the numbers their callers pass. The
// calls report their outcome as the returned LSTATUS. The older and convenience calls add no
// storage access of their own: they open or create the subkey, hand the work to a call such as
// RegQueryValueExA or RegSetValueExA, and close what they opened. The root keys are fixed handle
// values, usable as the key argument without an open. They are inline const, not constexpr,
// because a reinterpret_cast cannot appear in a constant expression.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000003u));

// RegGetValueA's refusals (winerror.h).
constexpr DWORD ERROR_DATATYPE_MISMATCH = 1629;
// Given by RegGetValueA when the stored type is not among those the flags name, such as a REG_SZ
// read with RRF_RT_REG_DWORD.
constexpr DWORD ERROR_UNSUPPORTED_TYPE = 1630;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
// The same number as REG_DWORD, so the two cannot both be case labels in one switch.
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
// This type and REG_LINK have no RRF_RT_ bit, so RegGetValueA refuses them even with RRF_RT_ANY.
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
// 0x20000 (the standard read right) with query 0x1, enumerate 0x8 and notify 0x10, which gives
// 0x20019.
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;

// RegGetValueA: the types a caller takes, and how.
constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
// The bits follow 1 << type only up to REG_DWORD. REG_MULTI_SZ is type 7 but bit 0x20, and
// REG_QWORD is type 11 but bit 0x40, so the mapping needs a table and not a shift.
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x00000020;
constexpr DWORD RRF_RT_REG_QWORD = 0x00000040;
// When these are the only types asked for, a REG_BINARY must be 4 bytes long; one of 6 bytes gives
// ERROR_DATATYPE_MISMATCH. Adding another type bit lifts the size check.
constexpr DWORD RRF_RT_DWORD = RRF_RT_REG_BINARY | RRF_RT_REG_DWORD;
constexpr DWORD RRF_RT_QWORD = RRF_RT_REG_BINARY | RRF_RT_REG_QWORD;
// Also the mask that separates the type bits from the options above them. Flags with none of these
// 16 bits set are an invalid parameter.
constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
constexpr DWORD RRF_SUBKEY_WOW6464KEY = 0x00010000;
constexpr DWORD RRF_SUBKEY_WOW6432KEY = 0x00020000;
// Required when RRF_RT_REG_EXPAND_SZ is the only type asked for. Without it, a caller asking for
// REG_SZ is given REG_EXPAND_SZ values too.
constexpr DWORD RRF_NOEXPAND = 0x10000000;
constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                        LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LSTATUS RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData);
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);
// The default value of subKey (created when missing), always a REG_SZ.
LSTATUS RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD cbData);
// The default value of subKey as a string; "" when it was never set.
LSTATUS RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG cbData);
// ERROR_MORE_DATA still fills in type and cbData, so the caller can size its buffer and call
// again.
LSTATUS RegGetValueA(HKEY key, LPCSTR subKey, LPCSTR valueName, DWORD flags, LPDWORD type, LPVOID data,
                     LPDWORD cbData);
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD reserved, LPSTR keyClass,
                      LPDWORD cchClass, FILETIME* lastWriteTime);
// cchName goes in by value, so the length of the name does not come back.
LSTATUS RegEnumKeyA(HKEY key, DWORD index, LPSTR name, DWORD cchName);
LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD cchValueName, LPDWORD reserved, LPDWORD type,
                      LPBYTE data, LPDWORD cbData);
LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD cchClass, LPDWORD reserved, LPDWORD subKeys,
                         LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                         LPDWORD maxValueLen, LPDWORD securityDescriptor, FILETIME* lastWriteTime);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName);
LSTATUS RegDeleteKeyValueA(HKEY key, LPCSTR subKey, LPCSTR valueName);
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey);
// Deletes subKey with everything below it; with a null or empty subKey,
// the values and subkeys of key itself (the key stays).
LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey);
// Copies the values and subkeys of key\subKey into dest, replacing values
// of the same names.
LSTATUS RegCopyTreeA(HKEY key, LPCSTR subKey, HKEY dest);
LSTATUS RegFlushKey(HKEY key);
LSTATUS RegCloseKey(HKEY key);
