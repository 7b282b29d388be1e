// Host I/O of profile files: whole-file reads and atomic replacement.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/core/wintypes.h"

namespace velt::profile {

// What identifies one version of a file without reading it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const struct stat& st);

// Windows error of a failed host call.
DWORD ErrorFromErrno(int err);

// Reads a whole regular file, noting the identity of what was read. A file
// larger than kMaxProfileBytes fails with ERROR_NOT_ENOUGH_MEMORY.
bool ReadWholeFile(const std::string& hostPath, std::string& bytes, FileIdentity& id, DWORD& error);

// Replaces (or creates) the file with the bytes through a temporary file in
// the same directory and a rename, so that a reader sees the old file or the
// new one and never a part. An existing file keeps its permissions. Gives the
// identity of the new file.
bool ReplaceFile(const std::string& hostPath, const std::string& bytes, FileIdentity& id, DWORD& error);

}  // namespace velt::profile
