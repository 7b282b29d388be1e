// The WinINet library bound at run time by name ("wininet.dll"), with a
// reference count on the binding and the table of its entry points. The
// wrappers reach WinINet only through WININET(name).
#pragma once

#include <atomic>

#include "platform/net/wininet.h"

enum class WinInetEntry {
    FtpCreateDirectoryA, FtpDeleteFileA, FtpFindFirstFileA, FtpGetCurrentDirectoryA, FtpGetFileA, FtpOpenFileA,
    FtpPutFileA, FtpRemoveDirectoryA, FtpRenameFileA, FtpSetCurrentDirectoryA, HttpAddRequestHeadersA,
    HttpOpenRequestA, HttpQueryInfoA, HttpSendRequestA, InternetCloseHandle, InternetConnectA, InternetErrorDlg,
    InternetFindNextFileA, InternetGetLastResponseInfoA, InternetOpenA, InternetOpenUrlA,
    InternetQueryDataAvailable, InternetQueryOptionA, InternetReadFile, InternetSetFilePointer,
    InternetSetOptionA, InternetSetOptionExA, InternetWriteFile,
    Count
};
constexpr int kWinInetEntryCount = static_cast<int>(WinInetEntry::Count);

// The names in lookup order.
extern const char* const kWinInetEntryNames[kWinInetEntryCount];

// Raises the count; the call that raises it to 1 loads the library. False
// when there is no library, or when an entry point that the wrappers call is
// missing (then the table stays empty, so nothing calls an empty entry).
// Each call, successful or not, is balanced by one ReleaseWinInet.
bool BindWinInet();
void ReleaseWinInet();
// The current count and whether the library is held, for tests.
long WinInetBindCount();
bool WinInetLoaded();

namespace velt::inet {
// Written on the banner's thread while fetch threads may read it, hence
// atomic; the values only change between null and the library's address.
extern std::atomic<void*> entries[kWinInetEntryCount];
template <class Fn>
Fn Entry(WinInetEntry e) {
    return reinterpret_cast<Fn>(entries[static_cast<int>(e)].load(std::memory_order_acquire));
}
}  // namespace velt::inet

#define WININET(name) (velt::inet::Entry<PFN_##name>(WinInetEntry::name))
