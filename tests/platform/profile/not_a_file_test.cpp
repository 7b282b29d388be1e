// A FIFO, a device or a directory in the place of a file that is read by
// name (a product's "KESTRO.INF", a patch file whose version is read): each
// call gives up at once instead of waiting for a writer that never comes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/version/version.h"
#include "tests/support/temp_root.h"

using namespace velt::test;

namespace {

// Runs a read on a thread of its own: a read that hangs fails the test
// instead of holding it (the thread is left behind).
template <class Read>
bool EndsSoon(Read read) {
    auto done = std::make_shared<std::promise<void>>();
    auto ended = done->get_future();
    std::thread([read, done] {
        read();
        done->set_value();
    }).detach();
    return ended.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

}  // namespace

TEST(NotAFile, FifoDeviceOrDirectoryIsRefusedAtOnce) {
    std::filesystem::create_directories(HostC("GAME/DIR.INF"));
    ASSERT_EQ(::mkfifo(HostC("GAME/KESTRO.INF").c_str(), 0600), 0);
    std::filesystem::create_directory_symlink("/dev", HostC("DEV"));
    for (const char* path : {"C:\\GAME\\KESTRO.INF", "C:\\GAME\\DIR.INF", "C:\\DEV\\zero"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(EndsSoon([path] {
            char value[64] = {};
            GetPrivateProfileStringA("Ident", "Title", "def", value, sizeof value, path);
            EXPECT_STREQ(value, "def");
        }));
        EXPECT_TRUE(EndsSoon([path] {
            DWORD handle = 0;
            EXPECT_EQ(GetFileVersionInfoSizeA(path, &handle), 0u);
        }));
    }
    EXPECT_TRUE(EndsSoon([] {
        HANDLE h = CreateFileA("C:\\GAME\\KESTRO.INF", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }));
}
