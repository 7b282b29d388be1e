#include "platform/version/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velt::version {

bool MemoryByteSource::Read(std::uint64_t offset, void* out, std::size_t n) const {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    if (n) std::memcpy(out, bytes_.data() + offset, n);
    return true;
}

namespace {
constexpr std::uint64_t kHeadBytes = 64 * 1024;
// Enough for the headers of a PE file and to tell any other file apart.
constexpr std::size_t kFirstBytes = 4096;

// Reads into buf[have, want) at the same offsets; how far it got.
std::size_t ReadAt(int fd, char* buf, std::size_t have, std::size_t want) {
    while (have < want) {
        ssize_t got = pread(fd, buf + have, want - have, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the rest is read on demand, and fails there
        have += static_cast<std::size_t>(got);
    }
    return have;
}
}  // namespace

FileByteSource::~FileByteSource() {
    if (fd_ >= 0) close(fd_);
}

bool FileByteSource::Open(const std::string& hostPath, int& error) {
    // Non-blocking: a FIFO in the file's place cannot hold the open.
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = errno;
        close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        close(fd);
        return false;
    }
    fd_ = fd;
    size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    head_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size_, kHeadBytes)));
    // A file that is no PE file shows it in its first bytes: only those are
    // read of it.
    std::size_t have = ReadAt(fd_, head_.data(), 0, std::min(head_.size(), kFirstBytes));
    if (have == kFirstBytes && head_[0] == 'M' && head_[1] == 'Z') have = ReadAt(fd_, head_.data(), have, head_.size());
    head_.resize(have);
    return true;
}

bool FileByteSource::Read(std::uint64_t offset, void* out, std::size_t n) const {
    if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
    if (offset + n <= head_.size()) {
        std::memcpy(out, head_.data() + offset, n);
        return true;
    }
    auto* p = static_cast<char*>(out);
    while (n > 0) {
        ssize_t got = pread(fd_, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // error, or the file shrank
        p += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace velt::version
