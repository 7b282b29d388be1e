// The personality's handle table: files, searches, processes and registry
// keys are objects behind opaque HANDLE values, as on Windows.
#pragma once

#include <memory>

#include "platform/core/wintypes.h"

namespace velt {

class HandleObject {
public:
    virtual ~HandleObject() = default;
};

// Handle values are multiples of four from 4 up; never null and never
// INVALID_HANDLE_VALUE. The table is safe for several threads.
HANDLE NewHandle(std::shared_ptr<HandleObject> object);
std::shared_ptr<HandleObject> LookupHandle(HANDLE h);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE h) {
    return std::dynamic_pointer_cast<T>(LookupHandle(h));
}
// Removes the handle; false when it was not in the table.
bool ReleaseHandle(HANDLE h);

}  // namespace velt

// Closes any handle of the table; ERROR_INVALID_HANDLE otherwise.
BOOL CloseHandle(HANDLE h);
