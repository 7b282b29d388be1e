// File operations with Windows semantics over the host file system.
#pragma once

#include <string>

#include "platform/core/handles.h"
#include "platform/core/last_error.h"
#include "platform/core/wintypes.h"

// Codes and flags beyond the core's.
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPVOID overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPVOID overlapped);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);

BOOL DeleteFileA(LPCSTR fileName);
BOOL MoveFileA(LPCSTR existing, LPCSTR newName);
BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists);
BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryA(LPCSTR pathName);

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData);
BOOL FindClose(HANDLE find);

DWORD GetFileAttributesA(LPCSTR fileName);
BOOL SetFileAttributesA(LPCSTR fileName, DWORD attributes);

// A name "<path><prefix><hex>.TMP": with unique 0 a new number, the file
// made empty so that no other caller gets it; otherwise that number, and
// nothing is made. The number, or 0 on failure.
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName);

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR pathName);
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);

struct stat;

namespace velt {
// True when some process (this one included) has the host file open or
// mapped or runs it as its program, read from /proc; processes that cannot
// be read are skipped.
bool IsHostFileInUse(const std::string& hostPath);
// The same for a file whose stat (following links) the caller has just taken.
bool IsHostFileInUse(const std::string& hostPath, const struct stat& st);

// While one is alive on a thread, that thread's in-use checks (DeleteFileA,
// replacing moves and copies, IsHostFileInUse) look at this process's open
// handles afresh but take everything else (other processes, descriptors not
// behind a handle, programs, mappings) from one pass over /proc that is
// begun (on a thread of its own) when the scope opens and renewed when older
// than 200 ms. For callers that check many files in a row; a file that
// another process opens meanwhile counts as in use a little late.
class InUseScanScope {
public:
    InUseScanScope();
    ~InUseScanScope();
    InUseScanScope(const InUseScanScope&) = delete;
    InUseScanScope& operator=(const InUseScanScope&) = delete;
};
}  // namespace velt
