// The framework's root object and exception classes. Exceptions are thrown
// as pointers to heap objects; the catcher calls Delete.
#pragma once

#include "platform/core/wintypes.h"

class CObject {
public:
    virtual ~CObject() = default;
};

class CException : public CObject {
public:
    // The text of the error into the caller's buffer, cut to its capacity;
    // false (and an empty text) when there is none.
    virtual BOOL GetErrorMessage(LPSTR error, UINT maxError, UINT* helpContext = nullptr) {
        if (helpContext) *helpContext = 0;
        if (error && maxError) *error = '\0';
        return FALSE;
    }
    void Delete() { delete this; }
};
