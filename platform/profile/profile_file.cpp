/*
 * Reads a profile file whole into memory and replaces one through a temporary file and a rename,
 * turning errno values into Windows errors on the way. Both directions hand back a FileIdentity
 * taken from the open descriptor, which the cache later compares with a fresh stat to decide
 * whether its parsed copy still holds. On failure they return false with the error set.
 */
#include "platform/profile/profile_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/core/unique_fd.h"
#include "platform/profile/profile_parser.h"

namespace velt::profile {

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    // Seconds and nanoseconds become one number, so 5 s and 7 ns give 5000000007; the cast makes
    // the product 64-bit.
    id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

DWORD ErrorFromErrno(int err) {
    switch (err) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        default: return ERROR_GEN_FAILURE;
    }
}

namespace {

using Fd = velt::UniqueFd;

// A write may take fewer bytes than asked, so the loop goes on from what was taken. On failure
// errno is left for the caller to translate.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The name lies in the target's own directory because rename cannot cross file systems. The
// process id keeps processes apart and the counter keeps calls within one apart: "/w/a.ini" may
// give "/w/.a.ini.120.0.tmp".
std::string TempNameFor(const std::string& hostPath) {
    static std::atomic<unsigned> counter{0};
    std::size_t slash = hostPath.rfind('/');
    std::string dir = slash == std::string::npos ? "." : hostPath.substr(0, slash);
    std::string base = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    char tag[48];
    std::snprintf(tag, sizeof tag, ".%ld.%u.tmp", static_cast<long>(::getpid()), counter++);
    return dir + "/." + base + tag;
}

}  // namespace

bool ReadWholeFile(const std::string& hostPath, std::string& bytes, FileIdentity& id, DWORD& error) {
    // Non-blocking, so that a FIFO in the file's place cannot hold the open;
    // it is refused below as not a regular file.
    Fd fd(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        error = ErrorFromErrno(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        error = ErrorFromErrno(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxProfileBytes) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    bytes.clear();
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // Only a read of zero bytes proves the end. A 100-byte file fills the buffer, which then grows
    // to 4196; the next read gives 0 and the text is cut back to 100.
    for (;;) {
        if (done == bytes.size()) {
            // The file may have grown since fstat; read on to its end.
            if (bytes.size() >= kMaxProfileBytes) break;
            bytes.resize(bytes.size() + 4096 > kMaxProfileBytes ? kMaxProfileBytes : bytes.size() + 4096);
        }
        ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = ERROR_READ_FAULT;
            return false;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    // The stamp dates from before the first read, so a later change to the file shows as a
    // difference at the next stat.
    id = IdentityOf(st);
    if (static_cast<off_t>(done) != st.st_size) id.size = -1;  // changed while read: never a cache hit
    return true;
}

bool ReplaceFile(const std::string& hostPath, const std::string& bytes, FileIdentity& id, DWORD& error) {
    struct stat old;
    const bool exists = ::stat(hostPath.c_str(), &old) == 0;
    std::string temp;
    int raw = -1;
    // Each attempt draws a new counter value, so a leftover file of the same name costs just one
    // try.
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        temp = TempNameFor(hostPath);
        // 0644 under the process umask: never writable by others.
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (raw < 0 && errno != EEXIST) break;
    }
    if (raw < 0) {
        // With O_CREAT, ENOENT means that the directory is missing, not the file.
        error = errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
        return false;
    }
    Fd fd(raw);
    // Takes the error as an argument because unlink may overwrite errno.
    auto fail = [&](int err) {
        error = ErrorFromErrno(err);
        ::unlink(temp.c_str());
        return false;
    };
    if (exists && ::fchmod(fd.get(), old.st_mode & 07777) != 0) return fail(errno);
    if (!WriteAll(fd.get(), bytes)) return fail(errno);
    // The bytes must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (::fsync(fd.get()) != 0) return fail(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return fail(errno);
    // Closed by hand so that an error reported only at close still stops the rename.
    if (::close(fd.release()) != 0) return fail(errno);
    if (::rename(temp.c_str(), hostPath.c_str()) != 0) return fail(errno);
    // The rename keeps inode, size and modification time, so the earlier fstat describes the file
    // under its final name.
    id = IdentityOf(st);
    return true;
}

}  // namespace velt::profile
