#include "platform/files/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace velt::files {

namespace {

// Reads errno, so nothing that may change it can come between the failure and this call; that is
// why callers that close first save and restore it.
bool Fail(std::string* error) {
    if (error) *error = std::strerror(errno);
    return false;
}

// At most these, whatever the umask; a narrower umask narrows them further.
mode_t ModeOf(HostAccess access) { return access == HostAccess::OwnerOnly ? 0600 : 0644; }

bool WriteAll(int fd, std::string_view bytes) {
    // write may take fewer bytes than offered: if 4 of 10 go out, done is 4 and the next call
    // offers the last 6.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

unsigned NextTempNumber() {
    static std::atomic<unsigned> next{0};
    return next++;
}

bool WriteAndClose(int fd, std::string_view bytes, std::string* error) {
    if (!WriteAll(fd, bytes)) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return Fail(error);
    }
    // A full disk may only show when the file is closed.
    if (::close(fd) != 0) return Fail(error);
    return true;
}

}  // namespace

bool ReadHostFilePieces(const std::string& hostPath, const std::function<void(const char*, std::size_t)>& piece,
                        std::string* error) {
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(error);
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            ::close(fd);
            errno = e;
            return Fail(error);
        }
        // The next read overwrites the buffer, so piece must copy whatever it wants to keep.
        piece(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool ReadHostFile(const std::string& hostPath, std::string& bytes, std::string* error) {
    // Collected aside, so bytes keeps its old content when a read fails midway.
    std::string text;
    if (!ReadHostFilePieces(hostPath, [&](const char* data, std::size_t size) { text.append(data, size); }, error))
        return false;
    bytes = std::move(text);
    return true;
}

bool WriteHostFile(const std::string& hostPath, std::string_view bytes, HostAccess access, std::string* error) {
    // A new file beside the target, renamed over it: a link planted at the
    // path is replaced rather than followed, and a file that someone else
    // made there (and may hold open) never receives the bytes.
    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = hostPath + ".new" + std::to_string(::getpid()) + "-" + std::to_string(NextTempNumber());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ModeOf(access));
        if (fd < 0 && errno != EEXIST) return Fail(error);
    }
    if (fd < 0) return Fail(error);
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int e = errno;
    // A full disk may only show when the file is closed.
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && ::rename(temp.c_str(), hostPath.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (ok) return true;
    ::unlink(temp.c_str());
    errno = e;
    return Fail(error);
}

bool CreateNewHostFile(const std::string& hostPath, std::string_view bytes, HostAccess access, std::string* error) {
    const int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ModeOf(access));
    if (fd < 0) return Fail(error);
    return WriteAndClose(fd, bytes, error);
}

bool HostFileExists(const std::string& hostPath) {
    // stat follows links: a dangling link counts as missing, a directory as existing.
    struct stat st;
    return ::stat(hostPath.c_str(), &st) == 0;
}

}  // namespace velt::files
