// Libraries bound at run time. A Windows library name ("wininet.dll") maps
// to this platform's shared library ("libwininet.so"), looked for beside the
// program first, then along the ordinary library search.
#pragma once

#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"

#include <string>

using FARPROC = void (*)();

constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;

// A library may export "VeltLibraryAttach" (BOOL (void)), our DllMain: when
// it returns FALSE the load fails with ERROR_DLL_INIT_FAILED.
HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);

namespace velt {
// "ICMP.DLL" -> "libicmp.so"; "" when the name is not a bare library name.
std::string HostLibraryName(const std::string& windowsName);
}  // namespace velt
