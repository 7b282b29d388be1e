// The file calls that take names: delete, move, copy, directories and
// attributes.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/paths.h"
#include "platform/files/dos_attributes.h"
#include "platform/files/errno_map.h"
#include "platform/files/files.h"
#include "platform/files/host_copy.h"
#include "platform/files/path_arg.h"
#include "platform/files/share_registry.h"

using velt::files::PathArg;

namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Resolves an argument that must name an existing object; sets the error.
bool ResolveExisting(LPCSTR name, PathArg& arg, struct stat& st) {
    if (!velt::files::ResolvePathArg(name, arg)) return false;
    if (!arg.lookup.exists) {
        SetLastError(velt::files::MissingError(arg));
        return false;
    }
    // The lookup's own lstat serves unless it found a link, which is
    // followed (a dangling one stands for itself).
    st = arg.found;
    if (S_ISLNK(st.st_mode) && ::stat(arg.lookup.host.c_str(), &st) != 0 && ::lstat(arg.lookup.host.c_str(), &st) != 0) {
        SetLastError(velt::files::ErrorFromErrno(errno));
        return false;
    }
    if (arg.trailingSeparator && !S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return true;
}

// Inode numbers are unique only within one device, so both must match. Hard links and different
// spellings of one file compare equal.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void Forget(const std::string& host) { velt::ForgetHostDirectory(velt::files::HostParent(host)); }

// Is this directory the personality's current directory?
bool IsCurrentDirectory(const struct stat& dir) {
    std::string host;
    struct stat st;
    // Compares identity and not names, so a link to the current directory or another spelling of
    // it is recognised. If the current directory cannot be resolved, the answer is false.
    return velt::WinToHost(velt::CurrentWinDirectory(), host) && ::stat(host.c_str(), &st) == 0 && SameFile(st, dir);
}

// The checks of an existing target that a copy would replace.
DWORD CheckReplaceable(const std::string& host, const struct stat& target, DWORD sourceAttributes) {
    if (S_ISDIR(target.st_mode)) return ERROR_ACCESS_DENIED;
    if (velt::IsHostFileInUse(host)) return ERROR_SHARING_VIOLATION;
    DWORD attrs = velt::files::AttributesOf(host, target);
    if (attrs & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
    // As CreateFile's overwrite: hidden or system stays unless asked for.
    if (attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) & ~sourceAttributes) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

}  // namespace

// Windows refuses to delete a file that is open or mapped anywhere: the
// updater relies on that to find files in use.
BOOL DeleteFileA(LPCSTR fileName) {
    PathArg arg;
    struct stat st;
    if (!ResolveExisting(fileName, arg, st)) return FALSE;
    const std::string& host = arg.lookup.host;
    // st comes from stat, so a link to a directory is refused here too; RemoveDirectoryA is the
    // call that takes it.
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    struct stat link;
    bool isLink = ::lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    // Unlinking a link leaves the file behind it untouched, so that file's use and read-only state
    // do not matter.
    if (!isLink) {
        if (velt::IsHostFileInUse(host)) return Fail(ERROR_SHARING_VIOLATION);
        // The host's unlink looks at the permissions of the directory, not of the file, so without
        // this test a read-only file would be deleted.
        if (velt::files::IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
    }
    if (::unlink(host.c_str()) != 0) return Fail(velt::files::ErrorFromErrno(errno));
    Forget(host);
    return TRUE;
}

// Renames within a file system and falls back to copy and delete across two. An existing target is
// refused, except when it is the source under another spelling.
BOOL MoveFileA(LPCSTR existing, LPCSTR newName) {
    PathArg from, to;
    struct stat src;
    if (!ResolveExisting(existing, from, src)) return FALSE;
    if (!velt::files::ResolvePathArg(newName, to)) return FALSE;
    if (!to.lookup.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
    // The name as the caller spelled it, which for a change of case differs from the name found on
    // the host.
    std::string target = to.lookup.hostAsWritten;
    if (to.lookup.exists) {
        // Only a change of case may name the source itself as the target.
        if (to.lookup.host != from.lookup.host) return Fail(ERROR_ALREADY_EXISTS);
        // The same spelling as well, so there is nothing to rename.
        if (target == from.lookup.host) return TRUE;
    }
    if (from.lookup.isRoot) return Fail(ERROR_ACCESS_DENIED);
    // Renaming opens the source for deleting; our own opens must share that.
    if (velt::files::ShareRegistry::Instance().Conflicts(src.st_dev, src.st_ino, FILE_SHARE_DELETE,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))
        return Fail(ERROR_SHARING_VIOLATION);
    const std::string& source = from.lookup.host;
    // A change of case needs the plain rename, because its target was found to exist. In the other
    // case the target was absent at lookup, and RenameNoReplace refuses one that has appeared
    // since.
    DWORD r = to.lookup.exists ? (::rename(source.c_str(), target.c_str()) == 0 ? ERROR_SUCCESS : velt::files::ErrorFromErrno(errno))
                               : velt::files::RenameNoReplace(source, target);
    if (r == ERROR_NOT_SAME_DEVICE) {
        // Across file systems a file is copied and the source deleted; a
        // directory cannot move there.
        if (S_ISDIR(src.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
        // A rename keeps the file that others have open, but a copy would leave them with the old
        // one, so here the source must be unused.
        if (velt::IsHostFileInUse(source)) return Fail(ERROR_SHARING_VIOLATION);
        r = velt::files::CopyHostFile(source, target, true);
        // CopyHostFile reports an existing target in CopyFileA's terms; a move uses the other
        // code, as in the check above.
        if (r == ERROR_FILE_EXISTS) r = ERROR_ALREADY_EXISTS;
        // If the source cannot be removed, the copy is taken away again, so a failed move does not
        // leave two files.
        if (r == ERROR_SUCCESS && ::unlink(source.c_str()) != 0) {
            r = velt::files::ErrorFromErrno(errno);
            ::unlink(target.c_str());
        }
    }
    if (r != ERROR_SUCCESS) return Fail(r);
    // Source and target may lie in different directories, and both have changed.
    Forget(source);
    Forget(target);
    return TRUE;
}

// Checks the source, then the target, and leaves the replacing to CopyHostFile. The target is not
// touched until all the checks have passed.
BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists) {
    PathArg from, to;
    struct stat src;
    if (!ResolveExisting(existing, from, src)) return FALSE;
    if (S_ISDIR(src.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    // The source is read with the sharing of read and write.
    if (velt::files::ShareRegistry::Instance().Conflicts(src.st_dev, src.st_ino, FILE_SHARE_READ,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE))
        return Fail(ERROR_SHARING_VIOLATION);
    if (!velt::files::ResolvePathArg(newName, to)) return FALSE;
    if (!to.lookup.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
    if (to.trailingSeparator) return Fail(ERROR_INVALID_NAME);
    // An existing target is replaced under its present spelling: copying onto "DATA.TXT" when the
    // host has "data.txt" must not make a second file.
    std::string target = to.lookup.exists ? to.lookup.host : to.lookup.hostAsWritten;
    if (to.lookup.exists) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS);
        struct stat dst;
        if (::stat(target.c_str(), &dst) == 0) {
            // Catches a copy onto itself, also through a link or another hard link.
            if (SameFile(src, dst)) return Fail(ERROR_SHARING_VIOLATION);
            // The source's attributes stand for those asked for, as the copy takes them over: a
            // hidden target may be replaced by a hidden source but not by a plain one.
            DWORD r = CheckReplaceable(target, dst, velt::files::AttributesOf(from.lookup.host, src));
            if (r != ERROR_SUCCESS) return Fail(r);
        }
    }
    // failIfExists is passed on because the target may have been created since the lookup.
    DWORD r = velt::files::CopyHostFile(from.lookup.host, target, failIfExists != FALSE);
    if (r != ERROR_SUCCESS) return Fail(r);
    Forget(target);
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
    PathArg arg;
    if (!velt::files::ResolvePathArg(pathName, arg)) return FALSE;
    if (arg.lookup.exists) return Fail(ERROR_ALREADY_EXISTS);
    if (!arg.lookup.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
    // Never writable by others, whatever the umask.
    if (::mkdir(arg.lookup.hostAsWritten.c_str(), 0755) != 0) {
        int e = errno;
        return Fail(e == EEXIST ? ERROR_ALREADY_EXISTS : velt::files::ErrorFromErrno(e));
    }
    Forget(arg.lookup.hostAsWritten);
    return TRUE;
}

// Removes an empty directory, or just the link when the name is a link to a directory.
BOOL RemoveDirectoryA(LPCSTR pathName) {
    PathArg arg;
    struct stat st;
    if (!ResolveExisting(pathName, arg, st)) return FALSE;
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    if (arg.lookup.isRoot) return Fail(ERROR_ACCESS_DENIED);
    // Windows holds its current directory open.
    if (IsCurrentDirectory(st)) return Fail(ERROR_SHARING_VIOLATION);
    if (velt::files::IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
    const std::string& host = arg.lookup.host;
    struct stat link;
    // rmdir does not accept a link, so a link is unlinked and the directory behind it stays, with
    // its contents.
    int r = ::lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? ::unlink(host.c_str()) : ::rmdir(host.c_str());
    if (r != 0) {
        int e = errno;
        // A host may report a directory that is not empty as EEXIST, which ErrorFromErrno would
        // turn into ERROR_ALREADY_EXISTS.
        return Fail(e == ENOTEMPTY || e == EEXIST ? ERROR_DIR_NOT_EMPTY : velt::files::ErrorFromErrno(e));
    }
    Forget(host);
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR fileName) {
    PathArg arg;
    struct stat st;
    // ResolveExisting has set the error that tells the caller why there are no attributes.
    if (!ResolveExisting(fileName, arg, st)) return INVALID_FILE_ATTRIBUTES;
    return velt::files::AttributesOf(arg.lookup.host, st);
}

BOOL SetFileAttributesA(LPCSTR fileName, DWORD attributes) {
    PathArg arg;
    struct stat st;
    if (!ResolveExisting(fileName, arg, st)) return FALSE;
    const std::string& host = arg.lookup.host;
    bool dir = S_ISDIR(st.st_mode);
    // FILE_ATTRIBUTE_NORMAL alone clears them all; it means nothing beside others.
    DWORD bits = attributes == FILE_ATTRIBUTE_NORMAL ? 0 : attributes;
    if (!velt::files::StoreDosBits(host, dir, bits)) return Fail(velt::files::ErrorFromErrno(errno));
    // Read-only is handled apart from the stored bits. FILE_ATTRIBUTE_NORMAL has made bits 0, so
    // it also ends a read-only state.
    if (!velt::files::SetReadOnly(host, st, (bits & FILE_ATTRIBUTE_READONLY) != 0))
        return Fail(velt::files::ErrorFromErrno(errno));
    return TRUE;
}
