/*
 * Reading, writing, seeking, truncating and closing are checked through file handles, together
 * with the errors for wrong access and wrong handles. Position and size come back split into a low
 * and a high 32-bit part, and several tests turn on how the two work together. The calls of a test
 * share one file position per handle, so their order matters: each expected offset follows from
 * the calls before it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/files/files.h"
#include "tests/platform/files/files_test_util.h"
#include "tests/support/temp_root.h"

using namespace velt::test;

namespace {
// Opens for reading and writing with no sharing. The default disposition empties a file left from
// before; a failure comes back as INVALID_HANDLE_VALUE for the caller to check.
HANDLE OpenRw(const char* name, DWORD disposition = CREATE_ALWAYS) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}
}  // namespace

TEST(HandleIo, WriteSeekReadAndTruncate) {
    HANDLE h = OpenRw("C:\\io.bin");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    // Writing left the position at 11, so without the rewind the read would find nothing.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
    char buf[32] = {};
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "hello world");
    // At the end a read succeeds with nothing.
    ArmLastError();
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(n, 0u);
    // The file has 11 bytes, so five back from the end is 6, two on is 8 and two back is 6 again.
    // SetEndOfFile cuts at that position, which leaves "hello " with its space.
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_CURRENT), 8u);
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 6u);
    ASSERT_TRUE(SetEndOfFile(h));
    // Preset to a wrong value to show that the call writes the high part even when it is zero.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 6u);
    EXPECT_EQ(high, 0u);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(ReadHostFile(HostC("io.bin")), "hello ");
}

TEST(HandleIo, PointerErrorsAndLargePositions) {
    HANDLE h = OpenRw("C:\\big.bin");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ArmLastError();
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    ArmLastError();
    // Only the values 0 to 2 name a starting point for the move.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // 0xFFFFFFFF is a real position; the error then says success.
    LONG high = 0;
    ArmLastError();
    // With a high part passed, the low part counts as unsigned. The same bits that mean -1 in a
    // 32-bit move therefore mean 4 GiB less one byte here.
    EXPECT_EQ(SetFilePointer(h, static_cast<LONG>(0xFFFFFFFFu), &high, FILE_BEGIN), 0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // High part 1 and low part 16 make 4294967296 + 16, and the size read back below splits the
    // same way.
    high = 1;
    EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
    EXPECT_EQ(high, 1);
    ASSERT_TRUE(SetEndOfFile(h));  // a sparse file of 4 GiB + 16 bytes
    DWORD sizeHigh = 0;
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 16u);
    EXPECT_EQ(sizeHigh, 1u);
    // Setting the end where it already is must succeed too; the rewind and the last call then cut
    // the big file down to nothing.
    ASSERT_TRUE(SetEndOfFile(h) && SetFilePointer(h, 0, nullptr, FILE_BEGIN) == 0 && SetEndOfFile(h));
    CloseHandle(h);
}

TEST(HandleIo, AccessIsEnforcedPerHandle) {
    WriteHostFile(HostC("acc.txt"), "abc");
    // Both handles share reading and writing, so they can be open together and the refusals below
    // come from each handle's own access.
    HANDLE r = CreateFileA("C:\\acc.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE w = CreateFileA("C:\\acc.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    char buf[4];
    // Preset so that the check below shows the count being cleared even when the write is refused.
    DWORD n = 99;
    ArmLastError();
    EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(n, 0u);
    ArmLastError();
    EXPECT_FALSE(ReadFile(w, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ArmLastError();
    EXPECT_FALSE(SetEndOfFile(r));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ArmLastError();
    // Flushing needs write access, so the handle opened for reading is refused.
    EXPECT_FALSE(FlushFileBuffers(r));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(r);
    CloseHandle(w);
}

TEST(HandleIo, InvalidHandlesAreRefused) {
    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x7FFFFFF0));
    char buf[4];
    DWORD n;
    // An unknown value, the failure value and null must all be turned down alike by each call.
    for (HANDLE h : {bogus, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        ArmLastError();
        EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        ArmLastError();
        EXPECT_FALSE(WriteFile(h, buf, 1, &n, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        ArmLastError();
        EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        ArmLastError();
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    // A value that was valid once is refused after its close, provided nothing opened in between
    // has taken it over.
    HANDLE h = OpenRw("C:\\twice.txt");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
    ArmLastError();
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(HandleIo, FileHandleIsNotAFindHandle) {
    HANDLE h = OpenRw("C:\\f.txt");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    WIN32_FIND_DATAA data;
    ArmLastError();
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    ArmLastError();
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The refused search calls must leave the file handle open, so this close still succeeds.
    EXPECT_TRUE(CloseHandle(h));
}
