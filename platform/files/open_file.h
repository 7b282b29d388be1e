// An open file behind a HANDLE: the host descriptor, what the handle may do,
// and its entry among the process's sharing modes.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

#include "platform/core/handles.h"
#include "platform/core/wintypes.h"

namespace velt::files {

class OpenFile : public HandleObject {
public:
    // Takes over fd. Register() must succeed before the object is handed out.
    OpenFile(int fd, std::string hostPath, DWORD shareClass, DWORD shareMode);
    ~OpenFile() override;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // Enters the open into the sharing registry; false on a conflict.
    bool Register();

    int Fd() const { return fd_; }
    const std::string& HostPath() const { return hostPath_; }
    bool CanRead() const { return (shareClass_ & FILE_SHARE_READ) != 0; }
    bool CanWrite() const { return (shareClass_ & FILE_SHARE_WRITE) != 0; }

    // Windows sets a file's archive bit when it is changed; once per handle.
    void NoteChanged();

private:
    int fd_;
    std::string hostPath_;
    DWORD shareClass_;
    DWORD shareMode_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    bool registered_ = false;
    std::once_flag archived_;
};

}  // namespace velt::files
