// The local side of a download: the blocks of a transfer gathered and
// written in large pieces. One write(2) per 512-byte block costs more than
// the whole network side on loopback; the file's content at every end (done,
// stopped, failed) is the same as with a write per block.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"

class CLocalFileWriter {
public:
    static constexpr size_t kCapacity = 64 * 1024;

    CLocalFileWriter() = default;
    ~CLocalFileWriter() { Close(); }
    CLocalFileWriter(const CLocalFileWriter&) = delete;
    CLocalFileWriter& operator=(const CLocalFileWriter&) = delete;

    // Creates the file (an existing one is truncated), not shared, with a
    // handle that is not inherited; a link in its place is not followed.
    bool Create(const std::string& path);
    // Takes a block; false when the data gathered so far could not be written.
    bool Append(const void* data, DWORD size);
    // Writes what is gathered and flushes the file to disk.
    bool Flush();
    // Writes what is gathered (a failure here is not reported) and closes.
    void Close();

private:
    bool WriteGathered();

    HANDLE file_ = nullptr;
    std::vector<char> gathered_;
};
