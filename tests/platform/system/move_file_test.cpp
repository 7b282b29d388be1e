#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/root.h"
#include "platform/registry/registry.h"
#include "platform/system/host_move.h"
#include "platform/system/next_start.h"
#include "platform/system/replaced_release.h"
#include "tests/support/temp_root.h"

using velt::test::HostC;
using velt::test::ReadHostFile;
using velt::test::WriteHostFile;

namespace {

constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// The raw bytes of PendingFileRenameOperations, or "(none)".
std::string PendingValue() {
    HKEY key = nullptr;
    // A missing key and a missing value both count as an empty queue.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &key) != ERROR_SUCCESS) return "(none)";
    DWORD type = 0, size = 0;
    std::string data = "(none)";
    // The first query passes no buffer and just asks for the size; the second one fetches the
    // data.
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        // Sized by the byte count rather than read as a C string, because the value has NULs
        // inside it.
        data.assign(size, '\0');
        RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<LPBYTE>(data.data()),
                         &size);
        data.resize(size);
        EXPECT_EQ(type, REG_MULTI_SZ);
    }
    RegCloseKey(key);
    return data;
}

}  // namespace

TEST(MoveFileEx, DelayedMovesQueueNtPathsInOrder) {
    // A null target asks for deletion. In the queue it becomes an empty second string.
    ASSERT_TRUE(MoveFileExA("C:\\KESTRO\\GAME\\GAME.EXE", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileExA("C:\\KESTRO\\GAME\\GAME.UPD", "C:\\KESTRO\\GAME\\GAME.EXE", MOVEFILE_DELAY_UNTIL_REBOOT));
    // Slashes are turned and the drive letter is raised, while the rest keeps its spelling. The
    // replace flag shows up as a "!" before the target.
    ASSERT_TRUE(MoveFileExA("c:/kestro/x.dll", "C:\\KESTRO\\Y.DLL",
                            MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    using namespace std::string_literals;
    // The value is a list of source and target pairs, each string ended by a NUL, with one more
    // NUL to close the list. The s suffix keeps these NULs, where a plain C string would stop at
    // the first.
    EXPECT_EQ(PendingValue(),
              "\\??\\C:\\KESTRO\\GAME\\GAME.EXE\0"s
              "\0"s
              "\\??\\C:\\KESTRO\\GAME\\GAME.UPD\0"s
              "\\??\\C:\\KESTRO\\GAME\\GAME.EXE\0"s
              "\\??\\C:\\kestro\\x.dll\0"s
              "!\\??\\C:\\KESTRO\\Y.DLL\0"s
              "\0"s);
}

TEST(MoveFileEx, DelayedMovesKeepEntriesAlreadyQueued) {
    using namespace std::string_literals;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The three NULs end the source, stand for the empty target (a deletion) and close the list.
    std::string old = "\\??\\C:\\OLD.TXT\0\0\0"s;
    ASSERT_EQ(RegSetValueExA(key, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                             reinterpret_cast<const BYTE*>(old.data()), static_cast<DWORD>(old.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(MoveFileExA("C:\\NEW.TXT", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    // The new pair goes in before the closing NUL, which moves to the new end. Appending after it
    // would leave the new entry behind the end of the list.
    EXPECT_EQ(PendingValue(), "\\??\\C:\\OLD.TXT\0\0\\??\\C:\\NEW.TXT\0\0\0"s);
}

TEST(MoveFileEx, Windows95HasNoDelayedMoves) {
    setenv("VELTPAT_WINVER", "95", 1);
    velt::ResetPersonality();
    SetLastError(0xDEAD);
    EXPECT_FALSE(MoveFileExA("C:\\KESTRO\\GAME.UPD", "C:\\KESTRO\\GAME.EXE", MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    // The refused call must not leave an entry behind.
    EXPECT_EQ(PendingValue(), "(none)");
    unsetenv("VELTPAT_WINVER");
}

TEST(MoveFileEx, ImmediateMovesFollowWindowsRules) {
    struct Case {
        const char* name;
        bool targetExists;
        const char* source;
        const char* target;
        DWORD flags;
        bool ok;
        // Expected last error. It is checked after successes too, so a move that works must
        // replace the preset 0xDEAD with ERROR_SUCCESS.
        DWORD error;
    } cases[] = {
        {"plain move", false, "C:\\A\\SRC.TXT", "C:\\A\\DST.TXT", 0, true, ERROR_SUCCESS},
        {"existing target", true, "C:\\A\\SRC.TXT", "C:\\A\\DST.TXT", 0, false, ERROR_ALREADY_EXISTS},
        {"replace", true, "C:\\A\\SRC.TXT", "C:\\A\\DST.TXT", MOVEFILE_REPLACE_EXISTING, true, ERROR_SUCCESS},
        {"case of the lookup", false, "c:\\a\\src.txt", "C:\\A\\DST.TXT", 0, true, ERROR_SUCCESS},
        {"missing source", false, "C:\\A\\NONE.TXT", "C:\\A\\DST.TXT", 0, false, ERROR_FILE_NOT_FOUND},
        {"missing source dir", false, "C:\\NODIR\\SRC.TXT", "C:\\A\\DST.TXT", 0, false, ERROR_PATH_NOT_FOUND},
        {"missing target dir", false, "C:\\A\\SRC.TXT", "C:\\NODIR\\DST.TXT", 0, false, ERROR_PATH_NOT_FOUND},
        {"no new name", false, "C:\\A\\SRC.TXT", nullptr, 0, false, ERROR_INVALID_PARAMETER},
        {"unmapped drive", false, "C:\\A\\SRC.TXT", "Q:\\DST.TXT", 0, false, ERROR_INVALID_DRIVE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases leave a DST.TXT or a SRC.TXT behind, so each one starts from an empty
        // folder.
        std::filesystem::remove_all(HostC("A"));
        // Written even for the missing-source cases, which name another file. That lets the
        // failure branch check for every case that the source is still there.
        WriteHostFile(HostC("A/SRC.TXT"), "new");
        if (c.targetExists) WriteHostFile(HostC("A/DST.TXT"), "old");
        SetLastError(0xDEAD);
        EXPECT_EQ(MoveFileExA(c.source, c.target, c.flags), c.ok ? TRUE : FALSE);
        EXPECT_EQ(GetLastError(), c.error);
        if (c.ok) {
            EXPECT_EQ(ReadHostFile(HostC("A/DST.TXT")), "new");
            EXPECT_FALSE(std::filesystem::exists(HostC("A/SRC.TXT")));
        } else {
            // A failed move must leave both files as they were.
            EXPECT_TRUE(std::filesystem::exists(HostC("A/SRC.TXT")));
            if (c.targetExists) {
                EXPECT_EQ(ReadHostFile(HostC("A/DST.TXT")), "old");
            }
        }
    }
}

TEST(MoveFileEx, ReadOnlyTargetIsNotReplaced) {
    WriteHostFile(HostC("A/SRC.TXT"), "new");
    WriteHostFile(HostC("A/DST.TXT"), "old");
    // A host rename looks at the directory's permissions and not at the target's, so the refusal
    // needs a check of the file's own mode.
    ASSERT_EQ(chmod(HostC("A/DST.TXT").c_str(), 0444), 0);
    SetLastError(0xDEAD);
    EXPECT_FALSE(MoveFileExA("C:\\A\\SRC.TXT", "C:\\A\\DST.TXT", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadHostFile(HostC("A/DST.TXT")), "old");
}

TEST(MoveFileEx, RenameThatChangesOnlyTheCase) {
    WriteHostFile(HostC("A/game.exe"), "x");
    // A lookup without regard to case finds the source itself under the new name. It must not
    // count as an existing target, or this call without the replace flag would fail with
    // ERROR_ALREADY_EXISTS.
    ASSERT_TRUE(MoveFileExA("C:\\A\\game.exe", "C:\\A\\GAME.EXE", 0));
    EXPECT_TRUE(std::filesystem::exists(HostC("A/GAME.EXE")));
    EXPECT_FALSE(std::filesystem::exists(HostC("A/game.exe")));
}

TEST(MoveFileEx, TargetInUseIsNotReplaced) {
    WriteHostFile(HostC("A/SRC.TXT"), "new");
    WriteHostFile(HostC("A/DST.TXT"), "old");
    // An open descriptor stands for a program using the file. The host would let the rename
    // replace it all the same.
    int fd = open(HostC("A/DST.TXT").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    SetLastError(0xDEAD);
    EXPECT_FALSE(MoveFileExA("C:\\A\\SRC.TXT", "C:\\A\\DST.TXT", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    close(fd);
    // The same call succeeds once the descriptor is closed, so the open file was the one obstacle.
    EXPECT_TRUE(MoveFileExA("C:\\A\\SRC.TXT", "C:\\A\\DST.TXT", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadHostFile(HostC("A/DST.TXT")), "new");
}

// Each delayed move reads the whole value, adds a pair and writes it back. If two threads did that
// at the same time, one could overwrite the other's entry; all 4 x 5 = 20 must survive.
TEST(MoveFileEx, ConcurrentDelayedMovesLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 5; ++i) {
                std::string name = "C:\\Q\\F" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_TRUE(MoveFileExA(name.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
            }
        });
    // All writers must be done before the value is read.
    for (auto& th : threads) th.join();
    std::string value = PendingValue();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 5; ++i) {
            std::string entry = std::string("\\??\\C:\\Q\\F") + std::to_string(t) + "_" + std::to_string(i);
            // With its NUL the search matches a whole string and not the start of a longer one.
            // The order across threads is open, so each entry is looked for anywhere in the value.
            entry += '\0';
            EXPECT_NE(value.find(entry), std::string::npos) << entry;
        }
}

namespace {

// Descriptors of this process that lead to a deleted file of that path.
int HeldDeleted(const std::string& path) {
    int held = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec).string() == path + " (deleted)") ++held;
    }
    return held;
}

}  // namespace

// A file that a move replaces is held across the move and let go by a worker,
// all of them by the time the scope ends; on a memory file system it is let
// go at once.
TEST(ReplacedFileRelease, HoldsReplacedFilesOnDiskUntilTheScopeEnds) {
    struct Row {
        std::string base;  // where the files lie
        bool held;
    } rows[] = {{velt::test::BinDir(), true}, {"/dev/shm", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.base);
        if (!std::filesystem::is_directory(row.base)) continue;
        std::string dir = row.base + "/replaced-XXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        std::vector<std::string> targets;
        {
            velt::ReplacedFileRelease release;
            for (int i = 0; i < 20; ++i) {
                const std::string target = dir + "/T" + std::to_string(i), source = target + ".new";
                WriteHostFile(target, "old");
                WriteHostFile(source, "new");
                velt::HostMoveOptions options;
                options.replaceExisting = true;
                ASSERT_EQ(velt::HostMove(source, target, options), static_cast<DWORD>(ERROR_SUCCESS));
                EXPECT_EQ(ReadHostFile(target), "new");
                targets.push_back(target);
                // The worker wakes for a batch: the first file waits for it.
                if (i == 0) {
                    EXPECT_EQ(HeldDeleted(target), row.held ? 1 : 0);
                }
            }
        }
        for (const std::string& target : targets) EXPECT_EQ(HeldDeleted(target), 0);
        std::filesystem::remove_all(dir);
    }
}
