// The personality's current directory and full path names.
#include <sys/stat.h>

#include <cstring>

#include "platform/core/paths.h"
#include "platform/files/errno_map.h"
#include "platform/files/files.h"
#include "platform/files/path_arg.h"

namespace {

// The length without the terminator when the text fits, otherwise the size
// needed with it (the buffer is left alone).
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
    if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    return CopyOut(velt::CurrentWinDirectory(), buffer, bufferLength);
}

BOOL SetCurrentDirectoryA(LPCSTR pathName) {
    velt::files::PathArg arg;
    if (!velt::files::ResolvePathArg(pathName, arg)) return FALSE;
    if (!arg.lookup.exists) {
        SetLastError(velt::files::MissingError(arg));
        return FALSE;
    }
    struct stat st;
    if (::stat(arg.lookup.host.c_str(), &st) != 0) {
        SetLastError(velt::files::ErrorFromErrno(errno));
        return FALSE;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    // Windows keeps the name as the caller wrote it.
    velt::SetCurrentWinDirectory(arg.lookup.full);
    return TRUE;
}

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!*fileName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string full = velt::FullWinPath(fileName);
    char last = fileName[std::strlen(fileName) - 1];
    // A final separator stays, as Windows keeps it.
    if ((last == '\\' || last == '/') && full.back() != '\\') full += '\\';
    DWORD r = CopyOut(full, buffer, bufferLength);
    if (r < bufferLength && buffer && filePart) {
        std::size_t pos = full.find_last_of('\\');
        *filePart = pos + 1 < full.size() ? buffer + pos + 1 : nullptr;
    }
    return r;
}
