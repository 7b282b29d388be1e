/*
 * Ties a host descriptor to an entry in the share registry, filed under the file's device and
 * inode. Register makes the entry, and the destructor withdraws it before closing the descriptor.
 */
#include "platform/files/open_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/dos_attributes.h"
#include "platform/files/share_registry.h"

namespace velt::files {

OpenFile::OpenFile(int fd, std::string hostPath, DWORD shareClass, DWORD shareMode)
    : fd_(fd), hostPath_(std::move(hostPath)), shareClass_(shareClass), shareMode_(shareMode) {}

OpenFile::~OpenFile() {
    // The open descriptor keeps the inode number from being reused, so the entry goes first.
    if (registered_) ShareRegistry::Instance().Remove(dev_, ino_, this);
    if (fd_ >= 0) ::close(fd_);
}

bool OpenFile::Register() {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    registered_ = ShareRegistry::Instance().TryAdd(dev_, ino_, shareClass_, shareMode_, this);
    return registered_;
}

void OpenFile::NoteChanged() {
    std::call_once(archived_, [this] { MarkArchivedFd(fd_); });
}

}  // namespace velt::files
