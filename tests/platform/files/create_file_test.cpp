/*
 * Checks CreateFileA by its result, its last error and what is left on disk. The tests lay out
 * files through host paths, open them by their C: names and read the outcome back through the host
 * again. Tables cover dispositions and share modes; the last error is armed just before a checked
 * call and read right after it. The final test forks, because it has to watch a whole process end
 * with handles still open.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "tests/platform/files/files_test_util.h"
#include "tests/support/temp_root.h"

using namespace velt::test;

namespace {

// C:\Data with a file, a read-only file, a hidden file and a directory.
void MakeDataDir() {
    // Rows of the table create, truncate and replace files here, so the directory is rebuilt from
    // nothing.
    std::filesystem::remove_all(HostC("Data"));
    WriteHostFile(HostC("Data/Existing.txt"), "hello");
    WriteHostFile(HostC("Data/ro.txt"), "ro");
    SetHostMode(HostC("Data/ro.txt"), 0444);
    WriteHostFile(HostC("Data/hidden.txt"), "h");
    // The hidden state lives in an extended attribute of the host file, not in its name; the value
    // includes the hidden bit 0x02.
    SetHostXattr(HostC("Data/hidden.txt"), "0x22");
    MakeHostDir(HostC("Data/Sub"));
}

// One call and its outcome. Success and error are separate: opening an existing file with
// CREATE_ALWAYS or OPEN_ALWAYS succeeds and still reports ERROR_ALREADY_EXISTS.
struct OpenCase {
    std::string name;
    DWORD access;
    DWORD disposition;
    // Matters for more than new files: CREATE_ALWAYS on the hidden file is refused unless
    // FILE_ATTRIBUTE_HIDDEN is passed too.
    DWORD attributes;
    bool ok;
    // Checked on success as well, where ERROR_SUCCESS means that the call must overwrite the armed
    // value.
    DWORD error;
    long sizeAfter;  // size of the open file, -1 when not checked
};

}  // namespace

TEST(CreateFile, DispositionsGiveWindowsResultsAndErrors) {
    const DWORD R = GENERIC_READ, W = GENERIC_WRITE, N = FILE_ATTRIBUTE_NORMAL;
    // Some rows differ in one detail. TRUNCATE_EXISTING needs write access, so the same file fails
    // with R and is emptied with W. Dispositions 0 and 6 lie just outside the valid range of 1 to
    // 5. A missing last name gives ERROR_FILE_NOT_FOUND, but a missing directory gives
    // ERROR_PATH_NOT_FOUND. A backslash after a file's name makes the name invalid, while a
    // further name after it is a path not found.
    const OpenCase cases[] = {
        {"C:\\DATA\\EXISTING.TXT", R, OPEN_EXISTING, N, true, ERROR_SUCCESS, 5},
        {"c:/data/existing.txt", R | W, OPEN_EXISTING, N, true, ERROR_SUCCESS, 5},
        {"C:\\Data\\missing.txt", R, OPEN_EXISTING, N, false, ERROR_FILE_NOT_FOUND, -1},
        {"C:\\NoDir\\x.txt", R, OPEN_EXISTING, N, false, ERROR_PATH_NOT_FOUND, -1},
        {"C:\\NoDir\\x.txt", W, CREATE_ALWAYS, N, false, ERROR_PATH_NOT_FOUND, -1},
        {"C:\\Data\\Existing.txt", W, CREATE_NEW, N, false, ERROR_FILE_EXISTS, -1},
        {"C:\\Data\\Existing.txt", W, CREATE_ALWAYS, N, true, ERROR_ALREADY_EXISTS, 0},
        {"C:\\Data\\Existing.txt", R, OPEN_ALWAYS, N, true, ERROR_ALREADY_EXISTS, 5},
        {"C:\\Data\\Existing.txt", W, TRUNCATE_EXISTING, N, true, ERROR_SUCCESS, 0},
        {"C:\\Data\\Existing.txt", R, TRUNCATE_EXISTING, N, false, ERROR_INVALID_PARAMETER, -1},
        {"C:\\Data\\missing.txt", W, TRUNCATE_EXISTING, N, false, ERROR_FILE_NOT_FOUND, -1},
        {"C:\\Data\\new1.txt", W, OPEN_ALWAYS, N, true, ERROR_SUCCESS, 0},
        {"C:\\Data\\new2.txt", W, CREATE_ALWAYS, N, true, ERROR_SUCCESS, 0},
        {"C:\\Data\\new3.txt", W, CREATE_NEW, N, true, ERROR_SUCCESS, 0},
        {"C:\\Data\\ro.txt", R, OPEN_EXISTING, N, true, ERROR_SUCCESS, 2},
        {"C:\\Data\\ro.txt", W, OPEN_EXISTING, N, false, ERROR_ACCESS_DENIED, -1},
        {"C:\\Data\\ro.txt", R, CREATE_ALWAYS, N, false, ERROR_ACCESS_DENIED, -1},
        {"C:\\Data\\Sub", R, OPEN_EXISTING, N, false, ERROR_ACCESS_DENIED, -1},
        {"C:\\Data\\Sub", R, CREATE_NEW, N, false, ERROR_FILE_EXISTS, -1},
        {"C:\\Data\\hidden.txt", W, CREATE_ALWAYS, N, false, ERROR_ACCESS_DENIED, -1},
        {"C:\\Data\\hidden.txt", W, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, true, ERROR_ALREADY_EXISTS, 0},
        {"C:\\Data\\hidden.txt", R, OPEN_EXISTING, N, true, ERROR_SUCCESS, 1},
        {"C:\\Data\\Existing.txt", R, 0, N, false, ERROR_INVALID_PARAMETER, -1},
        {"C:\\Data\\Existing.txt", R, 6, N, false, ERROR_INVALID_PARAMETER, -1},
        {"", R, OPEN_EXISTING, N, false, ERROR_PATH_NOT_FOUND, -1},
        {"C:\\Data\\a*b.txt", W, CREATE_ALWAYS, N, false, ERROR_INVALID_NAME, -1},
        {"C:\\Data\\a|b.txt", W, CREATE_ALWAYS, N, false, ERROR_INVALID_NAME, -1},
        {"Q:\\x.txt", R, OPEN_EXISTING, N, false, ERROR_PATH_NOT_FOUND, -1},
        {"C:\\Data\\" + std::string(300, 'x'), W, CREATE_ALWAYS, N, false, ERROR_FILENAME_EXCED_RANGE, -1},
        {"C:\\Data\\Existing.txt\\", R, OPEN_EXISTING, N, false, ERROR_INVALID_NAME, -1},
        {"C:\\Data\\Existing.txt\\x", R, OPEN_EXISTING, N, false, ERROR_PATH_NOT_FOUND, -1},
    };
    for (const auto& c : cases) {
        MakeDataDir();
        ArmLastError();
        HANDLE h = CreateFileA(c.name.c_str(), c.access, FILE_SHARE_READ, nullptr, c.disposition, c.attributes, nullptr);
        // Saved at once, before the trace text and the checks below make other calls that could
        // change it.
        DWORD error = GetLastError();
        SCOPED_TRACE(c.name + " disposition " + std::to_string(c.disposition));
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.ok);
        EXPECT_EQ(error, c.error);
        if (h != INVALID_HANDLE_VALUE) {
            // Failure is INVALID_HANDLE_VALUE, so the check above would let a null handle pass as
            // a success.
            EXPECT_NE(h, nullptr);
            if (c.sizeAfter >= 0) {
                // Existing.txt holds the 5 bytes of "hello": opening keeps 5, while CREATE_ALWAYS
                // and TRUNCATE_EXISTING leave 0.
                EXPECT_EQ(GetFileSize(h, nullptr), static_cast<DWORD>(c.sizeAfter));
            }
            // Closed within the row, so the next one starts with no handle left over from it.
            EXPECT_TRUE(CloseHandle(h));
        }
    }
}

TEST(CreateFile, NullNameFails) {
    ArmLastError();
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    // The same error as for the empty name in the table above.
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(CreateFile, NewFileTakesTheNameAsWrittenInTheDirectoryFound) {
    MakeHostDir(HostC("Games/Kestro"));
    // The directories are matched without regard to case, so GAMES\kestro must lead to the
    // existing Games/Kestro and not make a second tree. The new name keeps its own spelling.
    HANDLE h = CreateFileA("C:\\GAMES\\kestro\\NeuDatei.TXT", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(HostExists(HostC("Games/Kestro/NeuDatei.TXT")));
}

TEST(CreateFile, ReadOnlyAttributeOnCreationStillLetsThisHandleWrite) {
    // The attribute applies to later opens. The handle that creates the file keeps the write
    // access it asked for.
    HANDLE h = CreateFileA("C:\\ro-new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    CloseHandle(h);
    // The archive bit was not passed in; a newly created file gets it in addition.
    EXPECT_EQ(GetFileAttributesA("C:\\ro-new.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(ReadHostFile(HostC("ro-new.txt")), "abc");
}

namespace {
// Two opens of one file, the second while the first is held. Both directions count: the access of
// each handle must be covered by the share mode of the other. With W sharing nothing, then R
// sharing both, the second is refused because the first does not share reading.
struct ShareCase {
    DWORD access1, share1, access2, share2;
    bool secondOpens;
};
}  // namespace

TEST(CreateFile, ShareModesAmongOwnHandles) {
    const DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
    const ShareCase cases[] = {
        {R, SR, R, SR, true},
        {R, SR, W, SR | SW, false},       // the first does not share writing
        {R, SR | SW, W, SW, false},       // the second does not share the first's reading
        {R, SR | SW, W, SR | SW, true},
        {W, 0, R, SR | SW, false},
        {R | W, SR | SW, R | W, SR | SW, true},
        {0, 0, R | W, 0, true},           // a handle without data access takes no part
        {R, 0, 0, 0, true},
        {R, SR, R, 0, false},
    };
    // One file serves the whole table, since OPEN_EXISTING leaves its content alone and each row
    // closes its handles.
    WriteHostFile(HostC("shared.bin"), "data");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2);
        HANDLE a = CreateFileA("C:\\shared.bin", c.access1, c.share1, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(a, INVALID_HANDLE_VALUE);
        ArmLastError();
        // Spelled in capitals on purpose: the share check must see the same file, not compare
        // names.
        HANDLE b = CreateFileA("C:\\SHARED.BIN", c.access2, c.share2, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.secondOpens);
        if (b != INVALID_HANDLE_VALUE) {
            CloseHandle(b);
        } else {
            // The armed value was set after the first open, so this error belongs to the second
            // one.
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
        CloseHandle(a);
        // Once the first is closed the second always opens.
        b = CreateFileA("C:\\shared.bin", c.access2, c.share2, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(b, INVALID_HANDLE_VALUE);
        // Closed before the next row, whose first open would otherwise meet this handle's share
        // mode.
        CloseHandle(b);
    }
}

TEST(CreateFile, RefusedShareLeavesNoNewFileAndNoTruncation) {
    WriteHostFile(HostC("keep.txt"), "keep me");
    // A share mode of 0 refuses any other handle with data access, whatever that one shares
    // itself.
    HANDLE a = CreateFileA("C:\\keep.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ArmLastError();
    // CREATE_ALWAYS would empty the file, so the share check has to come before anything touches
    // the content.
    EXPECT_EQ(CreateFileA("C:\\keep.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(a);
    EXPECT_EQ(ReadHostFile(HostC("keep.txt")), "keep me");
}

// A program may end with files still open: the handle table closes them
// after main returns, and that must not touch the sharing table freed
// before it.
TEST(CreateFile, HandlesStillOpenAtExitCloseCleanly) {
    for (int open = 1; open <= 3; ++open) {
        SCOPED_TRACE(open);
        // The child does the exiting, so a crash during its cleanup becomes a status to inspect
        // here and does not end the test run.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < open; ++i) {
                std::string name = "C:\\open" + std::to_string(i) + ".txt";
                // A failed open leaves through _exit with code 2, which skips the destructors and
                // stays distinct from both a clean end and a crash.
                if (CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr) == INVALID_HANDLE_VALUE)
                    _exit(2);
            }
            std::exit(0);  // runs the destructors of statics, as a normal end does
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        // The exit code has a meaning only after a normal exit, so a child ended by a signal
        // counts as -1.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    }
}
