/*
 * Maps errno values to Windows error codes in a single switch, so that HostMove and HostDelete can
 * report failures of host calls in Windows terms.
 */
#include "platform/system/host_errors.h"

#include <cerrno>

namespace velt {

// Works on the value passed in, not on errno itself, so callers hand errno over before another
// call can change it.
DWORD WinErrorFromErrno(int error) {
    switch (error) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EBUSY:
        case ETXTBSY: return ERROR_SHARING_VIOLATION;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
        case EISDIR: return ERROR_ACCESS_DENIED;
        // An unlisted value such as EIO still comes out as a failure, never as ERROR_SUCCESS.
        default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace velt
