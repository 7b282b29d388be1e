// Objects that WaitForSingleObject can wait on: processes here; other
// services add their own (mutexes, events) by deriving from Waitable.
#pragma once

#include "platform/core/handles.h"
#include "platform/core/wintypes.h"

namespace velt {

class Waitable : public HandleObject {
public:
    // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_ABANDONED; the time-out is in
    // personality milliseconds (INFINITE waits for good).
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

}  // namespace velt
