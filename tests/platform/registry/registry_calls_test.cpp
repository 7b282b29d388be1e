// The calls beside the updater's own, and the corners of the common ones,
// as Windows answers them: tables of {input, result, outputs}, each call
// made with a sentinel last error that it must leave alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace {

// Calls the registry's ANSI functions directly and compares return codes, reported sizes and
// buffer bytes with fixed expectations. Small helpers create keys, store exact bytes and read them
// back; a test then builds its own key under HKEY_LOCAL_MACHINE and runs a table or a sequence of
// calls against it. Where untouched output matters, the buffer or variable is preset to a marker,
// so the comparison shows what the call wrote and what it left. Many steps rely on values and keys
// left by earlier steps of the same test, so calls cannot be reordered freely.
constexpr DWORD kSentinel = 0xDEADBEEF;

// The explicit length keeps embedded and trailing zeros. Bytes("data", 5) is the four letters plus
// the literal's own zero, where a plain conversion to std::string would stop after four.
std::string Bytes(const char* s, std::size_t n) { return std::string(s, n); }

// Opens the key if it is already there, otherwise creates it with any missing parents. The caller
// owns the handle and must close it. The check inside is non-fatal because an ASSERT_ macro cannot
// be used in a function that returns a value, so after a failure the test runs on with whatever
// handle is left.
HKEY Create(HKEY parent, const char* path, const char* keyClass = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(parent, path, 0, const_cast<LPSTR>(keyClass), REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    return key;
}

// Stores exactly the bytes given and adds no zero, so the test decides whether a string is
// terminated. A failed ASSERT_ leaves only this helper; the calling test carries on.
void Set(HKEY key, const char* name, DWORD type, const std::string& data) {
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
}

std::string Get(HKEY key, const char* name) {
    char buf[64];
    DWORD n = sizeof buf;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &n)) return "<none>";
    return std::string(buf, n);
}

// Any failure to open counts as absent, not just a missing key.
bool Exists(HKEY parent, const char* path) {
    HKEY key;
    if (RegOpenKeyExA(parent, path, 0, KEY_READ, &key)) return false;
    RegCloseKey(key);
    return true;
}

// Counts the index up from 0 until the first answer that is not success. A name too long for the
// buffer would therefore end the list early, just as the real end does.
std::vector<std::string> SubKeyNames(HKEY key) {
    std::vector<std::string> names;
    char name[64];
    for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) names.emplace_back(name);
    return names;
}

TEST(RegistryCalls, QueryValueSizesAsWindowsGivesThem) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Sizes");
    // The enumeration further down expects "Short" at index 1, behind this value. Another value
    // added here could shift it.
    Set(key, "Bin32", REG_BINARY, Bytes("\x78\x56\x34\x12", 4));
    Set(key, "Short", REG_SZ, "FullStrin");  // stored without its zero
    SetLastError(kSentinel);
    // A size query of a missing value gets 0; with a buffer the size stays.
    DWORD size = 0xDEADBEEF, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(size, 0u);
    BYTE buf[16];
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, buf, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(size, sizeof buf);
    // One variable for the type and the size: the size is read first.
    size = 4;
    // If the type were stored before the size was read, the call would see REG_BINARY, which is 3,
    // as the buffer size and refuse the four bytes with ERROR_MORE_DATA.
    EXPECT_EQ(RegQueryValueExA(key, "Bin32", nullptr, &size, buf, &size), ERROR_SUCCESS);
    // An unterminated string: exact bytes, a zero added when there is room.
    struct Case {
        DWORD buffer;
        LSTATUS rc;
        DWORD size;
        // The length of this string also sets how many bytes of the buffer are compared. With room
        // for 9 the tenth byte stays '#'; with 10 it becomes zero although the reported size is
        // still 9; with 8 nothing is written and the size tells the 9 bytes needed.
        std::string bytes;  // '#' = untouched
    } cases[] = {
        {9, ERROR_SUCCESS, 9, "FullStrin#"},
        {10, ERROR_SUCCESS, 9, Bytes("FullStrin\0", 10)},
        {8, ERROR_MORE_DATA, 9, "##########"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buffer);
        std::memset(buf, '#', sizeof buf);
        size = c.buffer;
        EXPECT_EQ(RegQueryValueExA(key, "Short", nullptr, nullptr, buf, &size), c.rc);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), c.bytes.size()), c.bytes);
        // The query has overwritten both the size and the buffer, so they are set up again before
        // the enumeration is held to the same result and bytes.
        size = c.buffer;
        char name[16];
        DWORD cch = sizeof name;
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(RegEnumValueA(key, 1, name, &cch, nullptr, nullptr, buf, &size), c.rc);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), c.bytes.size()), c.bytes);
    }
    // One check covers the calls made since the sentinel was set at the top, so a failure here
    // does not tell which of them changed the last error.
    EXPECT_EQ(GetLastError(), kSentinel);
    RegCloseKey(key);
}

TEST(RegistryCalls, OpenTable) {
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wine\\Test"));
    HKEY open = nullptr;
    // Serves as the parent that is an opened key and not a predefined root. The two differ for an
    // empty path: RegOpenKeyExA gives the root itself back, but makes a new handle for an opened
    // key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wine\\Test", 0, KEY_READ, &open), ERROR_SUCCESS);
    // A made-up handle placed in the output before each call, so that an output left alone can be
    // told from one set to null. It is only compared, never used as a key.
    HKEY preset = reinterpret_cast<HKEY>(0x1234);
    struct Case {
        HKEY from;
        const char* path;
        bool ex;  // RegOpenKeyExA rather than RegOpenKeyA
        LSTATUS rc;
        // Same means the very handle passed in came back, New a different one that the loop has to
        // close. Null means the call cleared the output, as it does for a missing or badly formed
        // path under a good handle; a null parent with a path leaves it Untouched.
        enum { Same, New, Null, Untouched } result;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, nullptr, true, ERROR_SUCCESS, Case::Same},
        {HKEY_LOCAL_MACHINE, "", true, ERROR_SUCCESS, Case::Same},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Wine\\Test\\\\", true, ERROR_SUCCESS, Case::New},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Wine\\Test\\", false, ERROR_SUCCESS, Case::New},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Wine\\Missing", false, ERROR_FILE_NOT_FOUND, Case::Null},
        {HKEY_LOCAL_MACHINE, "\\SOFTWARE", false, ERROR_BAD_PATHNAME, Case::Null},
        {open, "", true, ERROR_SUCCESS, Case::New},
        {open, nullptr, true, ERROR_SUCCESS, Case::New},
        {open, "", false, ERROR_SUCCESS, Case::Same},
        {nullptr, "", true, ERROR_INVALID_HANDLE, Case::Untouched},
        {nullptr, "SOFTWARE", false, ERROR_INVALID_HANDLE, Case::Untouched},
        {nullptr, nullptr, false, ERROR_SUCCESS, Case::Same},  // RegOpenKeyA does not look
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.path ? c.path : "(null)") << (c.ex ? " ex" : ""));
        HKEY result = preset;
        SetLastError(kSentinel);
        LSTATUS rc = c.ex ? RegOpenKeyExA(c.from, c.path, 0, KEY_READ, &result) : RegOpenKeyA(c.from, c.path, &result);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(GetLastError(), kSentinel);
        switch (c.result) {
            // Not closed here: the result may be the open handle itself, which is closed once
            // after the loop.
            case Case::Same: EXPECT_EQ(result, c.from); break;
            case Case::New:
                EXPECT_NE(result, c.from);
                // Releases the extra handle, and its success shows that the call returned a live
                // one.
                EXPECT_EQ(RegCloseKey(result), ERROR_SUCCESS);
                break;
            case Case::Null: EXPECT_EQ(result, nullptr); break;
            case Case::Untouched: EXPECT_EQ(result, preset); break;
        }
    }
    // The key exists, so the refusal comes from the missing output pointer alone.
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE", nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(open);
}

TEST(RegistryCalls, KeyClassesAndInfo) {
    HKEY sub = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Info", "subkey class");
    char buf[32];
    // The outputs start at 9 so that the zeros expected from the empty key must have been written
    // by the call. The class length starts at 0 because no class buffer goes with it.
    DWORD len = 0, subKeys = 9, maxSub = 9, maxClass = 9, values = 9, maxName = 9, maxData = 9;
    // A class buffer without its length is refused and stays as it was.
    std::memset(buf, 0x55, sizeof buf);
    EXPECT_EQ(RegQueryInfoKeyA(sub, buf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(buf[0], 0x55);
    // The null handle is reported even though no output at all was asked for.
    EXPECT_EQ(RegQueryInfoKeyA(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
    // Without a class buffer the incoming length of 0 does not matter: the call reports the full
    // 12 characters of "subkey class", without the zero.
    ASSERT_EQ(RegQueryInfoKeyA(sub, nullptr, &len, nullptr, &subKeys, &maxSub, &maxClass, &values, &maxName, &maxData,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::vector<DWORD>({len, subKeys, maxSub, maxClass, values, maxName, maxData}),
              std::vector<DWORD>({12, 0, 0, 0, 0, 0, 0}));
    // The new subkey is what raises the longest subkey name to 9 and the longest class to 15. The
    // class of the key itself is counted only in its own length, not in that maximum.
    RegCloseKey(Create(sub, "subsubkey", "subsubkey class"));
    Set(sub, nullptr, REG_SZ, Bytes("data", 5));
    Set(sub, "value one", REG_SZ, Bytes("first value data", 17));
    Set(sub, "value 2", REG_SZ, Bytes("second value data", 18));
    // Thirty bytes is more than any string here has in single bytes, yet less than the longest one
    // in UTF-16. The expected maximum of 36 would come out as 30 if strings were measured as they
    // were passed in.
    Set(sub, "bin", REG_BINARY, std::string(30, 'b'));
    // The four values include the default one, which has no name; the longest name is "value one"
    // with 9 characters.
    ASSERT_EQ(RegQueryInfoKeyA(sub, nullptr, &len, nullptr, &subKeys, &maxSub, &maxClass, &values, &maxName, &maxData,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // Strings count as Windows stores them, in UTF-16: 18 characters, 36 bytes.
    EXPECT_EQ(std::vector<DWORD>({len, subKeys, maxSub, maxClass, values, maxName, maxData}),
              std::vector<DWORD>({12, 1, 9, 15, 4, 9, 36}));

    // The count going in is the buffer size with room for the zero; the one coming out is the
    // length copied without it. A count of 12 holds 11 characters and a zero, so the call fails
    // and reports 11, not the 12 of the full class. A count of 1 leaves just the zero, and 0
    // succeeds without writing anything.
    struct Case {
        DWORD count;
        LSTATUS rc;
        DWORD after;
        std::string bytes;  // 'U' = untouched
    } cases[] = {
        {0, ERROR_SUCCESS, 0, "UUUU"},
        {1, ERROR_MORE_DATA, 0, Bytes("\0UUU", 4)},
        {12, ERROR_MORE_DATA, 11, Bytes("subkey clas\0U", 13)},
        {13, ERROR_SUCCESS, 12, Bytes("subkey class\0U", 14)},
        {0xDEADBEEF, ERROR_SUCCESS, 12, Bytes("subkey class\0U", 14)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::memset(buf, 'U', sizeof buf);
        // The previous row's call has replaced the count, so it is loaded afresh each time.
        len = c.count;
        SetLastError(kSentinel);
        EXPECT_EQ(RegQueryInfoKeyA(sub, buf, &len, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr),
                  c.rc);
        EXPECT_EQ(len, c.after);
        EXPECT_EQ(std::string(buf, c.bytes.size()), c.bytes);
        EXPECT_EQ(GetLastError(), kSentinel);
    }
    // Enumeration gives the subkey's class too.
    char name[32], keyClass[32];
    // Both counts hold the buffer size going in and the length without the zero coming out, so the
    // class count goes from 32 to 15.
    DWORD cchName = sizeof name, cchClass = sizeof keyClass;
    EXPECT_EQ(RegEnumKeyExA(sub, 0, name, &cchName, nullptr, keyClass, &cchClass, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(keyClass, "subsubkey class");
    EXPECT_EQ(cchClass, 15u);
    RegCloseKey(sub);
}

TEST(RegistryCalls, DeleteTreeWithEmptyNameEmptiesTheKey) {
    // The cast gives both entries the type const char*; a bare nullptr has a type of its own and
    // the list could not be deduced.
    for (const char* empty : {"", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(empty ? "\"\"" : "null");
        // The first round leaves the key in place but empty, so in the second round this opens the
        // same key and the lines below fill it again.
        HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree");
        // One call makes two levels, so the deletion has to go below the direct subkeys.
        RegCloseKey(Create(key, "subkey2\\deeper"));
        RegCloseKey(Create(key, "subkey3"));
        Set(key, nullptr, REG_SZ, Bytes("data", 5));
        Set(key, "value", REG_SZ, Bytes("data2", 6));
        SetLastError(kSentinel);
        EXPECT_EQ(RegDeleteTreeA(key, empty), ERROR_SUCCESS);
        EXPECT_EQ(GetLastError(), kSentinel);
        // Looks the key up by path, which shows that the key itself survived and not merely the
        // handle to it.
        EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree"));
        EXPECT_TRUE(SubKeyNames(key).empty());
        // The result of the info call is not checked; starting from 9 makes a failed call show up
        // as a wrong count.
        DWORD values = 9;
        RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr);
        EXPECT_EQ(values, 0u);
        RegCloseKey(key);
    }
    // A name that leads nowhere is an error, unlike the empty name, which means the key itself.
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\not-here"), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryCalls, DefaultValueCalls) {
    HKEY main = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Default");
    // RegSetValueA takes the string's own length and only REG_SZ.
    EXPECT_EQ(RegSetValueA(main, "subkey", REG_SZ, "data", 2), ERROR_SUCCESS);
    // These three refusals must leave the key without a default value. The table's row with a null
    // subkey depends on that, expecting an empty string of size 1.
    EXPECT_EQ(RegSetValueA(main, nullptr, REG_BINARY, "x", 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueA(main, nullptr, REG_EXPAND_SZ, "x", 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueA(main, nullptr, REG_SZ, nullptr, 0), ERROR_INVALID_PARAMETER);
    // The size is the buffer's capacity going in and the stored size, zero included, coming out. A
    // buffer of 1 is too small, so it stays as it was and the size becomes 5. A missing subkey or
    // a bad handle leaves the size at 260.
    struct Case {
        HKEY key;
        const char* sub;
        bool buffer;
        LONG size;
        LSTATUS rc;
        LONG sizeAfter;
        std::string text;  // "#" = untouched
    } cases[] = {
        {main, "subkey", true, 260, ERROR_SUCCESS, 5, "data"},
        {main, "subkey", false, 260, ERROR_SUCCESS, 5, "#"},
        {main, "subkey", true, 1, ERROR_MORE_DATA, 5, "#"},
        {main, nullptr, true, 260, ERROR_SUCCESS, 1, ""},  // never set: an empty string
        {main, "missing", true, 260, ERROR_FILE_NOT_FOUND, 260, "#"},
        {nullptr, "subkey", true, 260, ERROR_INVALID_HANDLE, 260, "#"},
        {reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0xcafebabe)), "subkey", true, 260, ERROR_INVALID_HANDLE,
         260, "#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.sub ? c.sub : "(null)") << " " << c.size);
        // The rest of the array is zero, so an untouched buffer reads back as the string "#".
        char buf[260] = "#";
        LONG size = c.size;
        SetLastError(kSentinel);
        EXPECT_EQ(RegQueryValueA(c.key, c.sub, c.buffer ? buf : nullptr, &size), c.rc);
        EXPECT_EQ(size, c.sizeAfter);
        EXPECT_EQ(std::string(buf), c.text);
        EXPECT_EQ(GetLastError(), kSentinel);
    }
    char buf[8] = "";
    // A buffer without a size is refused, while leaving out both is allowed and succeeds for the
    // existing subkey.
    EXPECT_EQ(RegQueryValueA(main, "subkey", buf, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueA(main, "subkey", nullptr, nullptr), ERROR_SUCCESS);

    // RegDeleteKeyValueA: the named subkey's value, or key's own.
    Set(main, "test", REG_SZ, Bytes("v", 2));
    EXPECT_EQ(RegDeleteKeyValueA(nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    // The key still has no default value, so there is nothing to delete.
    EXPECT_EQ(RegDeleteKeyValueA(main, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyValueA(main, nullptr, "test"), ERROR_SUCCESS);
    EXPECT_EQ(Get(main, "test"), "<none>");
    EXPECT_EQ(RegDeleteKeyValueA(main, "subkey", nullptr), ERROR_SUCCESS);
    // The first deletion took the only default value of the subkey, so the same call now fails.
    // The next line shows that a missing subkey gives the same code as a missing value.
    EXPECT_EQ(RegDeleteKeyValueA(main, "subkey", nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyValueA(main, "missing", "x"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(main);
}

TEST(RegistryCalls, GetValueTypeRestrictions) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Get");
    Set(key, "DWORD", REG_DWORD, Bytes("\x78\x56\x34\x12", 4));
    Set(key, "BIN32", REG_BINARY, Bytes("\x78\x56\x34\x12", 4));
    Set(key, "BIN64", REG_BINARY, Bytes("\x78\x56\x34\x12\x21\x43\x65\x87", 8));
    Set(key, "QWORD", REG_QWORD, Bytes("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    Set(key, "SZ", REG_SZ, Bytes("%X%\\sub", 8));
    Set(key, "EXP", REG_EXPAND_SZ, Bytes("%X%\\sub", 8));
    Set(key, "ZB", REG_SZ, "");
    struct Case {
        const char* sub;
        const char* name;
        DWORD flags;
        int buffer;  // -1: no data buffer, -2: no size either
        LSTATUS rc;
        DWORD type;
        DWORD size;
        std::string bytes;  // '#' = untouched
    } cases[] = {
        {nullptr, "DWORD", RRF_RT_REG_DWORD, 8, ERROR_SUCCESS, REG_DWORD, 4, "\x78\x56\x34\x12#"},
        {"", "DWORD", RRF_RT_DWORD, 8, ERROR_SUCCESS, REG_DWORD, 4, "\x78\x56\x34\x12#"},
        {nullptr, "DWORD", RRF_RT_REG_BINARY, 8, ERROR_UNSUPPORTED_TYPE, REG_DWORD, 4, "\x78\x56\x34\x12#"},
        {nullptr, "DWORD", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, 4, ERROR_UNSUPPORTED_TYPE, REG_DWORD, 4,
         Bytes("\0\0\0\0#", 5)},
        {nullptr, "BIN32", RRF_RT_DWORD, 8, ERROR_SUCCESS, REG_BINARY, 4, "\x78\x56\x34\x12#"},
        {nullptr, "BIN64", RRF_RT_DWORD, 8, ERROR_DATATYPE_MISMATCH, REG_BINARY, 8,
         "\x78\x56\x34\x12\x21\x43\x65\x87#"},
        {nullptr, "BIN64", RRF_RT_REG_BINARY, 4, ERROR_MORE_DATA, REG_BINARY, 8, "####"},
        {nullptr, "BIN64", RRF_RT_QWORD, 8, ERROR_SUCCESS, REG_BINARY, 8, "\x78\x56\x34\x12\x21\x43\x65\x87#"},
        {nullptr, "QWORD", RRF_RT_QWORD, 8, ERROR_SUCCESS, REG_QWORD, 8, "\x01\x02\x03\x04\x05\x06\x07\x08#"},
        {nullptr, "QWORD", RRF_RT_DWORD, 8, ERROR_UNSUPPORTED_TYPE, REG_QWORD, 8, "\x01\x02\x03\x04\x05\x06\x07\x08#"},
        {nullptr, "SZ", RRF_RT_REG_SZ, 16, ERROR_SUCCESS, REG_SZ, 8, Bytes("%X%\\sub\0#", 9)},
        {nullptr, "SZ", RRF_RT_REG_SZ, -1, ERROR_SUCCESS, REG_SZ, 8, "#"},
        {nullptr, "ZB", RRF_RT_REG_SZ, 16, ERROR_SUCCESS, REG_SZ, 0, Bytes("\0#", 2)},
        {nullptr, "EXP", RRF_RT_REG_SZ | RRF_NOEXPAND, -2, ERROR_UNSUPPORTED_TYPE, 0, 0, "#"},
        {nullptr, "EXP", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, 16, ERROR_SUCCESS, REG_EXPAND_SZ, 8,
         Bytes("%X%\\sub\0#", 9)},
        {nullptr, "EXP", RRF_RT_REG_EXPAND_SZ, -2, ERROR_INVALID_PARAMETER, 0, 0, "#"},
        {nullptr, "DWORD", RRF_RT_REG_DWORD, -3, ERROR_INVALID_PARAMETER, 0, 0, "#"},  // data, no size
        {nullptr, "DWORD", RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY | RRF_SUBKEY_WOW6432KEY, -2,
         ERROR_INVALID_PARAMETER, 0, 0, "#"},
        {nullptr, "Missing", RRF_RT_ANY, 8, ERROR_FILE_NOT_FOUND, 0, 8, "#"},
        {"Nowhere", "DWORD", RRF_RT_ANY, 8, ERROR_FILE_NOT_FOUND, 0, 8, "#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << std::hex << c.flags << " " << c.buffer);
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        DWORD type = 0, size = c.buffer > 0 ? static_cast<DWORD>(c.buffer) : 0;
        SetLastError(kSentinel);
        LSTATUS rc = RegGetValueA(key, c.sub, c.name, c.flags, c.buffer == -2 ? nullptr : &type,
                                  c.buffer >= 0 || c.buffer == -3 ? buf : nullptr,
                                  c.buffer == -2 || c.buffer == -3 ? nullptr : &size);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(type, c.type);
        if (c.buffer != -2 && c.buffer != -3) {
            EXPECT_EQ(size, c.size);
        }
        EXPECT_EQ(std::string(buf, c.bytes.size()), c.bytes);
        EXPECT_EQ(GetLastError(), kSentinel);
    }
    // By path from a root.
    EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Get", "DWORD", RRF_RT_REG_DWORD, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(RegistryCalls, CopyTreeFlushAndBigEndian) {
    HKEY src = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Copy\\src");
    HKEY dst = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Copy\\dst");
    EXPECT_EQ(RegCopyTreeA(src, "nonexistent_subkey", dst), ERROR_FILE_NOT_FOUND);
    // The count of 4 leaves out the zero, but the string is stored with it: the copy is later read
    // back as 5 bytes.
    EXPECT_EQ(RegSetValueA(src, nullptr, REG_SZ, "data", 4), ERROR_SUCCESS);
    Set(src, "value", REG_SZ, Bytes("data2", 6));
    Set(src, "big", REG_DWORD_BIG_ENDIAN, Bytes("\x12\x34\x56\x78", 4));
    // Given a class so that the end of the test can see whether copying carries it over.
    HKEY sub = Create(src, "subkey2", "copied class");
    EXPECT_EQ(RegSetValueA(sub, nullptr, REG_SZ, "data3", 5), ERROR_SUCCESS);
    Set(sub, "value", REG_SZ, Bytes("data4", 6));
    RegCloseKey(sub);
    RegCloseKey(Create(src, "subkey3"));

    // A named subkey has its contents copied into the target itself, not into a new subkey2 below
    // it, so the target now holds data3 and data4.
    EXPECT_EQ(RegCopyTreeA(src, "subkey2", dst), ERROR_SUCCESS);
    EXPECT_EQ(Get(dst, nullptr), Bytes("data3", 6));
    EXPECT_EQ(Get(dst, "value"), Bytes("data4", 6));
    // Copies the source key whole. Values of the same name replace those of the first copy, which
    // is why the two copies must run in this order, and the subkeys come along this time.
    EXPECT_EQ(RegCopyTreeA(src, nullptr, dst), ERROR_SUCCESS);
    EXPECT_EQ(Get(dst, nullptr), Bytes("data", 5));
    EXPECT_EQ(Get(dst, "value"), Bytes("data2", 6));
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(dst, "big", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD_BIG_ENDIAN);
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    EXPECT_EQ(SubKeyNames(dst), (std::vector<std::string>{"subkey2", "subkey3"}));
    HKEY copied = nullptr;
    ASSERT_EQ(RegOpenKeyA(dst, "subkey2", &copied), ERROR_SUCCESS);
    EXPECT_EQ(Get(copied, nullptr), Bytes("data3", 6));
    char keyClass[32];
    DWORD cch = sizeof keyClass;
    EXPECT_EQ(RegQueryInfoKeyA(copied, keyClass, &cch, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(keyClass, "copied class");
    RegCloseKey(copied);
    // Into its own subtree would never end.
    HKEY inside = Create(src, "subkey3");
    EXPECT_EQ(RegCopyTreeA(src, nullptr, inside), ERROR_INVALID_PARAMETER);
    RegCloseKey(inside);

    EXPECT_EQ(RegFlushKey(dst), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(nullptr), ERROR_INVALID_HANDLE);
    ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Copy\\dst"), ERROR_SUCCESS);
    // The handle was open when its key was deleted by path. The answer is ERROR_KEY_DELETED and
    // not ERROR_INVALID_HANDLE: the handle is still known and still has to be closed.
    EXPECT_EQ(RegFlushKey(dst), ERROR_KEY_DELETED);
    RegCloseKey(dst);
    RegCloseKey(src);
}

// An enumeration goes on from where the handle stopped, and still answers
// by index as Windows does when the key changes between the steps.
TEST(RegistryCalls, EnumerationByIndexAcrossChanges) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Cursor");
    for (const char* n : {"b", "d", "f", "h"}) RegCloseKey(Create(key, n));
    for (const char* n : {"v1", "v2", "v3"}) Set(key, n, REG_SZ, Bytes("x", 2));
    HKEY other = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Cursor", 0, KEY_ALL_ACCESS, &other), ERROR_SUCCESS);
    struct Step {
        const char* change;  // made through the other handle before the step
        DWORD index;
        LSTATUS rc;
        const char* name;
    } steps[] = {
        {nullptr, 0, ERROR_SUCCESS, "b"},
        {nullptr, 1, ERROR_SUCCESS, "d"},
        {nullptr, 1, ERROR_SUCCESS, "d"},  // the same index again
        {nullptr, 3, ERROR_SUCCESS, "h"},  // a jump
        {nullptr, 2, ERROR_SUCCESS, "f"},  // and back
        {"+a", 2, ERROR_SUCCESS, "d"},     // a new first key moves the rest on
        {"-b", 2, ERROR_SUCCESS, "f"},
        {"+z", 4, ERROR_SUCCESS, "z"},
        {nullptr, 5, ERROR_NO_MORE_ITEMS, ""},
        {nullptr, 0, ERROR_SUCCESS, "a"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.change ? s.change : "") << " " << s.index);
        if (s.change && s.change[0] == '+') RegCloseKey(Create(other, s.change + 1));
        if (s.change && s.change[0] == '-') {
            ASSERT_EQ(RegDeleteKeyA(other, s.change + 1), ERROR_SUCCESS);
        }
        char name[16] = "";
        DWORD cch = sizeof name;
        SetLastError(kSentinel);
        EXPECT_EQ(RegEnumKeyExA(key, s.index, name, &cch, nullptr, nullptr, nullptr, nullptr), s.rc);
        EXPECT_STREQ(name, s.name);
        EXPECT_EQ(GetLastError(), kSentinel);
    }
    // Values: a deleted value moves the later ones down; a replaced one
    // keeps its place.
    auto valueAt = [&](DWORD index) {
        char name[16] = "";
        DWORD cch = sizeof name;
        LSTATUS rc = RegEnumValueA(key, index, name, &cch, nullptr, nullptr, nullptr, nullptr);
        return rc ? std::string("<") + std::to_string(rc) + ">" : std::string(name);
    };
    EXPECT_EQ(valueAt(0), "v1");
    EXPECT_EQ(valueAt(1), "v2");
    Set(other, "V1", REG_DWORD, Bytes("\1\0\0\0", 4));
    EXPECT_EQ(valueAt(2), "v3");
    ASSERT_EQ(RegDeleteValueA(other, "v1"), ERROR_SUCCESS);
    EXPECT_EQ(valueAt(1), "v3");
    EXPECT_EQ(valueAt(2), "<259>");
    RegCloseKey(other);
    RegCloseKey(key);
}

}  // namespace
