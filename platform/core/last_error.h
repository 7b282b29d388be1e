// The per-thread last error of the personality.
#pragma once

#include "platform/core/wintypes.h"

DWORD GetLastError();
void SetLastError(DWORD code);
