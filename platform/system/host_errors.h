// errno of a host call as the Windows error the personality reports.
#pragma once

#include "platform/core/wintypes.h"

namespace velt {
DWORD WinErrorFromErrno(int error);
}  // namespace velt
