// The read calls' copy rules over an already loaded profile (null when the
// file is missing): defaults, capacity cuts and zero-separated lists, as
// Windows does them. No I/O here; profile.cpp finds the document.
#pragma once

#include <string_view>

#include "platform/core/wintypes.h"
#include "platform/profile/profile_document.h"

namespace velt::profile {

// GetPrivateProfileStringA after the file has been found (or not). Sets the
// last error: ERROR_SUCCESS when the value or list came from the file,
// ERROR_FILE_NOT_FOUND when the file, section or key is missing.
DWORD ReadProfileString(const ProfileDocument* doc, LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                        DWORD size);

// GetPrivateProfileIntA after the file has been found (or not).
UINT ReadProfileInt(const ProfileDocument* doc, LPCSTR section, LPCSTR key, INT defaultValue);

// Windows' reading of a number: optional sign, then the leading decimal
// digits, modulo 2^32; no digits give 0.
UINT ParseProfileInt(std::string_view text);

}  // namespace velt::profile
