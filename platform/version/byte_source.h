// Random-access bytes for the PE reader: a file read with pread, or a buffer
// in memory (tests and the fuzz target).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velt::version {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads exactly n bytes at offset; false when any of them lies past the end.
    virtual bool Read(std::uint64_t offset, void* out, std::size_t n) const = 0;
};

class MemoryByteSource : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, void* out, std::size_t n) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

// Reads a host file without mapping it, so a file that shrinks under us gives
// a failed read rather than a SIGBUS.
class FileByteSource : public ByteSource {
public:
    FileByteSource() = default;
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    // errno of the failure on false.
    bool Open(const std::string& hostPath, int& error);
    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, void* out, std::size_t n) const override;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    // The file's first bytes, read at once, and a window elsewhere: the
    // headers, the section table and the resources are looked at in many
    // small reads.
    std::vector<char> head_;
    mutable std::vector<char> window_;
    mutable std::uint64_t windowStart_ = 0;
};

}  // namespace velt::version
