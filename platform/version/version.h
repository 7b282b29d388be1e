// Version blocks: the RT_VERSION resource of PE files, and the utility's own
// block compiled in.
#pragma once

#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// Resource errors that only the version service reports (winerror.h).
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 1815;

// The size of buffer GetFileVersionInfoA needs (twice the block and four
// bytes, as Windows NT gives it), or 0 with the last error set:
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_BAD_FORMAT (not a PE file), ERROR_BAD_EXE_FORMAT (damaged headers),
// ERROR_RESOURCE_DATA_NOT_FOUND / _TYPE_ / _NAME_ / _LANG_NOT_FOUND (no
// version resource), ERROR_INVALID_DATA (a damaged version block).
// A name without a directory is looked for as the loader looks for modules.
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
// Copies the block and keeps Windows-1252 copies of its strings after it.
// A buffer smaller than GetFileVersionInfoSizeA asked for fails with
// ERROR_INSUFFICIENT_BUFFER (Windows would cut the block short, and later
// queries would read past the buffer).
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD len, LPVOID data);
// The size query and the copy from one reading of the file: the buffer
// that GetFileVersionInfoA would fill after GetFileVersionInfoSizeA, with
// the same last error when there is none.
BOOL ReadFileVersionInfo(LPCSTR fileName, std::vector<BYTE>& buffer);
// "\" gives the VS_FIXEDFILEINFO; "\StringFileInfo\<lang><codepage>\<name>"
// a Windows-1252 string inside the caller's buffer (len: characters with the
// terminating zero); "\VarFileInfo\Translation" the language/code-page pairs.
// Names match without regard to case. A missing value fails with
// ERROR_RESOURCE_TYPE_NOT_FOUND, so does "\" when the block has no fixed part.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* len);
