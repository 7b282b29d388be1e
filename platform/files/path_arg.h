// The path argument of a file function: checked, mapped and looked up.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/core/paths.h"
#include "platform/core/wintypes.h"

namespace velt::files {

struct PathArg {
    WinPathLookup lookup;
    bool trailingSeparator = false;  // written with a final "\" or "/"
    struct stat found {};            // when it exists: its lstat, as the lookup took it
};

// False with the last error set when the argument names no host path:
// null or empty (ERROR_PATH_NOT_FOUND), MAX_PATH or longer
// (ERROR_FILENAME_EXCED_RANGE), an unmapped drive (ERROR_PATH_NOT_FOUND, as
// Windows reports it for file calls), a malformed name (ERROR_INVALID_NAME).
bool ResolvePathArg(LPCSTR name, PathArg& out);

// The error for a path that does not exist: the file is missing, or a
// directory on the way to it.
DWORD MissingError(const PathArg& arg);

// Host directory that holds a path's last component.
std::string HostParent(const std::string& hostPath);

}  // namespace velt::files
