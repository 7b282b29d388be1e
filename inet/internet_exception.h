// The one exception of the WinINet wrappers: a Win32 or WinINet error
// number and the context of the object that raised it. Thrown as a pointer;
// the catcher deletes it.
#pragma once

#include "platform/framework/object.h"

class SInternetException : public CException {
public:
    SInternetException(DWORD_PTR context, DWORD error) : m_dwContext(context), m_dwError(error) {}
    // The system's text for the error; for ERROR_INTERNET_EXTENDED_ERROR
    // the server's last response instead.
    BOOL GetErrorMessage(LPSTR error, UINT maxError, UINT* helpContext = nullptr) override;

    DWORD_PTR m_dwContext;
    DWORD m_dwError;
};

// An error of 0 becomes the calling thread's last error.
[[noreturn]] void ThrowInternetException(DWORD_PTR context, DWORD error = 0);
