// DOS attributes of host files. Read-only is the missing owner write bit;
// hidden, system and archive live in the extended attribute
// "user.DOSATTRIB" as the text "0x%x", as Wine and Samba keep them.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/core/wintypes.h"

namespace velt::files {

// The bits that the extended attribute holds.
constexpr DWORD kStoredBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// The attributes Windows would report for a host file with this status.
// A file without the extended attribute counts as archived: every file that
// Windows writes has the bit until a backup clears it. A file with no
// attribute at all reports FILE_ATTRIBUTE_NORMAL; a directory with no other
// attribute reports exactly FILE_ATTRIBUTE_DIRECTORY.
DWORD AttributesOf(const std::string& hostPath, const struct stat& st);
DWORD AttributesOfFd(int fd, const struct stat& st);

// Stores the hidden, system and archive bits of attributes (the default
// state leaves no extended attribute behind). A file system without
// extended attributes keeps none of them, and that is not a failure.
bool StoreDosBits(const std::string& hostPath, bool isDirectory, DWORD attributes);
bool StoreDosBitsFd(int fd, bool isDirectory, DWORD attributes);

// Sets the archive bit of an open file after a change to it.
void MarkArchivedFd(int fd);

// Read-only on and off through the write bits.
bool SetReadOnly(const std::string& hostPath, const struct stat& st, bool readOnly);
inline bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// The raw extended attribute, for copying it: false when there is none.
bool ReadDosAttrib(int fd, std::string& value);
void WriteDosAttrib(int fd, const std::string& value);

}  // namespace velt::files
