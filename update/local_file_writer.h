// The local side of a download: the blocks of a transfer gathered and
// written in large pieces. One write(2) per 512-byte block costs more than
// the whole network side on loopback; the file's content at every end (done,
// stopped, failed) is the same as with a write per block.
#pragma once

#include <cstdint>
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
    // Opens an existing file (never through a link) cut to its first
    // offset bytes, to go on writing after them.
    bool Continue(const std::string& path, std::int64_t offset);
    // Room for the next block, up to kCapacity bytes, after what is gathered:
    // a download reads straight into it instead of copying each block over.
    // Valid until the next call; nothing of it counts before Commit.
    char* Space() { return gathered_.data() + used_; }
    // Takes the first size bytes put into Space; false when the data gathered
    // so far could not be written.
    bool Commit(DWORD size);
    // Writes what is gathered and flushes the file to disk.
    bool Flush();
    // Writes what is gathered, so that the file holds every committed byte.
    bool Drain() { return WriteGathered(); }
    // Writes what is gathered (a failure here is not reported) and closes.
    void Close();

private:
    bool WriteGathered();

    HANDLE file_ = nullptr;
    // Written out once kCapacity bytes are in, so Space always has room.
    std::vector<char> gathered_;
    size_t used_ = 0;
};
