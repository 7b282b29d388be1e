/*
 * Moves and deletes host files and reports failures as Windows error codes. HostMove first applies
 * Windows' rules for an existing target, then tries a plain rename, and copies only when the
 * rename fails because the paths lie on different file systems. Around the rename it may hold the
 * replaced file open, so that freeing its space does not delay the move.
 */
#include "platform/system/host_move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/files/files.h"
#include "platform/system/host_errors.h"
#include "platform/system/replaced_release.h"

namespace velt {

namespace fs = std::filesystem;

namespace {

// Tells a missing file from a missing folder. A bare name has an empty parent, which counts as
// existing; a link to a directory counts as a directory.
bool ParentExists(const std::string& host) {
    std::string parent = fs::path(host).parent_path().string();
    struct stat st;
    return parent.empty() || (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

DWORD CopyThenDelete(const std::string& source, const std::string& target) {
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        fs::remove(target, ec);
        return WinErrorFromErrno(ec.value());
    }
    // The source goes only after the copy is complete. If it cannot be removed, the error is
    // returned and both files remain.
    if (::unlink(source.c_str()) != 0) return WinErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

}  // namespace

DWORD HostMove(const std::string& source, const std::string& target, const HostMoveOptions& options) {
    struct stat src;
    if (options.sourceStat)
        src = *options.sourceStat;
    else if (::lstat(source.c_str(), &src) != 0)
        return ParentExists(source) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    struct stat dst;
    // A caller that passes targetStat thereby states that the target exists; with null, lstat
    // decides.
    bool targetExists = true;
    if (options.targetStat)
        dst = *options.targetStat;
    else
        targetExists = ::lstat(target.c_str(), &dst) == 0;
    if (!targetExists && !ParentExists(target)) return ERROR_PATH_NOT_FOUND;
    // The same device and inode mean both paths name one file, so nothing would be replaced and
    // the rules below do not apply.
    bool sameFile = targetExists && src.st_dev == dst.st_dev && src.st_ino == dst.st_ino;
    if (targetExists && !sameFile) {
        if (!options.replaceExisting) return ERROR_ALREADY_EXISTS;
        // Windows replaces files only: never a directory, never by one.
        if (S_ISDIR(dst.st_mode) || S_ISDIR(src.st_mode)) return ERROR_ACCESS_DENIED;
        if (options.refuseInUse) {
            // rename asks for no write permission on the target itself, so a read-only file has to
            // be refused here. Boot steps turn refuseInUse off and skip this.
            if ((dst.st_mode & S_IWUSR) == 0) return ERROR_ACCESS_DENIED;  // read-only
            // A link's own stat says nothing of the file it leads to.
            bool inUse = S_ISLNK(dst.st_mode) ? IsHostFileInUse(target) : IsHostFileInUse(target, dst);
            if (inUse) return ERROR_SHARING_VIOLATION;
        }
    }
    // The file about to be replaced, held so that a worker frees it.
    ReplacedFileRelease* release = ReplacedFileRelease::Current();
    // Opened before the rename, because afterwards the name leads to the new file. If the open
    // fails, held is -1 and the move goes on without it.
    const int held = release && targetExists && !sameFile && S_ISREG(dst.st_mode) &&
                             release->WorthHolding(dst.st_dev, target)
                         ? ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)
                         : -1;
    if (::rename(source.c_str(), target.c_str()) == 0) {
        if (held >= 0) release->Release(held);
        return ERROR_SUCCESS;
    }
    // Saved at once, since close may overwrite errno.
    int e = errno;
    if (held >= 0) ::close(held);
    if (e == EXDEV) {
        if (!options.copyAllowed || S_ISDIR(src.st_mode)) return ERROR_NOT_SAME_DEVICE;
        return CopyThenDelete(source, target);
    }
    return WinErrorFromErrno(e);
}

// Removes a link itself, not what it leads to. A directory goes only when it is empty, as rmdir
// refuses any other.
DWORD HostDelete(const std::string& hostPath) {
    struct stat st;
    if (::lstat(hostPath.c_str(), &st) != 0) return ParentExists(hostPath) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    if (S_ISDIR(st.st_mode)) {
        if (::rmdir(hostPath.c_str()) == 0) return ERROR_SUCCESS;
        return WinErrorFromErrno(errno);
    }
    if (::unlink(hostPath.c_str()) == 0) return ERROR_SUCCESS;
    return WinErrorFromErrno(errno);
}

}  // namespace velt
