/*
 * Keeps one error code per thread, ERROR_SUCCESS until set there.
 */
#include "platform/core/last_error.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD code) { t_lastError = code; }
