// Parsed profile files kept between calls, keyed by host path. Each call
// checks its file with one stat; a file whose device, inode, size or
// modification time differ is read again.
#pragma once

#include <memory>
#include <string>

#include "platform/core/wintypes.h"
#include "platform/profile/profile_document.h"
#include "platform/profile/profile_file.h"

namespace velt::profile {

using DocumentPtr = std::shared_ptr<const ProfileDocument>;

// The current document of the file; null with the Windows error when it is
// missing or cannot be read. Safe for several threads.
DocumentPtr LoadProfile(const std::string& hostPath, DWORD& error);

// Records what a writer just put into the file.
void StoreProfile(const std::string& hostPath, DocumentPtr doc, const FileIdentity& id);

// Drops one file, or every file.
void ForgetProfile(const std::string& hostPath);
void ForgetAllProfiles();

// How many times a file has been parsed since the start (for tests).
std::uint64_t ProfileParseCount();

}  // namespace velt::profile
