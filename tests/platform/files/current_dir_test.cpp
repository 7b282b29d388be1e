/*
 * These tests pin down how the current directory is set, reported and used to resolve relative
 * names, and how full path names are built from it. The current directory belongs to the process,
 * so each test first sets the one it depends on. The tree under the test drive is written through
 * host paths and then looked at through the Windows calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files/files.h"
#include "tests/platform/files/files_test_util.h"
#include "tests/support/temp_root.h"

using namespace velt::test;

TEST(CurrentDirectory, SetGetAndRelativeNames) {
    WriteHostFile(HostC("Games/Kestro/KESTRO.INF"), "x");
    ASSERT_TRUE(SetCurrentDirectoryA("c:\\games\\kestro"));
    char buf[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    // The drive letter comes back in upper case, while the rest keeps the spelling of the call and
    // not the Games/Kestro of the host.
    EXPECT_EQ(std::string(buf), "C:\\games\\kestro");
    EXPECT_EQ(n, std::strlen(buf));
    EXPECT_EQ(GetFileAttributesA("kestro.inf"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesA("..\\KESTRO\\kestro.inf"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesA("\\WINDOWS"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    ASSERT_TRUE(SetCurrentDirectoryA(".."));
    GetCurrentDirectoryA(sizeof buf, buf);
    EXPECT_EQ(std::string(buf), "C:\\games");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    GetCurrentDirectoryA(sizeof buf, buf);
    EXPECT_EQ(std::string(buf), "C:\\");
}

TEST(CurrentDirectory, SmallBufferGetsTheNeededSize) {
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\WINDOWS"));
    char buf[8];
    std::memset(buf, 'q', sizeof buf);
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), 11u);  // "C:\WINDOWS" and the terminator
    EXPECT_EQ(buf[0], 'q');
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), 11u);
    // Eleven bytes just hold the ten characters and the terminator. On success the result leaves
    // the terminator out, on a short buffer it counts it.
    char exact[11];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof exact, exact), 10u);
}

TEST(CurrentDirectory, Errors) {
    WriteHostFile(HostC("file.txt"), "x");
    struct { const char* name; DWORD error; } cases[] = {
        {"C:\\missing", ERROR_FILE_NOT_FOUND},
        {"C:\\missing\\deeper", ERROR_PATH_NOT_FOUND},
        {"C:\\file.txt", ERROR_DIRECTORY},
        {"Q:\\", ERROR_PATH_NOT_FOUND},
        {"", ERROR_PATH_NOT_FOUND},
    };
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\WINDOWS"));
    for (const auto& c : cases) {
        ArmLastError();
        EXPECT_FALSE(SetCurrentDirectoryA(c.name)) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    // A refused change must leave the earlier directory in place.
    char buf[MAX_PATH];
    GetCurrentDirectoryA(sizeof buf, buf);
    EXPECT_EQ(std::string(buf), "C:\\WINDOWS");
}

TEST(FullPathName, ResolvesAndPointsAtTheFilePart) {
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\WINDOWS"));
    struct { const char* in; const char* full; const char* filePart; } cases[] = {
        {"system.ini", "C:\\WINDOWS\\system.ini", "system.ini"},
        {"..\\autoexec.bat", "C:\\autoexec.bat", "autoexec.bat"},
        {"c:/temp/x/../y.txt", "C:\\temp\\y.txt", "y.txt"},
        {"\\Dir\\", "C:\\Dir\\", nullptr},
        {"C:\\", "C:\\", nullptr},
        {"D:\\a\\*.txt", "D:\\a\\*.txt", "*.txt"},
    };
    for (const auto& c : cases) {
        char buf[MAX_PATH];
        // A value that is neither null nor a real pointer shows whether the call writes null when
        // the path has no file part.
        LPSTR part = reinterpret_cast<LPSTR>(1);
        DWORD n = GetFullPathNameA(c.in, sizeof buf, buf, &part);
        EXPECT_EQ(std::string(buf), c.full) << c.in;
        EXPECT_EQ(n, std::strlen(c.full)) << c.in;
        if (c.filePart) {
            ASSERT_NE(part, nullptr) << c.in;
            EXPECT_EQ(std::string(part), c.filePart) << c.in;
        } else {
            EXPECT_EQ(part, nullptr) << c.in;
        }
    }
    char small[4];
    // The path has ten characters, so the size needed is 11 with the terminator; a null file part
    // pointer is allowed.
    EXPECT_EQ(GetFullPathNameA("C:\\abc\\def", sizeof small, small, nullptr), 11u);
}
