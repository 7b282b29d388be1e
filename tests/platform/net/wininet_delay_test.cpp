// A program that links the entry points delay-loaded, as the utility does:
// nothing of the library is loaded before the first call, and then calls
// and their errors behave as with a direct link.
#include <dlfcn.h>

#include "platform/net/wininet_delay.h"
#include "tests/platform/net/net_test_support.h"

namespace velt::test {
namespace {

bool LibraryInProcess() {
    void* lib = dlopen("libwininet.so", RTLD_NOW | RTLD_NOLOAD);
    if (lib) dlclose(lib);
    return lib != nullptr;
}

TEST(DelayLoadTest, LoadsOnFirstCallAndReportsItsErrors) {
    ASSERT_FALSE(WinInetDelayLoaded());
    ASSERT_FALSE(LibraryInProcess());

    ExpectErrorsReachTheCaller({&InternetOpenA, &InternetConnectA, &InternetCloseHandle, &InternetGetLastResponseInfoA});
    EXPECT_TRUE(WinInetDelayLoaded());
    EXPECT_TRUE(LibraryInProcess());
}

}  // namespace
}  // namespace velt::test
