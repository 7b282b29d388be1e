// A program that binds the library at run time by name, as the banner
// does, sees the library's errors through its own GetLastError.
#include <dlfcn.h>

#include "tests/platform/net/net_test_support.h"

namespace velt::test {
namespace {

const char* const kNames[] = {
    "FtpCreateDirectoryA", "FtpDeleteFileA", "FtpFindFirstFileA", "FtpGetCurrentDirectoryA", "FtpGetFileA",
    "FtpOpenFileA", "FtpPutFileA", "FtpRemoveDirectoryA", "FtpRenameFileA", "FtpSetCurrentDirectoryA",
    "HttpAddRequestHeadersA", "HttpOpenRequestA", "HttpQueryInfoA", "HttpSendRequestA", "InternetCloseHandle",
    "InternetConnectA", "InternetErrorDlg", "InternetFindNextFileA", "InternetGetLastResponseInfoA",
    "InternetOpenA", "InternetOpenUrlA", "InternetQueryDataAvailable", "InternetQueryOptionA", "InternetReadFile",
    "InternetSetFilePointer", "InternetSetOptionA", "InternetSetOptionExA", "InternetWriteFile"};

class DlopenTest : public testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("VELTPAT_BIN");
        ASSERT_NE(bin, nullptr);
        lib_ = dlopen((std::string(bin) + "/libwininet.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (lib_) dlclose(lib_);
    }
    template <class F>
    F Get(const char* name) {
        return reinterpret_cast<F>(dlsym(lib_, name));
    }
    void* lib_ = nullptr;
};

TEST_F(DlopenTest, EveryEntryPointIsThere) {
    for (const char* name : kNames) EXPECT_NE(dlsym(lib_, name), nullptr) << name;
}

TEST_F(DlopenTest, ErrorsReachTheCallersGetLastError) {
    auto open = Get<PFN_InternetOpenA>("InternetOpenA");
    auto connect = Get<PFN_InternetConnectA>("InternetConnectA");
    auto close = Get<PFN_InternetCloseHandle>("InternetCloseHandle");
    auto response = Get<PFN_InternetGetLastResponseInfoA>("InternetGetLastResponseInfoA");
    ASSERT_TRUE(open && connect && close && response);

    SetLastError(kSentinel);
    EXPECT_FALSE(close(reinterpret_cast<HINTERNET>(0x1234)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    const std::string dir = MakeTempDir("veltdl");
    FtpServer server({dir});
    ASSERT_TRUE(server.Start()) << server.Error();
    HINTERNET session = open("VELTPat", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_NO_CACHE_WRITE);
    ASSERT_NE(session, nullptr);
    SetLastError(kSentinel);
    EXPECT_EQ(connect(session, "127.0.0.1", static_cast<INTERNET_PORT>(server.Port()), "update", "wrong",
                      INTERNET_SERVICE_FTP, 0, 1),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_PASSWORD);
    char text[256];
    DWORD code = 0, length = sizeof text;
    ASSERT_TRUE(response(&code, text, &length));
    EXPECT_STREQ(text, "530 Authentication failed.");
    HINTERNET c = connect(session, "127.0.0.1", static_cast<INTERNET_PORT>(server.Port()), "update", "moonpetal",
                          INTERNET_SERVICE_FTP, 0, 1);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(close(session));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velt::test
