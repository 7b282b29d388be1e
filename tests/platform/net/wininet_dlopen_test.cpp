// A program that binds the library at run time by name, as the banner
// does, sees the library's errors through its own GetLastError.
#include <dlfcn.h>

#include "tests/platform/net/net_test_support.h"

namespace velt::test {
namespace {

const char* const kNames[] = {
    "FtpCommandA", "FtpCreateDirectoryA", "FtpDeleteFileA", "FtpFindFirstFileA", "FtpGetCurrentDirectoryA", "FtpGetFileA",
    "FtpOpenFileA", "FtpPutFileA", "FtpRemoveDirectoryA", "FtpRenameFileA", "FtpSetCurrentDirectoryA",
    "HttpAddRequestHeadersA", "HttpOpenRequestA", "HttpQueryInfoA", "HttpSendRequestA", "InternetCloseHandle",
    "InternetConnectA", "InternetErrorDlg", "InternetFindNextFileA", "InternetGetLastResponseInfoA",
    "InternetOpenA", "InternetOpenUrlA", "InternetQueryDataAvailable", "InternetQueryOptionA", "InternetReadFile",
    "InternetSetFilePointer", "InternetSetOptionA", "InternetSetOptionExA", "InternetWriteFile"};

// Loads the library afresh for each test and unloads it afterwards.
class DlopenTest : public testing::Test {
protected:
    void SetUp() override {
        // VELTPAT_BIN has to name the directory that holds the library; without it the test fails
        // here and does not fall back to the loader's search path.
        const char* bin = std::getenv("VELTPAT_BIN");
        ASSERT_NE(bin, nullptr);
        // RTLD_NOW makes unresolved symbols fail here, not at a later call. RTLD_LOCAL keeps the
        // library's symbols out of the global scope, so they are reached through dlsym.
        lib_ = dlopen((std::string(bin) + "/libwininet.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at an assertion, and then lib_ may be null.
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
    LoginEntries e{Get<PFN_InternetOpenA>("InternetOpenA"), Get<PFN_InternetConnectA>("InternetConnectA"),
                   Get<PFN_InternetCloseHandle>("InternetCloseHandle"),
                   Get<PFN_InternetGetLastResponseInfoA>("InternetGetLastResponseInfoA")};
    // A name that was not found gives a null pointer, which the shared check would call.
    ASSERT_TRUE(e.open && e.connect && e.close && e.response);
    ExpectErrorsReachTheCaller(e);
}

}  // namespace
}  // namespace velt::test
