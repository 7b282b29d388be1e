// Folders, the platform identity and the module name.
#include <cstring>

#include "platform/core/paths.h"
#include "platform/core/root.h"
#include "platform/system/system.h"

namespace velt {

DWORD CopyOutString(const std::string& text, LPSTR buffer, DWORD size) {
    DWORD length = static_cast<DWORD>(text.size());
    if (!buffer || size <= length) return length + 1;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return length;
}

}  // namespace velt

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) { return velt::CopyOutString(velt::WindowsDirWin(), buffer, size); }

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) { return velt::CopyOutString(velt::SystemDirWin(), buffer, size); }

// TMP, then TEMP, as Windows reads them; the host's own TMP and TEMP are host
// paths and never count (see GetEnvironmentValue).
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    std::string dir;
    for (const char* name : {"TMP", "TEMP"}) {
        std::string v;
        if (velt::GetEnvironmentValue(name, v) && !v.empty()) {
            dir = velt::FullWinPath(v);
            break;
        }
    }
    if (dir.empty()) dir = velt::TempDirWin();
    if (dir.back() != '\\') dir += '\\';
    return velt::CopyOutString(dir, buffer, bufferLength);
}

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
    // OSVERSIONINFOEXA (156 bytes) is accepted too; its extra fields stay as they are.
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) && info->dwOSVersionInfoSize != 156)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = 4;
    info->dwMinorVersion = 0;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    if (velt::IsWin95Identity()) {
        // Windows 95 keeps the version in the high word of the build number.
        info->dwBuildNumber = 0x04000000u | 950u;
        info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    } else {
        info->dwBuildNumber = 1381;
        info->dwPlatformId = VER_PLATFORM_WIN32_NT;
        std::strcpy(info->szCSDVersion, "Service Pack 6");
    }
    return TRUE;
}

// As Windows since Vista: a short buffer gets the truncated, terminated name,
// the return value is the buffer size and the last error says so.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    if (module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::string name = velt::HostToWin(velt::OwnExecutableHostPath());
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (name.size() >= size) {
        std::memcpy(fileName, name.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, name.c_str(), name.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(name.size());
}
