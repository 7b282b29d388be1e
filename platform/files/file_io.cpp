// CreateFileA and the calls on an open file's handle.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/files/dos_attributes.h"
#include "platform/files/errno_map.h"
#include "platform/files/files.h"
#include "platform/files/open_file.h"
#include "platform/files/path_arg.h"
#include "platform/files/share_registry.h"

using velt::files::OpenFile;

namespace {

// Sets the error and gives the failure value in one expression, so that CreateFileA can return
// from any check.
HANDLE Fail(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

BOOL FailBool(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// A null result is what each caller reports as ERROR_INVALID_HANDLE. The shared pointer keeps the
// object alive until the call ends, even if the handle is released meanwhile.
std::shared_ptr<OpenFile> FileOf(HANDLE h) { return velt::LookupHandleAs<OpenFile>(h); }

// Picks the host access mode from the read and write bits of the share class. With neither bit
// set, the O_PATH descriptor still serves fstat, but not reads or writes.
int OpenFlags(DWORD shareClass) {
    bool r = shareClass & FILE_SHARE_READ, w = shareClass & FILE_SHARE_WRITE;
    if (r && w) return O_RDWR;
    if (w) return O_WRONLY;
    if (r) return O_RDONLY;
    return O_PATH;
}

}  // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE) {
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return Fail(ERROR_INVALID_PARAMETER);
    DWORD shareClass = velt::files::ShareClassOf(desiredAccess);
    bool writes = shareClass & FILE_SHARE_WRITE;
    if (disposition == TRUNCATE_EXISTING && !writes) return Fail(ERROR_INVALID_PARAMETER);
    velt::files::PathArg arg;
    if (!velt::files::ResolvePathArg(fileName, arg)) return INVALID_HANDLE_VALUE;
    const auto& found = arg.lookup;
    if (!found.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
    bool overwrite = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    DWORD wanted = flagsAndAttributes & (velt::files::kStoredBits | FILE_ATTRIBUTE_READONLY);
    int accessMode = OpenFlags(shareClass);
    // Overwriting needs a writable descriptor even for a handle that only reads.
    if (overwrite && !writes) accessMode = O_RDWR;
    // Non-blocking while opening, so that a FIFO cannot hold the call.
    int flags = accessMode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const bool noFollow = flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT;
    if (noFollow) flags |= O_NOFOLLOW;

    std::string host = found.host;
    bool created = false;
    int fd = -1;
    if (found.exists) {
        if (disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS);
        struct stat st;
        if (noFollow && ::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
        if (::stat(host.c_str(), &st) != 0) return Fail(velt::files::ErrorFromErrno(errno));
        if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
        // No file of a Windows drive is a FIFO or a socket: a reader of one
        // would wait for good.
        if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
        if (arg.trailingSeparator) return Fail(ERROR_INVALID_NAME);
        DWORD attrs = velt::files::AttributesOf(host, st);
        if ((attrs & FILE_ATTRIBUTE_READONLY) && (writes || overwrite)) return Fail(ERROR_ACCESS_DENIED);
        // Windows refuses to overwrite a hidden or system file unless the
        // caller asks for the same attributes.
        DWORD hs = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if (overwrite && (attrs & hs & ~flagsAndAttributes)) return Fail(ERROR_ACCESS_DENIED);
        fd = ::open(host.c_str(), flags);
        if (fd < 0) return Fail(noFollow && errno == ELOOP ? ERROR_ACCESS_DENIED : velt::files::ErrorFromErrno(errno));
    } else {
        if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) return Fail(ERROR_FILE_NOT_FOUND);
        if (arg.trailingSeparator) return Fail(ERROR_INVALID_NAME);
        host = found.hostAsWritten;
        int cflags = (accessMode == O_PATH ? (flags & ~O_PATH) | O_RDONLY : flags) | O_CREAT | O_EXCL;
        // Never writable by others, whatever the umask.
        fd = ::open(host.c_str(), cflags, 0644);
        if (fd < 0) {
            int e = errno;
            // Another thread or process made it first.
            if (e == EEXIST) return CreateFileA(fileName, desiredAccess, shareMode, nullptr, disposition, flagsAndAttributes, nullptr);
            return Fail(velt::files::ErrorFromErrno(e));
        }
        created = true;
        velt::ForgetHostDirectory(velt::files::HostParent(host));
    }
    if (accessMode != O_PATH) {
        int now = ::fcntl(fd, F_GETFL);
        if (now >= 0) ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    }

    auto file = std::make_shared<OpenFile>(fd, host, shareClass, shareMode);
    if (!file->Register()) {
        file.reset();
        if (created) ::unlink(host.c_str());
        return Fail(ERROR_SHARING_VIOLATION);
    }
    if (overwrite && !created && ::ftruncate(fd, 0) != 0) return Fail(velt::files::ErrorFromErrno(errno));
    if (created || disposition == CREATE_ALWAYS) {
        // New contents: the attributes asked for, and archived.
        velt::files::StoreDosBitsFd(fd, false, wanted | FILE_ATTRIBUTE_ARCHIVE);
        struct stat st;
        if ((wanted & FILE_ATTRIBUTE_READONLY) && ::fstat(fd, &st) == 0) velt::files::SetReadOnly(host, st, true);
    } else if (disposition == TRUNCATE_EXISTING) {
        file->NoteChanged();
    }
    bool existed = found.exists;
    HANDLE h = velt::NewHandle(std::move(file));
    SetLastError((existed && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                           : ERROR_SUCCESS);
    return h;
}

// Repeats the host read until the buffer is full or the file ends, since one read may return less
// than asked. At the end of the file it succeeds with a count of 0.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, LPVOID) {
    // Cleared before any check, so that a failing call does not leave an old count behind.
    if (read) *read = 0;
    auto file = FileOf(handle);
    if (!file) return FailBool(ERROR_INVALID_HANDLE);
    if (!file->CanRead()) return FailBool(ERROR_ACCESS_DENIED);
    if (toRead && !buffer) return FailBool(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    while (done < toRead) {
        ssize_t n = ::read(file->Fd(), static_cast<char*>(buffer) + done, toRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes read before the error have moved the file position, so they are counted even
            // though the call fails.
            if (read) *read = done;
            return FailBool(velt::files::ErrorFromErrno(errno));
        }
        if (n == 0) break;  // the end of the file: success with what there was
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return TRUE;
}

// Repeats short writes: if the host takes 3000 of 8000 bytes, the next turn writes the other 5000
// from offset 3000.
BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPVOID) {
    if (written) *written = 0;
    auto file = FileOf(handle);
    if (!file) return FailBool(ERROR_INVALID_HANDLE);
    if (!file->CanWrite()) return FailBool(ERROR_ACCESS_DENIED);
    if (toWrite && !buffer) return FailBool(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    while (done < toWrite) {
        ssize_t n = ::write(file->Fd(), static_cast<const char*>(buffer) + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (written) *written = done;
            // A failed call may have written part of the data, and that is a change to note as
            // well.
            if (done) file->NoteChanged();
            return FailBool(velt::files::ErrorFromErrno(errno));
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    if (done) file->NoteChanged();
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
    auto file = FileOf(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    struct stat st;
    if (::fstat(file->Fd(), &st) != 0) {
        SetLastError(velt::files::ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    // The size is split into two halves: 5 GiB is 0x140000000, so the high part is 1 and the low
    // part 0x40000000. Without sizeHigh the caller gets the low half alone.
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    DWORD low = static_cast<DWORD>(size & 0xFFFFFFFFu);
    // The caller cannot tell this size from a failure but by the error.
    if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
    return low;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
    auto file = FileOf(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // With a high part, the low part is unsigned: high 0 and low -1 move forward by 4294967295,
    // while high -1 and low -10 move back by 10. Without a high part, distance keeps its own sign.
    std::int64_t move = distanceHigh ? static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                                                  static_cast<DWORD>(distance))
                                     : static_cast<std::int64_t>(distance);
    int whence;
    switch (moveMethod) {
        case FILE_BEGIN: whence = SEEK_SET; break;
        case FILE_CURRENT: whence = SEEK_CUR; break;
        case FILE_END: whence = SEEK_END; break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
    }
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = ::lseek(file->Fd(), 0, SEEK_CUR);
    if (whence == SEEK_END) {
        struct stat st;
        base = ::fstat(file->Fd(), &st) == 0 ? st.st_size : 0;
    }
    // The target is computed before the seek so that a negative one gets its own error and leaves
    // the position alone. From position 100, a move of -150 gives -50 and fails; a target past the
    // end is allowed.
    if (base + move < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    off_t pos = ::lseek(file->Fd(), static_cast<off_t>(base + move), SEEK_SET);
    if (pos < 0) {
        SetLastError(velt::files::ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    std::uint64_t upos = static_cast<std::uint64_t>(pos);
    // distanceHigh is input and output: it held the high part of the distance and now holds that
    // of the new position.
    if (distanceHigh) *distanceHigh = static_cast<LONG>(upos >> 32);
    DWORD low = static_cast<DWORD>(upos & 0xFFFFFFFFu);
    if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
    return low;
}

// Makes the current position the file's length: at position 10, a file of 100 bytes is cut to 10,
// and one of 4 bytes grows to 10 with zeros.
BOOL SetEndOfFile(HANDLE handle) {
    auto file = FileOf(handle);
    if (!file) return FailBool(ERROR_INVALID_HANDLE);
    if (!file->CanWrite()) return FailBool(ERROR_ACCESS_DENIED);
    off_t pos = ::lseek(file->Fd(), 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(file->Fd(), pos) != 0) return FailBool(velt::files::ErrorFromErrno(errno));
    file->NoteChanged();
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
    auto file = FileOf(handle);
    if (!file) return FailBool(ERROR_INVALID_HANDLE);
    if (!file->CanWrite()) return FailBool(ERROR_ACCESS_DENIED);
    // fsync gives EINVAL for a file that does not support syncing; there is nothing to flush, so
    // this counts as success.
    if (::fsync(file->Fd()) != 0 && errno != EINVAL) return FailBool(velt::files::ErrorFromErrno(errno));
    return TRUE;
}
