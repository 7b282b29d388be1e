// Folders, platform identity, environment and module names.
#pragma once

#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
// Windows NT 4.0 (build 1381), or Windows 95 (4.0.950) when VELTPAT_WINVER=95.
BOOL GetVersionExA(LPOSVERSIONINFOA info);
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
// A null value removes the variable (also one that has a built-in default).
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
// Null module: the running executable, as a Windows path.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

namespace velt {

// The personality's environment: variables set through SetEnvironmentVariableA
// over the host's. Names match without regard to case. Built-in defaults:
// "COMSPEC" = C:\WINDOWS\COMMAND.COM (in a Wine prefix the Windows path of
// the veltcmd we are installed with), "TEMP" and "TMP" = the temporary
// directory, "windir" = the Windows directory.
bool GetEnvironmentValue(const std::string& name, std::string& value);

// The host environment ("NAME=value", UTF-8) that a started program gets:
// the host's, with the variables set or removed in this process applied.
std::vector<std::string> ChildEnvironment();

// Copies text into a caller's buffer the way the folder and environment
// calls do: the length without the terminator when it fits, otherwise the
// size needed including the terminator (the buffer is left alone).
DWORD CopyOutString(const std::string& text, LPSTR buffer, DWORD size);

}  // namespace velt
