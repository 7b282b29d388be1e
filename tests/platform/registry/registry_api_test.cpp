// The registry calls: codes and outputs in tables, each call made with a
// sentinel last error that it must leave alone (registry calls report only
// through their return value).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/core/handles.h"
#include "platform/registry/registry.h"

namespace {

// Exercises creating, opening, reading, listing and deleting registry keys and values, mostly
// under HKEY_LOCAL_MACHINE. The helpers below make and list keys and report a failed step
// themselves, so a test body can compare results directly. Most tables are run top to bottom
// against keys made at the start of the test, and some rows depend on what earlier rows did. Tests
// reuse paths such as SOFTWARE\KestroWorks\Setup and expect exact lists or counts there, so each
// one needs a registry without the keys of another.
constexpr DWORD kSentinel = 0xDEADBEEF;

// The length is given because a std::string built from a plain literal stops at the first zero.
// Bytes("abc", 4) holds the three letters and the closing zero, and n may count that zero but
// nothing beyond it.
std::string Bytes(const char* s, std::size_t n) { return std::string(s, n); }

// Opens the key if it exists and makes it otherwise; a caller that cares which one happened passes
// disposition. A failure is recorded without ending the test, and the handle comes back as the
// call left it. The caller must close it.
HKEY Create(HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, disposition),
              ERROR_SUCCESS)
        << path;
    return key;
}

// Unlike Create this fails the test when the path is missing, so it also serves as a check that a
// key exists. Tests of access rights pass a narrower access; the caller closes the handle.
HKEY Open(const char* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, &key), ERROR_SUCCESS) << path;
    return key;
}

// Stores exactly data.size() bytes, so a string has a closing zero in the registry only if the
// caller put one into data. The ASSERT leaves just this helper on failure; the calling test goes
// on.
void Set(HKEY key, const char* name, DWORD type, const std::string& data) {
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
}

// Collects names by rising index until a call fails. Any error ends the list just as the end of
// the keys does, so an unexpectedly short list can also mean a failed call.
std::vector<std::string> SubKeyNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // The count goes in as the capacity and comes out as the length of the name without its
        // zero, so it must be set anew for each index.
        DWORD cch = sizeof name;
        if (RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, cch);
    }
    return names;
}

// Works like SubKeyNames but asks for no data, so large values cannot stop the listing. The
// unnamed value shows up as an empty string.
std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD cch = sizeof name;
        if (RegEnumValueA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, cch);
    }
    return names;
}

TEST(RegistryApi, QueryValueTable) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
    Set(key, "Str", REG_SZ, Bytes("abc", 4));
    Set(key, "NoZero", REG_SZ, "abc");  // written without its zero, as the banner writes times
    // Zero bytes of data, not even a closing zero, which is different from a stored empty string
    // of one byte.
    Set(key, "Empty", REG_SZ, "");
    Set(key, "Dw", REG_DWORD, Bytes("\x07\0\0\0", 4));
    Set(key, "Bin", REG_BINARY, Bytes("\0\x01\x02", 3));

    struct Case {
        const char* name;
        int buffer;  // -1: no data buffer
        LSTATUS rc;
        // The size after the call. It is the stored size even when the buffer is too small or
        // absent: "Str" with 3 bytes of room reports 4. For a value that does not exist the
        // capacity passed in, 8, stays as it was.
        DWORD size;
        DWORD type;
        // A string stored without its zero gets one if there is room: "NoZero" with 10 bytes
        // reports size 3 but has a zero as its fourth byte. With just 3 bytes it succeeds without
        // a zero, so the '#' follows directly. Binary data gets no zero added: after the three
        // bytes of "Bin" the '#' is still there.
        std::string bytes;  // what the buffer starts with afterwards ('#' = untouched)
    } cases[] = {
        {"Str", 4, ERROR_SUCCESS, 4, REG_SZ, Bytes("abc", 4)},
        {"sTR", 10, ERROR_SUCCESS, 4, REG_SZ, Bytes("abc\0#", 5)},
        {"Str", 3, ERROR_MORE_DATA, 4, REG_SZ, "###"},
        {"Str", -1, ERROR_SUCCESS, 4, REG_SZ, ""},
        {"NoZero", 10, ERROR_SUCCESS, 3, REG_SZ, Bytes("abc\0#", 5)},
        {"NoZero", 3, ERROR_SUCCESS, 3, REG_SZ, "abc#"},
        {"Empty", 2, ERROR_SUCCESS, 0, REG_SZ, Bytes("\0#", 2)},
        {"Dw", 4, ERROR_SUCCESS, 4, REG_DWORD, Bytes("\x07\0\0\0", 4)},
        {"Bin", 8, ERROR_SUCCESS, 3, REG_BINARY, Bytes("\0\x01\x02#", 4)},
        {"Missing", 8, ERROR_FILE_NOT_FOUND, 8, 0xFFFF, "########"},
        {"", 8, ERROR_FILE_NOT_FOUND, 8, 0xFFFF, "########"},
        {nullptr, 8, ERROR_FILE_NOT_FOUND, 8, 0xFFFF, "########"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        char buf[16];
        std::fill(std::begin(buf), std::end(buf), '#');
        // For -1 the size goes in as 0 together with a null buffer. That is a question for the
        // size, so it succeeds instead of reporting too little room.
        DWORD size = c.buffer < 0 ? 0 : static_cast<DWORD>(c.buffer);
        // A type that none of the stored values has, so the rows for missing values can show that
        // the type was not written.
        DWORD type = 0xFFFF;
        SetLastError(kSentinel);
        LSTATUS rc = RegQueryValueExA(key, c.name, nullptr, &type, c.buffer < 0 ? nullptr : reinterpret_cast<BYTE*>(buf),
                                      &size);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(GetLastError(), kSentinel);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(type, c.type);
        // Compares only as many bytes as the row lists. The buffer of 16 is larger than the
        // largest capacity in the table, 10, so looking one byte past the data stays inside it.
        EXPECT_EQ(std::string(buf, c.bytes.size()), c.bytes);
    }
    RegCloseKey(key);
}

TEST(RegistryApi, DefaultValueIsTheUnnamedOne) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
    Set(key, "", REG_SZ, Bytes("dflt", 5));
    char buf[8];
    DWORD size = sizeof buf;
    // The value was written under the name "" and is read with a null name: both mean the same
    // unnamed value. The deletes below use the pair the other way round, so the second finds
    // nothing left.
    EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(ValueNames(key), std::vector<std::string>{""});
    EXPECT_EQ(RegDeleteValueA(key, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, ""), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST(RegistryApi, BadHandlesAndOtherRoots) {
    // Closed at once but kept as a number, to stand for a handle used after its close.
    HKEY closed = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // A live handle from the table of the other kinds of objects. The registry calls must refuse
    // it although it is valid elsewhere.
    HANDLE coreHandle = velt::NewHandle(std::make_shared<velt::HandleObject>());
    // Besides null, stale and foreign handles, the list has the predefined roots other than
    // HKEY_LOCAL_MACHINE, which are refused here like any bad handle, and a number made up for the
    // test.
    const HKEY bad[] = {nullptr, closed, reinterpret_cast<HKEY>(coreHandle), HKEY_CURRENT_USER, HKEY_CLASSES_ROOT,
                        HKEY_USERS, reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x20001234))};
    for (HKEY h : bad) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(h));
        // 1 is neither null nor a key from these tests, so it tells a result that was left alone
        // from one that was cleared.
        HKEY out = reinterpret_cast<HKEY>(1);
        char buf[16];
        DWORD n = sizeof buf, m = sizeof buf;
        SetLastError(kSentinel);
        EXPECT_EQ(RegOpenKeyExA(h, "SOFTWARE", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
        // A null key leaves the result alone; any other bad one clears it.
        EXPECT_EQ(out, h ? nullptr : reinterpret_cast<HKEY>(1));
        EXPECT_EQ(RegCreateKeyExA(h, "X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCreateKeyA(h, "X", &out), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryValueExA(h, "v", nullptr, nullptr, nullptr, &n), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegSetValueExA(h, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("a"), 2), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumKeyExA(h, 0, buf, &n, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumValueA(h, 0, buf, &n, nullptr, nullptr, nullptr, &m), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteValueA(h, "v"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteKeyA(h, "X"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(GetLastError(), kSentinel);
    }
    // Closing a predefined key is allowed, as on Windows; a closed one fails.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    // Closing this root succeeds although the loop above showed that no key can be opened through
    // it.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
    // The two tables do not answer for each other.
    HKEY live = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
    // The refused CloseHandle must also leave the key open, which the successful RegCloseKey on
    // the next line proves.
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(live)));
    EXPECT_EQ(RegCloseKey(live), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(coreHandle));
}

TEST(RegistryApi, OpenAndCreateTable) {
    // Makes the whole chain of keys, so the first rows find both Setup and GameOne already there.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\Setup\\GameOne"));
    struct Case {
        const char* path;
        LSTATUS open;
        LSTATUS create;
        // 0 is the value set before the call; it remains when the path is refused and no key is
        // opened or made.
        DWORD disposition;
    } cases[] = {
        {"SOFTWARE\\KestroWorks\\Setup", ERROR_SUCCESS, ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {"software\\KESTROWORKS\\setup\\gameone", ERROR_SUCCESS, ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {"SOFTWARE\\KestroWorks\\Setup\\", ERROR_SUCCESS, ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {"", ERROR_SUCCESS, ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        {"SOFTWARE\\KestroWorks\\Setup\\GameTwo", ERROR_FILE_NOT_FOUND, ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {"SOFTWARE\\New\\Deep\\Down", ERROR_FILE_NOT_FOUND, ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {"\\SOFTWARE", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME, 0},
        {"SOFTWARE\\\\KestroWorks", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts as a non-null marker, so the check after the open proves that a failed open sets
        // the key to null instead of leaving it alone.
        HKEY key = reinterpret_cast<HKEY>(1);
        SetLastError(kSentinel);
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, c.path, 0, KEY_READ, &key), c.open);
        EXPECT_EQ(key == nullptr, c.open != ERROR_SUCCESS);
        if (key) RegCloseKey(key);
        DWORD disposition = 0;
        // Runs after the open of the same row, so "GameTwo" is first reported missing and then
        // created as new. Each row changes the registry for those after it.
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  &disposition),
                  c.create);
        EXPECT_EQ(disposition, c.disposition);
        if (key) RegCloseKey(key);
        EXPECT_EQ(GetLastError(), kSentinel);
    }
    // The intermediate keys were made too.
    RegCloseKey(Open("SOFTWARE\\New\\Deep"));
    // RegCreateKeyA with no name gives back the same handle.
    HKEY parent = Open("SOFTWARE");
    HKEY same = nullptr;
    EXPECT_EQ(RegCreateKeyA(parent, "", &same), ERROR_SUCCESS);
    // Since both are one handle, only parent is closed below; a close of same as well would be a
    // second close.
    EXPECT_EQ(same, parent);
    HKEY child = nullptr;
    // A name that leads to an existing key gives a handle of its own, which needs its own close.
    EXPECT_EQ(RegCreateKeyA(parent, "KestroWorks", &child), ERROR_SUCCESS);
    EXPECT_NE(child, parent);
    RegCloseKey(child);
    RegCloseKey(parent);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

// In Windows-1252 the two cases of these letters differ by 0x20, as in ASCII: 0xC4 and 0xE4, 0xD6
// and 0xF6. The sharp s, 0xDF, has no capital there and must match itself.
TEST(RegistryApi, NamesMatchWithoutCaseForWindows1252Letters) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Case\\\xC4rger");  // Ärger
    // The literal is split before the "e" because e is a hex digit and would otherwise become part
    // of the escape \xDF. The "r" after \xC4 is none, so that name needs no split.
    Set(key, "Gr\xD6\xDF" "e", REG_SZ, Bytes("1", 2));               // GRÖße
    RegCloseKey(key);
    HKEY lower = Open("software\\CASE\\\xE4rger");  // ärger
    char buf[4];
    DWORD size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(lower, "gr\xF6\xDF" "E", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
              ERROR_SUCCESS);
    // Names keep the case in which they were made.
    RegCloseKey(lower);
    HKEY software = Open("SOFTWARE\\Case");
    EXPECT_EQ(SubKeyNames(software), std::vector<std::string>{"\xC4rger"});
    RegCloseKey(software);
}

TEST(RegistryApi, SubkeysInNameOrderValuesInCreationOrder) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Order");
    // Created out of order on purpose. "_" is 0x5F, after "Z" (0x5A) but before "a" (0x61), so the
    // order expected below holds only if names are compared as capitals.
    for (const char* n : {"Zeta", "alpha", "Mid", "_under", "Mid2"}) RegCloseKey(Create(key, n));
    // Without regard to case, as NT compares them: "_" sorts after letters.
    EXPECT_EQ(SubKeyNames(key), (std::vector<std::string>{"alpha", "Mid", "Mid2", "Zeta", "_under"}));
    EXPECT_EQ(RegDeleteKeyA(key, "ALPHA"), ERROR_SUCCESS);
    // Takes its place by name at the front, not the end, so the indexes of the other subkeys move
    // when a key is added or deleted during an enumeration.
    RegCloseKey(Create(key, "Beta"));
    EXPECT_EQ(SubKeyNames(key), (std::vector<std::string>{"Beta", "Mid", "Mid2", "Zeta", "_under"}));

    for (const char* n : {"z", "a", "m"}) Set(key, n, REG_SZ, Bytes("1", 2));
    Set(key, "A", REG_DWORD, Bytes("\x05\0\0\0", 4));  // replaced in place, name as first written
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"z", "a", "m"}));
    DWORD type = 0;
    // With neither a buffer nor a size, the call tells just the type. REG_DWORD here shows that
    // writing "A" replaced "a" instead of adding a second value.
    EXPECT_EQ(RegQueryValueExA(key, "a", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    RegCloseKey(key);
}

TEST(RegistryApi, EnumKeyWithSixtyByteBuffer) {
    // The product search reads subkey names into 60 bytes: 59 characters fit,
    // 60 do not, and the enumeration still answers for later indexes.
    HKEY setup = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\Setup");
    const std::string fits(59, 'a'), tooLong(60, 'b'), after = "Zulu";
    // The names sort as a, b, Zulu, so they get the indexes 0, 1 and 2 that the table uses.
    for (const auto& n : {fits, tooLong, after}) RegCloseKey(Create(setup, n.c_str()));
    struct Case {
        DWORD index;
        LSTATUS rc;
        // On success the length without the zero: 59 letters and the zero fill the 60 bytes
        // exactly. Sixty letters would need 61, so index 1 fails and the count stays 60, as it
        // does past the end.
        DWORD count;
        std::string name;
    } cases[] = {
        {0, ERROR_SUCCESS, 59, fits},
        {1, ERROR_MORE_DATA, 60, ""},
        {2, ERROR_SUCCESS, 4, after},
        {3, ERROR_NO_MORE_ITEMS, 60, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Zeroed, so a failed row that wrote nothing reads back as the empty name in the table.
        char name[60] = {};
        DWORD count = sizeof name;
        SetLastError(kSentinel);
        EXPECT_EQ(RegEnumKeyExA(setup, c.index, name, &count, nullptr, nullptr, nullptr, nullptr), c.rc);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(std::string(name), c.name);
        EXPECT_EQ(GetLastError(), kSentinel);
    }
    DWORD subKeys = 0, maxLen = 0;
    EXPECT_EQ(RegQueryInfoKeyA(setup, nullptr, nullptr, nullptr, &subKeys, &maxLen, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    // Counts the long name without its zero, so a buffer sized from it needs one more byte.
    EXPECT_EQ(maxLen, 60u);
    RegCloseKey(setup);
}

TEST(RegistryApi, EnumValueTable) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Values");
    Set(key, "LongerName", REG_SZ, Bytes("0123456789", 11));
    Set(key, "", REG_BINARY, Bytes("\x01\x02", 2));
    struct Case {
        DWORD index;
        DWORD nameBuf;
        DWORD dataBuf;
        LSTATUS rc;
        // The length without the zero on success, otherwise the capacity passed in: "LongerName"
        // with room for 10 fails and leaves 10, with room for 2 leaves 2.
        DWORD nameCount;
        // The true size of the data even when the name or the data does not fit, so a caller can
        // size its buffer from a failed call. Past the last value it keeps what was passed in.
        DWORD dataCount;
        const char* name;
    } cases[] = {
        {0, 16, 16, ERROR_SUCCESS, 10, 11, "LongerName"},
        // The name needs 11 with its zero: the data size is still told.
        {0, 10, 16, ERROR_MORE_DATA, 10, 11, ""},
        {0, 0, 16, ERROR_MORE_DATA, 0, 11, ""},
        {0, 2, 2, ERROR_MORE_DATA, 2, 11, ""},
        // Data that does not fit leaves the name and its count alone.
        {0, 16, 4, ERROR_MORE_DATA, 16, 11, ""},
        {1, 16, 16, ERROR_SUCCESS, 0, 2, ""},
        {2, 16, 16, ERROR_NO_MORE_ITEMS, 16, 16, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << "/" << c.nameBuf << "/" << c.dataBuf);
        char name[16] = {}, data[16] = {};
        DWORD nameCount = c.nameBuf, dataCount = c.dataBuf, type = 0;
        SetLastError(kSentinel);
        EXPECT_EQ(RegEnumValueA(key, c.index, name, &nameCount, nullptr, &type, reinterpret_cast<BYTE*>(data),
                                &dataCount),
                  c.rc);
        EXPECT_EQ(nameCount, c.nameCount);
        EXPECT_EQ(dataCount, c.dataCount);
        EXPECT_STREQ(name, c.name);
        // The type is told even when the call reports too little room. Only past the last value is
        // there none to check.
        if (c.rc != ERROR_NO_MORE_ITEMS) {
            EXPECT_EQ(type, c.index == 0 ? REG_SZ : REG_BINARY);
        }
        EXPECT_EQ(GetLastError(), kSentinel);
    }
    DWORD values = 0, maxName = 0, maxData = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName, &maxData,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 10u);
    // The longest data is the string of ten digits with its zero: 11 bytes here, counted as 11
    // units of two bytes each. The binary value is just 2 bytes.
    EXPECT_EQ(maxData, 22u);  // as Windows counts a string: in UTF-16
    RegCloseKey(key);
}

// The order of the rows matters: "Child" is refused while "Grandchild" exists and goes once that
// is deleted, and "Leaf" is found the first time, in other case, and missing the second.
TEST(RegistryApi, DeleteKeyTable) {
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Del\\Child\\Grandchild"));
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Del\\Leaf"));
    struct Case {
        HKEY from;
        const char* path;
        LSTATUS rc;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Del\\Child", ERROR_ACCESS_DENIED},  // has a subkey, as on NT
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Del\\Missing", ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, "software\\del\\leaf", ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Del\\Leaf", ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, "", ERROR_ACCESS_DENIED},  // the hive itself
        {HKEY_LOCAL_MACHINE, nullptr, ERROR_INVALID_PARAMETER},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Del\\Child\\Grandchild", ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Del\\Child", ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        SetLastError(kSentinel);
        EXPECT_EQ(RegDeleteKeyA(c.from, c.path), c.rc);
        EXPECT_EQ(GetLastError(), kSentinel);
    }
    HKEY del = Open("SOFTWARE\\Del");
    EXPECT_TRUE(SubKeyNames(del).empty());
    RegCloseKey(del);
}

TEST(RegistryApi, DeleteTreeRemovesEverythingBelow) {
    HKEY deep = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree\\A\\B\\C");
    Set(deep, "v", REG_SZ, Bytes("x", 2));
    RegCloseKey(deep);
    HKEY tree = Open("SOFTWARE\\Tree");
    Set(tree, "own", REG_SZ, Bytes("y", 2));
    // With a name, the named key goes together with all below it, including C and its value. The
    // key behind the handle keeps its own value.
    EXPECT_EQ(RegDeleteTreeA(tree, "A"), ERROR_SUCCESS);
    EXPECT_TRUE(SubKeyNames(tree).empty());
    EXPECT_EQ(ValueNames(tree), std::vector<std::string>{"own"});
    // Gives the tree a subkey again, so the call with a null name has both a subkey and a value to
    // remove.
    RegCloseKey(Create(tree, "Again"));
    EXPECT_EQ(RegDeleteTreeA(tree, nullptr), ERROR_SUCCESS);  // contents only
    EXPECT_TRUE(SubKeyNames(tree).empty());
    EXPECT_TRUE(ValueNames(tree).empty());
    // The handle still works after its contents were removed: the answer is about the missing
    // subkey, not about a deleted key.
    EXPECT_EQ(RegDeleteTreeA(tree, "Missing"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(tree);
}

TEST(RegistryApi, KeyDeletedWhileOpen) {
    HKEY doomed = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Doomed");
    Set(doomed, "v", REG_SZ, Bytes("x", 2));
    // An open handle does not keep a key from being deleted; it only loses its key.
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Doomed"), ERROR_SUCCESS);
    // A new key of the same name is another key; the old handle stays dead.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Doomed"));
    char buf[16];
    DWORD n = sizeof buf, m = sizeof buf;
    HKEY out = nullptr;
    SetLastError(kSentinel);
    EXPECT_EQ(RegQueryValueExA(doomed, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &n), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueExA(doomed, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("a"), 2), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumKeyExA(doomed, 0, buf, &n, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumValueA(doomed, 0, buf, &n, nullptr, nullptr, nullptr, &m), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryInfoKeyA(doomed, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegCreateKeyExA(doomed, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr), ERROR_KEY_DELETED);
    // An empty path means the key of the handle itself, and even that cannot be opened again once
    // it is deleted.
    EXPECT_EQ(RegOpenKeyExA(doomed, "", 0, KEY_READ, &out), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteValueA(doomed, "v"), ERROR_KEY_DELETED);
    EXPECT_EQ(GetLastError(), kSentinel);
    // A handle to a deleted key is still a valid handle and has to be closed like others.
    EXPECT_EQ(RegCloseKey(doomed), ERROR_SUCCESS);
}

TEST(RegistryApi, AccessRightsOfTheHandle) {
    // The subkey gives the enumeration further down something to find at index 0.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rights\\Sub"));
    HKEY read = Open("SOFTWARE\\Rights", KEY_READ);
    HKEY write = Open("SOFTWARE\\Rights", KEY_SET_VALUE);
    // May read values but not list subkeys. KEY_READ includes both rights, so the same enumeration
    // is refused here and succeeds through read.
    HKEY query = Open("SOFTWARE\\Rights", KEY_QUERY_VALUE);
    EXPECT_EQ(RegSetValueExA(read, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("a"), 2), ERROR_ACCESS_DENIED);
    // "v" does not exist yet at this point, so the refusal shows that rights are checked before
    // the value is looked up.
    EXPECT_EQ(RegDeleteValueA(read, "v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExA(write, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("a"), 2), ERROR_SUCCESS);
    // The right to write does not bring the right to read, not even for the value this same handle
    // has just written.
    EXPECT_EQ(RegQueryValueExA(write, "v", nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegQueryValueExA(read, "v", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    char name[16];
    DWORD n = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(query, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegEnumKeyExA(read, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    for (HKEY k : {read, write, query}) RegCloseKey(k);
    // The generic rights have to be turned into registry rights when the key is opened; otherwise
    // the write below would be refused.
    HKEY generic = Open("SOFTWARE\\Rights", GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(RegSetValueExA(generic, "w", 0, REG_SZ, reinterpret_cast<const BYTE*>("a"), 2), ERROR_SUCCESS);
    RegCloseKey(generic);
}

TEST(RegistryApi, ParameterChecks) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Params");
    Set(key, "v", REG_SZ, Bytes("a", 2));
    DWORD reserved = 0, n = 4;
    char buf[4];
    // The reserved argument must be null; a pointer to a zero is refused too.
    EXPECT_EQ(RegQueryValueExA(key, "v", &reserved, nullptr, nullptr, &n), ERROR_INVALID_PARAMETER);
    // A buffer without a size is refused because the call could not know its capacity.
    EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr),
              ERROR_INVALID_PARAMETER);
    // Null data is an error only together with a size other than 0, as the empty value below
    // shows.
    EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, nullptr, 4), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegEnumKeyExA(key, 0, nullptr, &n, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegEnumValueA(key, 0, buf, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    // An empty value with no data is fine.
    EXPECT_EQ(RegSetValueExA(key, "none", 0, REG_NONE, nullptr, 0), ERROR_SUCCESS);
    n = 4;
    // REG_NONE is 0, so the variable starts at another number to show that the type was really
    // written.
    DWORD type = 99;
    EXPECT_EQ(RegQueryValueExA(key, "none", nullptr, &type, reinterpret_cast<BYTE*>(buf), &n), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_NONE);
    EXPECT_EQ(n, 0u);
    RegCloseKey(key);
}

TEST(RegistryApi, SeveralThreadsAtOnce) {
    constexpr int kThreads = 4, kEach = 100;
    // Made before the threads start, because Open in each of them expects the key to exist.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Threads"));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Each thread has its own handle to the same key, so what is shared is the key and its
            // values, not the handle.
            HKEY key = Open("SOFTWARE\\Threads");
            for (int i = 0; i < kEach; ++i) {
                std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                // The zero is stored with the name so that the buffer can be read back as a C
                // string.
                Set(key, name.c_str(), REG_SZ, name + '\0');
                char buf[32];
                DWORD n = sizeof buf;
                EXPECT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &n),
                          ERROR_SUCCESS);
                EXPECT_EQ(std::string(buf), name);
            }
            RegCloseKey(key);
        });
    for (auto& t : threads) t.join();
    HKEY key = Open("SOFTWARE\\Threads");
    // The names differ by thread and index, so 4 threads with 100 values each must leave 400; a
    // smaller number means that one write lost another.
    EXPECT_EQ(ValueNames(key).size(), static_cast<std::size_t>(kThreads * kEach));
    RegCloseKey(key);
}

}  // namespace
