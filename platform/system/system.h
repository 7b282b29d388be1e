// Folders, platform identity, environment and module names.
#pragma once

#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
BOOL GetVersionExA(LPOSVERSIONINFOA info);
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
// Null module: the running executable, as a Windows path.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
