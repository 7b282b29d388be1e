/*
 * Raises the wrappers' errors and later puts them into words. ThrowInternetException stores the
 * number in a new exception, and GetErrorMessage turns that number into text when the catcher
 * asks.
 */
#include "inet/internet_exception.h"

#include <cstring>
#include <vector>

#include "inet/wininet_binding.h"
#include "platform/process/process.h"

void ThrowInternetException(DWORD_PTR context, DWORD error) {
    // The next API call may overwrite the last error, so callers throw directly after the call
    // that failed.
    if (error == 0) error = GetLastError();
    throw new SInternetException(context, error);
}

namespace {
// strncpy adds no terminator when it cuts, so the last byte is set by hand: "abcdef" with a
// capacity of 4 gives "abc". The capacity must be at least 1.
void CopyCut(LPSTR to, UINT capacity, const char* from) {
    std::strncpy(to, from, capacity - 1);
    to[capacity - 1] = '\0';
}
}  // namespace

BOOL SInternetException::GetErrorMessage(LPSTR error, UINT maxError, UINT* helpContext) {
    if (helpContext) *helpContext = 0;
    if (!error || maxError == 0) return FALSE;
    LPSTR text = nullptr;
    // The system allocates this text itself, hence the address of the pointer as argument and the
    // LocalFree below.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, m_dwError, 0x0800,
                             reinterpret_cast<LPSTR>(&text), 0, nullptr);
    if (n == 0 || !text) {
        *error = '\0';
        return FALSE;
    }
    if (m_dwError == ERROR_INTERNET_EXTENDED_ERROR) {
        auto lastResponse = WININET(InternetGetLastResponseInfoA);
        DWORD code = 0;
        DWORD size = 0;
        // The first call passes no buffer and is meant to fail: it only reports the size needed.
        if (lastResponse && !lastResponse(&code, nullptr, &size) && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            std::vector<char> block(size + 1, '\0');
            if (lastResponse(&code, block.data(), &size)) CopyCut(error, maxError, block.data());
        }
    } else {
        CopyCut(error, maxError, text);
    }
    LocalFree(text);
    return TRUE;
}
