// Letting go of replaced files off the mover's thread. When a move replaces a
// file, the kernel frees the old file's blocks there and then: on a disk
// mounted with online discard that waits for the device, and it costs more
// than the move itself.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velt {

// While one lives on a thread, each file that a replacing move on that
// thread puts out of the way (HostMove) is held open across the move and
// closed by a worker, so that its freeing runs beside the next moves. The
// destructor waits until every held file is closed.
class ReplacedFileRelease {
public:
    ReplacedFileRelease();
    ~ReplacedFileRelease();
    ReplacedFileRelease(const ReplacedFileRelease&) = delete;
    ReplacedFileRelease& operator=(const ReplacedFileRelease&) = delete;

    // The scope alive on this thread, or null.
    static ReplacedFileRelease* Current();
    // Whether files on the device of hostPath are worth holding: memory
    // file systems free a file for next to nothing. Asked once per device.
    bool WorthHolding(dev_t device, const std::string& hostPath);
    // Takes a descriptor of a file that a move has just replaced.
    void Release(int fd);

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<int> pending_;
    std::map<dev_t, bool> worth_;
    bool ending_ = false;
    ReplacedFileRelease* outer_;
    std::thread worker_;
};

}  // namespace velt
