// Copies a host file the way CopyFile does: contents, mode (read-only
// included), DOS attributes and modification time. The copy is written to a
// temporary file beside the target and renamed into place, so that a failed
// copy never leaves a half-written target behind.
#pragma once

#include <string>

#include "platform/core/wintypes.h"

namespace velt::files {

// ERROR_SUCCESS or the Windows error. With noReplace an existing target
// fails with ERROR_FILE_EXISTS.
DWORD CopyHostFile(const std::string& source, const std::string& target, bool noReplace);

// Renames without replacing: ERROR_ALREADY_EXISTS when the target exists.
DWORD RenameNoReplace(const std::string& source, const std::string& target);

}  // namespace velt::files
