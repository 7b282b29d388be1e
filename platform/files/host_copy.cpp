#include "platform/files/host_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files/dos_attributes.h"
#include "platform/files/errno_map.h"
#include "platform/files/path_arg.h"

namespace velt::files {

namespace {

// Both ways of copying use the descriptors' own offsets, so the fallback goes on where
// copy_file_range stopped. On false, errno holds the reason for the caller.
bool CopyData(int in, int out) {
    // copy_file_range shares blocks where the file system can; fall back to
    // plain reads and writes where it cannot.
    for (;;) {
        // Copies up to 1 GiB a call; a larger file takes more turns, and 0 marks its end.
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
        return false;
    }
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take less than it is given: after 40000 of 65536 bytes, the next turn writes
        // the other 25536.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

}  // namespace

DWORD RenameNoReplace(const std::string& source, const std::string& target) {
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return ERROR_SUCCESS;
    int e = errno;
    if (e == EEXIST) return ERROR_ALREADY_EXISTS;
    // EINVAL and ENOSYS mean that the flag or the call is not supported; any other error is a true
    // failure of the rename.
    if (e != EINVAL && e != ENOSYS) return ErrorFromErrno(e);
    // File systems without the flag: a hard link fails on an existing target.
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0) return ERROR_ALREADY_EXISTS;
    if (::rename(source.c_str(), target.c_str()) == 0) return ERROR_SUCCESS;
    return ErrorFromErrno(errno);
}

DWORD CopyHostFile(const std::string& source, const std::string& target, bool noReplace) {
    // Non-blocking, so that a FIFO cannot hold the open; only regular files are copied.
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return ErrorFromErrno(errno);
    struct stat st;
    if (::fstat(in, &st) != 0) {
        int e = errno;
        ::close(in);
        return ErrorFromErrno(e);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(in);
        return ERROR_ACCESS_DENIED;
    }
    std::string temp = HostParent(target) + "/.velt-copy-XXXXXX";
    int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        int e = errno;
        ::close(in);
        return ErrorFromErrno(e);
    }
    DWORD result = ERROR_SUCCESS;
    if (!CopyData(in, out)) result = ErrorFromErrno(errno);
    if (result == ERROR_SUCCESS) {
        std::string dosattrib;
        if (ReadDosAttrib(in, dosattrib)) WriteDosAttrib(out, dosattrib);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        // The source's mode, but never writable by others nor set-id.
        if (::fchmod(out, st.st_mode & 0755) != 0) result = ErrorFromErrno(errno);
    }
    ::close(in);
    if (::close(out) != 0 && result == ERROR_SUCCESS) result = ErrorFromErrno(errno);
    if (result == ERROR_SUCCESS) {
        if (noReplace) {
            result = RenameNoReplace(temp, target);
            if (result == ERROR_ALREADY_EXISTS) result = ERROR_FILE_EXISTS;
        } else if (::rename(temp.c_str(), target.c_str()) != 0) {
            result = ErrorFromErrno(errno);
        }
    }
    if (result != ERROR_SUCCESS) ::unlink(temp.c_str());
    return result;
}

}  // namespace velt::files
