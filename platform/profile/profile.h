// Profile (INI) files with Windows' semantics.
//
// Files are Windows-1252 text with CRLF line ends (LF and CR alone are read
// too). A file name without "\", "/" or ":" names a file in the Windows
// directory; a null name names WIN.INI there. Section and key names are
// trimmed and compared without regard to case; the first of duplicate
// sections or keys wins. Values are trimmed and lose one pair of outer quotes.
// A line without '=' is neither listed nor read (it reads as missing).
//
// Reads copy at most size - 1 characters; a missing file, section or key
// gives the default without its trailing blanks. A null key lists the
// section's keys, a null section the file's sections: each name ended by a
// zero, the list by a second zero; a list that does not fit is cut, ended by
// two zeros, and size - 2 is returned. A section without keys gives the
// default. Reads are served from a cache that one stat per call keeps true.
//
// Writes rewrite the whole file atomically and keep every other line as it
// was. A null value deletes the key, a null key the section. Names and values
// with line breaks, and empty names, are refused (ERROR_INVALID_PARAMETER).
#pragma once

#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"

DWORD GetPrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultValue, LPSTR returnedString,
                               DWORD size, LPCSTR fileName);
// The value's optional sign and leading decimal digits, modulo 2^32; the
// default when the value is missing or empty.
UINT GetPrivateProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue, LPCSTR fileName);
BOOL WritePrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR value, LPCSTR fileName);
DWORD GetProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultValue, LPSTR returnedString, DWORD size);
UINT GetProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue);
BOOL WriteProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR value);

namespace velt {
// While one is alive on a thread, that thread's reads look at a file that
// they already looked at within the same millisecond no more: for callers
// that read one file many times in a row (a thousand [Files] entries).
// What another writer changes meanwhile shows a millisecond late; this
// process's own writes show at once.
class ProfileReadBatch {
public:
    ProfileReadBatch();
    ~ProfileReadBatch();
    ProfileReadBatch(const ProfileReadBatch&) = delete;
    ProfileReadBatch& operator=(const ProfileReadBatch&) = delete;
};
}  // namespace velt
