// Profile (INI) files with Windows' semantics.
#pragma once

#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"

DWORD GetPrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultValue, LPSTR returnedString,
                               DWORD size, LPCSTR fileName);
UINT GetPrivateProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue, LPCSTR fileName);
BOOL WritePrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR value, LPCSTR fileName);
DWORD GetProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultValue, LPSTR returnedString, DWORD size);
UINT GetProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue);
BOOL WriteProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR value);
