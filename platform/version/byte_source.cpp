#include "platform/version/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velt::version {

bool MemoryByteSource::Read(std::uint64_t offset, void* out, std::size_t n) const {
    // Subtracting rather than adding avoids a wrap for huge values. With 10 bytes, offset 8 and n
    // 3 fail because 3 > 2.
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    if (n) std::memcpy(out, bytes_.data() + offset, n);
    return true;
}

namespace {
// The headers and section table of a PE file, and enough to tell any other
// file apart.
constexpr std::size_t kHeadBytes = 4096;
// Reads elsewhere (the resource tree and the version block, usually near
// each other at the end) are served from one aligned window of this size.
constexpr std::uint64_t kWindowBytes = 16 * 1024;

// Reads exactly n bytes at offset; how many it got (fewer at the end).
std::size_t ReadAt(int fd, char* out, std::size_t n, std::uint64_t offset) {
    std::size_t have = 0;
    while (have < n) {
        ssize_t got = pread(fd, out + have, n - have, static_cast<off_t>(offset + have));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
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
    // A short read leaves the rest to be read on demand, and fail there.
    head_.resize(ReadAt(fd_, head_.data(), head_.size(), 0));
    return true;
}

bool FileByteSource::Read(std::uint64_t offset, void* out, std::size_t n) const {
    if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
    if (offset + n <= head_.size()) {
        std::memcpy(out, head_.data() + offset, n);
        return true;
    }
    auto* p = static_cast<char*>(out);
    if (n > kWindowBytes / 2) return ReadAt(fd_, p, n, offset) == n;  // error, or the file shrank
    if (offset < windowStart_ || offset + n > windowStart_ + window_.size()) {
        windowStart_ = offset / kWindowBytes * kWindowBytes;
        if (offset + n > windowStart_ + kWindowBytes) windowStart_ = offset;
        window_.resize(static_cast<std::size_t>(std::min(kWindowBytes, size_ - windowStart_)));
        window_.resize(ReadAt(fd_, window_.data(), window_.size(), windowStart_));
        if (offset + n > windowStart_ + window_.size()) return false;
    }
    std::memcpy(p, window_.data() + (offset - windowStart_), n);
    return true;
}

}  // namespace velt::version
