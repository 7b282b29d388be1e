// registry.db itself: the defaults of a fresh root, a new root after a
// reset, several processes at once, and REGEDIT4 import and export.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/core/root.h"
#include "platform/registry/reg_transfer.h"
#include "platform/registry/registry.h"
#include "tests/support/temp_root.h"

namespace {

// Checks what the registry keeps in its SQLite file, through the ordinary registry calls, the text
// import and export, and second processes. Small helpers open a key by path, read from it and
// close it again, so a check sees the stored state and not that of a long-held handle. Tests that
// need the default values expect them unchanged at their start, although others delete or
// overwrite them, so the tests must not share one root. Forked children leave through _exit,
// report by exit code and never return into the test runner.
struct Value {
    LSTATUS rc;
    DWORD type;
    std::string data;
};

// Gives the code of the first call that failed, with type 0 and no data if the key could not be
// opened. The data keeps its terminating zero, and a value of more than 512 bytes comes back as an
// error.
Value Read(const char* path, const char* name) {
    HKEY key;
    Value v{RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), 0, {}};
    if (v.rc) return v;
    char buf[512];
    DWORD n = sizeof buf;
    v.rc = RegQueryValueExA(key, name, nullptr, &v.type, reinterpret_cast<BYTE*>(buf), &n);
    if (!v.rc) v.data.assign(buf, n);
    RegCloseKey(key);
    return v;
}

// A key that cannot be opened counts as 0, the same as one without values.
DWORD CountValues(const char* path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key)) return 0;
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    return values;
}

// Adds the zero that a terminated string has in the store, since the data is compared byte for
// byte.
std::string Sz(const std::string& s) { return s + '\0'; }
// Takes the four bytes in the machine's own order, so on a little-endian machine 42 becomes 2A 00
// 00 00.
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST(RegistryStore, FreshRootHasTheDefaults) {
    const char* kKey = "SOFTWARE\\KestroWorks\\VELTPatch";
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"UpdateServer", REG_SZ, Sz("update.kestroworks.example")},
        {"UpdatePort", REG_DWORD, Dword(0)},
        {"UpdateUser", REG_SZ, Sz("update")},
        {"UpdatePassword", REG_SZ, Sz("moonpetal")},
        {"PassiveFtp", REG_DWORD, Dword(0)},
        {"SigningKey", REG_SZ, Sz("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value v = Read(kKey, c.name);
        EXPECT_EQ(v.rc, ERROR_SUCCESS);
        EXPECT_EQ(v.type, c.type);
        EXPECT_EQ(v.data, c.data);
    }
    // The product search makes the Setup key itself.
    HKEY setup;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\Setup", 0, KEY_READ, &setup),
              ERROR_FILE_NOT_FOUND);
}

TEST(RegistryStore, DefaultsAreImportedOnlyWhenTheDatabaseIsMade) {
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\VELTPatch", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // Removes one default to see whether it returns. If the defaults were imported at every
    // opening and not just the first, the last line would find it again.
    ASSERT_EQ(RegDeleteValueA(key, "UpdateUser"), ERROR_SUCCESS);
    RegCloseKey(key);
    velt::ResetPersonality();  // same root: the database is opened again
    EXPECT_EQ(Read("SOFTWARE\\KestroWorks\\VELTPatch", "UpdateUser").rc, ERROR_FILE_NOT_FOUND);
}

TEST(RegistryStore, DatabaseIsPrivateToItsOwner) {
    // The result does not matter; the call makes sure that the database file exists before it is
    // examined.
    Read("SOFTWARE", "x");
    struct stat st;
    ASSERT_EQ(stat((velt::RootDir() + "/registry.db").c_str(), &st), 0);
    // The mask drops the file type bits from the mode, leaving the permissions: read and write for
    // the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(RegistryStore, ResetMovesToTheNewRoot) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Old", &key), ERROR_SUCCESS);
    // Kept as a copy, because the root changes with the next call.
    std::string oldRoot = velt::RootDir();
    // The key is still open while the root is replaced. Its handle has to be refused afterwards,
    // so that a late write cannot land in the new database.
    velt::test::MakeFreshRoot();
    EXPECT_NE(velt::RootDir(), oldRoot);
    // Handles of the old registry mean nothing now.
    EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("a"), 2), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Read("SOFTWARE\\Old", "v").rc, ERROR_FILE_NOT_FOUND);
    // The new root has a database of its own, filled with the defaults again.
    EXPECT_EQ(Read("SOFTWARE\\KestroWorks\\VELTPatch", "UpdateUser").rc, ERROR_SUCCESS);
    struct stat st;
    EXPECT_EQ(stat((velt::RootDir() + "/registry.db").c_str(), &st), 0);
}

TEST(RegistryStore, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kEach = 500;
    HKEY key;
    // Made before the fork, so that both children find the key and only have to open it.
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Race", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child opens its own connection; the parent's is not its own.
            HKEY k;
            // Exit code 2 means that the key could not be opened, 3 that a write failed; the
            // parent prints the status.
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Race", 0, KEY_ALL_ACCESS, &k)) _exit(2);
            for (int i = 0; i < kEach; ++i) {
                // The process number in the name keeps the children from overwriting each other,
                // so all 1000 values must be there at the end.
                std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                if (RegSetValueExA(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                                   static_cast<DWORD>(name.size() + 1)))
                    _exit(3);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    // Both children must have finished before the values are counted.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(CountValues("SOFTWARE\\Race"), 2u * kEach);
    // Samples every 97th value, six for each child from 0 to 485. The data equals the name, so a
    // value stored under the wrong name would show.
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kEach; i += 97) {
            std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
            EXPECT_EQ(Read("SOFTWARE\\Race", name.c_str()).data, Sz(name));
        }
}

// Another process that keeps its write transaction open holds writers off
// for the registry's wait (five seconds), not for ever; readers go on.
TEST(RegistryStore, WriterHeldOffByAnotherProcessFailsWithLockViolation) {
    // Makes sure the database is there before the child opens it, since sqlite3_open would create
    // an empty file in its place.
    ASSERT_EQ(Read("SOFTWARE\\KestroWorks\\VELTPatch", "UpdateUser").rc, ERROR_SUCCESS);
    // The first pipe tells the parent that the lock is held, the second tells the child to give it
    // up.
    int locked[2], release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child must close its copy of the release pipe's writing end. Otherwise its own read
        // would never see the end of the pipe, and both processes would wait for ever.
        close(locked[0]);
        close(release[1]);
        sqlite3* db = nullptr;
        // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would take none until the
        // first statement that needs it.
        if (sqlite3_open((velt::RootDir() + "/registry.db").c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            _exit(2);
        char c = 'L';
        if (write(locked[1], &c, 1) != 1) _exit(3);
        // Holds the lock until the parent closes its end.
        while (read(release[0], &c, 1) > 0) {
        }
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        _exit(0);
    }
    // With the parent's copy of the writing end closed, a child that dies early ends the read
    // below with 0 bytes and does not leave it hanging.
    close(locked[1]);
    close(release[0]);
    char c = 0;
    // Waits until the child has the lock; without this the write below might get in first.
    ASSERT_EQ(read(locked[0], &c, 1), 1);

    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KestroWorks\\VELTPatch", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(RegSetValueExA(key, "UpdateUser", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
              ERROR_LOCK_VIOLATION);
    EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
    // Read while the lock is still held: it succeeds and shows the old value, so the failed write
    // left nothing behind.
    EXPECT_EQ(Read("SOFTWARE\\KestroWorks\\VELTPatch", "UpdateUser").data, Sz("update"));

    // The child sees the end of the pipe, rolls back and exits. Waiting for it before the next
    // write makes sure the lock is gone.
    close(release[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(locked[0]);
    EXPECT_EQ(RegSetValueExA(key, "UpdateUser", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Read("SOFTWARE\\KestroWorks\\VELTPatch", "UpdateUser").data, Sz("x"));
}

TEST(RegistryStore, ImportSetsAndDeletes) {
    std::string error;
    // This import ends its lines with CR and LF, the next with LF alone, and both are accepted.
    // The first path also creates Gone on the way to Deeper.
    ASSERT_TRUE(velt::ImportRegText("REGEDIT4\r\n\r\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Imp\\Gone\\Deeper]\r\n"
                                    "\"x\"=\"1\"\r\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Imp]\r\n"
                                    "\"keep\"=\"yes\"\r\n"
                                    "\"drop\"=\"soon\"\r\n"
                                    "@=dword:0000002a\r\n",
                                    error))
        << error;
    // A minus before the path deletes the key with everything below it, and a minus as the data
    // deletes one value. Deleting a key that was never there is not an error.
    ASSERT_TRUE(velt::ImportRegText("REGEDIT4\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Imp\\Gone]\n"
                                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Imp]\n\"drop\"=-\n"
                                    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\NeverThere]\n",
                                    error))
        << error;
    EXPECT_EQ(Read("SOFTWARE\\Imp", "keep").data, Sz("yes"));
    EXPECT_EQ(Read("SOFTWARE\\Imp", "drop").rc, ERROR_FILE_NOT_FOUND);
    // The @ stands for the default value, read here with an empty name; hexadecimal 2a is 42.
    EXPECT_EQ(Read("SOFTWARE\\Imp", "").data, Dword(42));
    EXPECT_EQ(Read("SOFTWARE\\Imp\\Gone", "x").rc, ERROR_FILE_NOT_FOUND);
}

TEST(RegistryStore, MalformedImportNamesItsLineAndChangesNothing) {
    std::string error;
    // The fault is in the sixth line, behind a changed value, a deleted key and a new key that are
    // all well formed. None of the three may remain, so the import has to take effect as a whole
    // or not at all.
    EXPECT_FALSE(velt::ImportRegText("REGEDIT4\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks\\VELTPatch]\n"
                                     "\"UpdateUser\"=\"changed\"\n"
                                     "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\KestroWorks]\n"
                                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Partial]\n"
                                     "\"bad\"=dword:xyz\n",
                                     error));
    EXPECT_EQ(error, "Line 6: dword: needs one to eight hex digits");
    EXPECT_EQ(Read("SOFTWARE\\KestroWorks\\VELTPatch", "UpdateUser").data, Sz("update"));
    HKEY partial;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Partial", 0, KEY_READ, &partial), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryStore, ExportThenImportGivesTheSameTree) {
    HKEY key;
    // The key name has a byte outside ASCII, which must survive the text form too. The hex escape
    // ends before the r, as that is not a hex digit.
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Round\\Trip\\\xC4rger", &key), ERROR_SUCCESS);
    const std::string blob(200, '\x5A');
    // Several rows do not fit the simple text forms: a string without its zero, one with a line
    // break, a REG_DWORD of two bytes and a type without a name. They must come back with the same
    // type and the same bytes.
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"sz", REG_SZ, Sz("C:\\Programme\\\"Spiel\" \xE4\xF6\xFC \x80")},
        {"", REG_SZ, Sz("default")},
        {"nozero", REG_SZ, "abc"},
        {"lines", REG_SZ, Sz("one\r\ntwo")},
        {"expand", REG_EXPAND_SZ, Sz("%WINDIR%\\x")},
        {"multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
        {"dword", REG_DWORD, Dword(0xDEADBEEF)},
        {"short dword", REG_DWORD, "\x01\x02"},
        {"bin", REG_BINARY, blob},
        {"empty bin", REG_BINARY, ""},
        {"none", REG_NONE, "\x01"},
        {"odd \"name\" \\ with escapes", 0x1234, "\xFF"},
    };
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                                 static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Round\\Empty", &key), ERROR_SUCCESS);
    RegCloseKey(key);

    std::string first, second, error;
    // The path is given in lower case, yet the heading checked below has the spelling the key was
    // created with.
    ASSERT_TRUE(velt::ExportRegKey("software\\round", first, error)) << error;
    // With the tree gone, whatever is found after the import must have come from the text.
    ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Round"), ERROR_SUCCESS);
    ASSERT_TRUE(velt::ImportRegText(first, error)) << error;
    ASSERT_TRUE(velt::ExportRegKey("SOFTWARE\\Round", second, error)) << error;
    // Equal texts alone would not reveal something that both exports leave out, so the loop below
    // also compares the values with the table.
    EXPECT_EQ(first, second);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the text.
    EXPECT_EQ(first.rfind("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Round]\r\n", 0), 0u) << first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value v = Read("SOFTWARE\\Round\\Trip\\\xC4rger", c.name);
        EXPECT_EQ(v.rc, ERROR_SUCCESS);
        EXPECT_EQ(v.type, c.type);
        EXPECT_EQ(v.data, c.data);
    }
    EXPECT_FALSE(velt::ExportRegKey("SOFTWARE\\Missing", first, error));
}

}  // namespace
