/*
 * Loads wininet.dll at run time and publishes its entry points in a shared table, counted by
 * binds. Each BindWinInet needs its own ReleaseWinInet, even after a false result, because the
 * count rises before anything is checked. The last release empties the table and unloads the
 * library. The count and the library handle are plain variables, so binds and releases must not
 * run at the same time.
 */
#include "inet/wininet_binding.h"

#include <cstdint>

#include "platform/process/library.h"

// The position of a name is the number of its WinInetEntry: the address found for name i goes to
// slot i, which is then looked up by that enumerator. Both orders must change together.
const char* const kWinInetEntryNames[kWinInetEntryCount] = {
    "FtpCreateDirectoryA", "FtpDeleteFileA", "FtpFindFirstFileA", "FtpGetCurrentDirectoryA", "FtpGetFileA",
    "FtpOpenFileA", "FtpPutFileA", "FtpRemoveDirectoryA", "FtpRenameFileA", "FtpSetCurrentDirectoryA",
    "HttpAddRequestHeadersA", "HttpOpenRequestA", "HttpQueryInfoA", "HttpSendRequestA", "InternetCloseHandle",
    "InternetConnectA", "InternetErrorDlg", "InternetFindNextFileA", "InternetGetLastResponseInfoA",
    "InternetOpenA", "InternetOpenUrlA", "InternetQueryDataAvailable", "InternetQueryOptionA",
    "InternetReadFile", "InternetSetFilePointer", "InternetSetOptionA", "InternetSetOptionExA",
    "InternetWriteFile",
};

namespace velt::inet {
std::atomic<void*> entries[kWinInetEntryCount];
}

namespace {

std::int32_t bindCount = 0;
HMODULE library = nullptr;

// The entry points the wrappers and the fetch jobs call.
constexpr WinInetEntry kUsed[] = {
    WinInetEntry::FtpFindFirstFileA,   WinInetEntry::FtpOpenFileA,
    WinInetEntry::FtpSetCurrentDirectoryA, WinInetEntry::HttpOpenRequestA,
    WinInetEntry::HttpQueryInfoA,      WinInetEntry::HttpSendRequestA,
    WinInetEntry::InternetCloseHandle, WinInetEntry::InternetConnectA,
    WinInetEntry::InternetGetLastResponseInfoA, WinInetEntry::InternetOpenA,
    WinInetEntry::InternetOpenUrlA,    WinInetEntry::InternetQueryDataAvailable,
    WinInetEntry::InternetQueryOptionA, WinInetEntry::InternetReadFile,
    WinInetEntry::InternetSetFilePointer, WinInetEntry::InternetWriteFile,
};

void ClearEntries() {
    for (auto& e : velt::inet::entries) e.store(nullptr, std::memory_order_release);
}

}  // namespace

bool BindWinInet() {
    // Only the step from 0 to 1 loads the library. If that fails, further binds return false
    // without another try until the count is back at 0.
    if (++bindCount == 1) library = LoadLibraryA("wininet.dll");
    if (!library) return false;
    for (int i = 0; i < kWinInetEntryCount; ++i) {
        // A name the library lacks simply leaves a null slot; the loop over kUsed decides whether
        // that matters. InternetErrorDlg, for example, may be missing.
        velt::inet::entries[i].store(reinterpret_cast<void*>(GetProcAddress(library, kWinInetEntryNames[i])),
                                     std::memory_order_release);
    }
    for (WinInetEntry e : kUsed) {
        if (!velt::inet::entries[static_cast<int>(e)].load()) {
            // The table is filled for all needed entries or for none. The library itself stays
            // loaded until the matching release.
            ClearEntries();
            return false;
        }
    }
    return true;
}

void ReleaseWinInet() {
    // After two binds the first release leaves 1 and changes nothing; the second reaches 0 and
    // unloads.
    if (--bindCount != 0) return;
    // The slots are emptied before the library goes, so that none is left pointing into unloaded
    // code.
    ClearEntries();
    if (library) FreeLibrary(library);
    library = nullptr;
}

long WinInetBindCount() { return bindCount; }
// Also true after a bind that failed for a missing entry, until that bind is released.
bool WinInetLoaded() { return library != nullptr; }
