/*
 * Checks a Windows path argument and looks it up, turning each failure into a last error.
 * MissingError then chooses the error for a path that resolved but does not exist, so it needs a
 * PathArg that ResolvePathArg has filled.
 */
#include "platform/files/path_arg.h"

#include <cstring>

#include "platform/core/last_error.h"

namespace velt::files {

bool ResolvePathArg(LPCSTR name, PathArg& out) {
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::size_t len = std::strlen(name);
    // The ANSI calls convert through a buffer of MAX_PATH characters.
    if (len >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    DWORD error = ERROR_SUCCESS;
    if (!LookupWinPath(name, out.lookup, &error, &out.found)) {
        SetLastError(error == ERROR_INVALID_DRIVE ? ERROR_PATH_NOT_FOUND : error);
        return false;
    }
    char last = name[len - 1];
    // A root such as "C:\" ends in a separator by nature, so it does not count as written with
    // one.
    out.trailingSeparator = (last == '\\' || last == '/') && !out.lookup.isRoot;
    return true;
}

DWORD MissingError(const PathArg& arg) {
    return arg.lookup.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".".
std::string HostParent(const std::string& hostPath) {
    auto pos = hostPath.find_last_of('/');
    if (pos == std::string::npos) return ".";
    if (pos == 0) return "/";
    return hostPath.substr(0, pos);
}

}  // namespace velt::files
