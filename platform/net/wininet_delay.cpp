// The WinINet entry points of a program that links them delay-loaded: each
// binds the real one from libwininet.so on its first call, so that libcurl
// and its TLS libraries load only when the program first goes online, not
// before its first window. The library sets the program's own last error
// (see platform/core), so callers see it as with a direct link.
#include <atomic>
#include <mutex>

#include "platform/net/wininet.h"
#include "platform/net/wininet_delay.h"
#include "platform/process/library.h"

namespace {

// Each value is the index of one function in both kNames and entries, so the order here and in
// kNames must be the same: kInternetCloseHandle is 3, and kNames[3] is "InternetCloseHandle". If
// they drift apart, a call reaches a function with another signature. kEntryCount must stay last,
// as it sizes both arrays.
enum Entry {
    kInternetOpenA, kInternetConnectA, kInternetOpenUrlA, kInternetCloseHandle, kInternetReadFile,
    kInternetWriteFile, kInternetSetFilePointer, kInternetQueryDataAvailable, kInternetFindNextFileA,
    kInternetQueryOptionA, kInternetSetOptionA, kInternetSetOptionExA, kInternetGetLastResponseInfoA,
    kInternetErrorDlg, kFtpFindFirstFileA, kFtpSetCurrentDirectoryA, kFtpGetCurrentDirectoryA, kFtpOpenFileA,
    kFtpGetFileA, kFtpPutFileA, kFtpDeleteFileA, kFtpRenameFileA, kFtpCreateDirectoryA, kFtpRemoveDirectoryA, kFtpCommandA,
    kHttpOpenRequestA, kHttpAddRequestHeadersA, kHttpSendRequestA, kHttpQueryInfoA, kVeltSetNetWaitCallback, kEntryCount
};

// The names are looked up exactly as spelled here. One name too many does not compile, but one too
// few does, and leaves a null pointer at the end, so a new entry has to be added to the enum and
// to this list together.
const char* const kNames[kEntryCount] = {
    "InternetOpenA", "InternetConnectA", "InternetOpenUrlA", "InternetCloseHandle", "InternetReadFile",
    "InternetWriteFile", "InternetSetFilePointer", "InternetQueryDataAvailable", "InternetFindNextFileA",
    "InternetQueryOptionA", "InternetSetOptionA", "InternetSetOptionExA", "InternetGetLastResponseInfoA",
    "InternetErrorDlg", "FtpFindFirstFileA", "FtpSetCurrentDirectoryA", "FtpGetCurrentDirectoryA",
    "FtpOpenFileA", "FtpGetFileA", "FtpPutFileA", "FtpDeleteFileA", "FtpRenameFileA", "FtpCreateDirectoryA",
    "FtpRemoveDirectoryA", "FtpCommandA", "HttpOpenRequestA", "HttpAddRequestHeadersA", "HttpSendRequestA", "HttpQueryInfoA",
    "VeltSetNetWaitCallback",
};

// Static storage starts as null, which stands for "not bound yet" and, once the library is loaded,
// for "name not found".
std::atomic<FARPROC> entries[kEntryCount];
// Becomes true only after the whole table has been filled, and is never set back.
std::atomic<bool> loaded{false};
// Lets one thread at a time load the library, and guards loadError, which is not atomic.
std::mutex loadLock;
// Why the last load failed, kept so that every failed call reports it.
DWORD loadError = ERROR_SUCCESS;

// The library stays loaded for the life of the program, as a delay-loaded
// DLL does. A failed load is tried again on the next call.
FARPROC Resolve(Entry e) {
    // The usual path after the first load: one atomic read and no lock. The acquire pairs with the
    // release store below, so a thread that sees the pointer also sees what was done before it was
    // stored.
    if (FARPROC f = entries[e].load(std::memory_order_acquire)) return f;
    // Threads that make their first calls together queue here. The first one loads the library;
    // the others then find loaded set and go straight to their entry.
    std::lock_guard lock(loadLock);
    // Relaxed is enough, because loaded is written under this same lock.
    if (!loaded.load(std::memory_order_relaxed)) {
        HMODULE module = LoadLibraryA("wininet.dll");
        if (!module) {
            // Saved at once, before another call can change the last error. Because loaded stays
            // false, the next call comes through here again.
            loadError = GetLastError();
            return nullptr;
        }
        // Binds all the names in one pass, whichever entry was asked for. A name that is not found
        // stores null and does not stop the rest, so only calls to that function fail.
        for (int i = 0; i < kEntryCount; ++i) {
            entries[i].store(GetProcAddress(module, kNames[i]), std::memory_order_release);
        }
        // Stored last, so that a thread that sees true in WinInetDelayLoaded also sees the filled
        // table.
        loaded.store(true, std::memory_order_release);
    }
    FARPROC f = entries[e].load(std::memory_order_acquire);
    // Reached when the library is loaded but lacks this name. Such an entry stays null, so each
    // call to it takes the lock and ends here again.
    if (!f) loadError = ERROR_PROC_NOT_FOUND;
    return f;
}

// The failure result of the entry when its library or name is missing,
// with the last error set to why.
template <typename Fn>
Fn Bind(Entry e) {
    // Resolve has released loadLock by the time it returns, so taking it again below cannot
    // deadlock, although std::mutex is not recursive.
    FARPROC f = Resolve(e);
    if (!f) {
        // Another thread may be storing a new reason at this moment, so loadError is read under
        // the lock as well.
        std::lock_guard lock(loadLock);
        SetLastError(loadError);
    }
    // FARPROC carries no signature, so the cast is right only if Fn belongs to the same function
    // as e. A null pointer stays null, and callers must test for it before the call.
    return reinterpret_cast<Fn>(f);
}

}  // namespace

namespace velt {
// Tells whether the library has been loaded, without loading it. A failed attempt still counts as
// not loaded.
bool WinInetDelayLoaded() { return loaded.load(std::memory_order_acquire); }
}  // namespace velt

// Builds the pointer type and the index from the same name, so the two cannot disagree:
// InternetCloseHandle gives PFN_InternetCloseHandle and kInternetCloseHandle. The params and args
// are passed in their own parentheses, which makes each list a single macro argument despite its
// commas. The args must repeat the params in the same order, because a swap of two values of the
// same type would still compile.
#define VELT_DELAY_ENTRY(result, name, failure, params, args) \
    WININETAPI result name params {                           \
        auto f = Bind<PFN_##name>(k##name);                   \
        return f ? f args : failure;                          \
    }

// The failure value has to be the one that callers of the real function test for: null for
// handles, FALSE for BOOL results, and for the two DWORD functions INVALID_SET_FILE_POINTER and
// ERROR_CANCELLED. Any other value could pass for a success when the library cannot be loaded.
VELT_DELAY_ENTRY(HINTERNET, InternetOpenA, nullptr,
                 (LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags),
                 (agent, accessType, proxy, proxyBypass, flags))
VELT_DELAY_ENTRY(HINTERNET, InternetConnectA, nullptr,
                 (HINTERNET session, LPCSTR serverName, INTERNET_PORT port, LPCSTR userName, LPCSTR password,
                  DWORD service, DWORD flags, DWORD_PTR context),
                 (session, serverName, port, userName, password, service, flags, context))
VELT_DELAY_ENTRY(HINTERNET, InternetOpenUrlA, nullptr,
                 (HINTERNET session, LPCSTR url, LPCSTR headers, DWORD headersLength, DWORD flags,
                  DWORD_PTR context),
                 (session, url, headers, headersLength, flags, context))
VELT_DELAY_ENTRY(BOOL, InternetCloseHandle, FALSE, (HINTERNET handle), (handle))
VELT_DELAY_ENTRY(BOOL, InternetReadFile, FALSE,
                 (HINTERNET file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead),
                 (file, buffer, bytesToRead, bytesRead))
VELT_DELAY_ENTRY(BOOL, InternetWriteFile, FALSE,
                 (HINTERNET file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten),
                 (file, buffer, bytesToWrite, bytesWritten))
VELT_DELAY_ENTRY(DWORD, InternetSetFilePointer, INVALID_SET_FILE_POINTER,
                 (HINTERNET file, LONG distance, PLONG distanceHigh, DWORD moveMethod, DWORD_PTR context),
                 (file, distance, distanceHigh, moveMethod, context))
VELT_DELAY_ENTRY(BOOL, InternetQueryDataAvailable, FALSE,
                 (HINTERNET file, LPDWORD bytesAvailable, DWORD flags, DWORD_PTR context),
                 (file, bytesAvailable, flags, context))
VELT_DELAY_ENTRY(BOOL, InternetFindNextFileA, FALSE, (HINTERNET find, LPVOID findData), (find, findData))
VELT_DELAY_ENTRY(BOOL, InternetQueryOptionA, FALSE,
                 (HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD bufferLength),
                 (handle, option, buffer, bufferLength))
VELT_DELAY_ENTRY(BOOL, InternetSetOptionA, FALSE,
                 (HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength),
                 (handle, option, buffer, bufferLength))
VELT_DELAY_ENTRY(BOOL, InternetSetOptionExA, FALSE,
                 (HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength, DWORD flags),
                 (handle, option, buffer, bufferLength, flags))
VELT_DELAY_ENTRY(BOOL, InternetGetLastResponseInfoA, FALSE,
                 (LPDWORD error, LPSTR buffer, LPDWORD bufferLength), (error, buffer, bufferLength))
// Without the library there is no dialog to show: as if the user cancelled.
VELT_DELAY_ENTRY(DWORD, InternetErrorDlg, ERROR_CANCELLED,
                 (HWND window, HINTERNET request, DWORD error, DWORD flags, LPVOID* data),
                 (window, request, error, flags, data))
VELT_DELAY_ENTRY(HINTERNET, FtpFindFirstFileA, nullptr,
                 (HINTERNET connection, LPCSTR searchFile, LPWIN32_FIND_DATAA findData, DWORD flags,
                  DWORD_PTR context),
                 (connection, searchFile, findData, flags, context))
VELT_DELAY_ENTRY(BOOL, FtpSetCurrentDirectoryA, FALSE, (HINTERNET connection, LPCSTR directory),
                 (connection, directory))
VELT_DELAY_ENTRY(BOOL, FtpGetCurrentDirectoryA, FALSE, (HINTERNET connection, LPSTR directory, LPDWORD length),
                 (connection, directory, length))
VELT_DELAY_ENTRY(HINTERNET, FtpOpenFileA, nullptr,
                 (HINTERNET connection, LPCSTR fileName, DWORD access, DWORD flags, DWORD_PTR context),
                 (connection, fileName, access, flags, context))
VELT_DELAY_ENTRY(BOOL, FtpGetFileA, FALSE,
                 (HINTERNET connection, LPCSTR remoteFile, LPCSTR newFile, BOOL failIfExists, DWORD attributes,
                  DWORD flags, DWORD_PTR context),
                 (connection, remoteFile, newFile, failIfExists, attributes, flags, context))
VELT_DELAY_ENTRY(BOOL, FtpPutFileA, FALSE,
                 (HINTERNET connection, LPCSTR localFile, LPCSTR newRemoteFile, DWORD flags, DWORD_PTR context),
                 (connection, localFile, newRemoteFile, flags, context))
VELT_DELAY_ENTRY(BOOL, FtpDeleteFileA, FALSE, (HINTERNET connection, LPCSTR fileName), (connection, fileName))
VELT_DELAY_ENTRY(BOOL, FtpRenameFileA, FALSE, (HINTERNET connection, LPCSTR existing, LPCSTR newName),
                 (connection, existing, newName))
VELT_DELAY_ENTRY(BOOL, FtpCreateDirectoryA, FALSE, (HINTERNET connection, LPCSTR directory),
                 (connection, directory))
VELT_DELAY_ENTRY(BOOL, FtpRemoveDirectoryA, FALSE, (HINTERNET connection, LPCSTR directory),
                 (connection, directory))
VELT_DELAY_ENTRY(BOOL, FtpCommandA, FALSE,
                 (HINTERNET connection, BOOL expectResponse, DWORD flags, LPCSTR command, DWORD_PTR context,
                  HINTERNET* ftpCommand),
                 (connection, expectResponse, flags, command, context, ftpCommand))
VELT_DELAY_ENTRY(HINTERNET, HttpOpenRequestA, nullptr,
                 (HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR version, LPCSTR referrer,
                  LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context),
                 (connection, verb, objectName, version, referrer, acceptTypes, flags, context))
VELT_DELAY_ENTRY(BOOL, HttpAddRequestHeadersA, FALSE,
                 (HINTERNET request, LPCSTR headers, DWORD headersLength, DWORD modifiers),
                 (request, headers, headersLength, modifiers))
VELT_DELAY_ENTRY(BOOL, HttpSendRequestA, FALSE,
                 (HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional, DWORD optionalLength),
                 (request, headers, headersLength, optional, optionalLength))
VELT_DELAY_ENTRY(BOOL, HttpQueryInfoA, FALSE,
                 (HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index),
                 (request, infoLevel, buffer, bufferLength, index))

WININETAPI void VeltSetNetWaitCallback(VELT_NET_WAIT_CALLBACK callback, void* context) {
    // Nothing waits before the library is bound, so clearing does not bind it.
    if (!callback && !velt::WinInetDelayLoaded()) return;
    // Written by hand because a void function has no failure value for the macro to return. A
    // non-null callback loads the library here, before the first network call, since the callback
    // has to be registered inside it. If the binding fails, the callback is not registered, and
    // the last error is the only sign of it.
    if (auto f = Bind<PFN_VeltSetNetWaitCallback>(kVeltSetNetWaitCallback)) f(callback, context);
}
