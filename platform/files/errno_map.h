// Host errno values as Windows error codes.
#pragma once

#include "platform/core/wintypes.h"

namespace velt::files {

DWORD ErrorFromErrno(int error);

}  // namespace velt::files
