/*
 * Implements file objects over Windows-style handles and turns failed calls into exceptions that
 * carry the system error code. Open translates the framework's flags for CreateFileA, and the
 * other operations work on the handle it stores. CStdioFile builds its line reading and writing on
 * Read and Write, so errors there throw in the same way.
 */
#include "platform/framework/file.h"

#include <cstring>

#include "platform/core/last_error.h"
#include "platform/files/files.h"
#include "platform/process/process.h"

// The system allocates the message, which is copied up to maxError - 1 characters and then freed.
// With maxError 8, seven characters and the terminator fit.
BOOL CFileException::GetErrorMessage(LPSTR error, UINT maxError, UINT* helpContext) {
    if (helpContext) *helpContext = 0;
    if (!error || !maxError) return FALSE;
    LPSTR text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                             static_cast<DWORD>(m_lOsError), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    if (!n || !text) {
        *error = '\0';
        return FALSE;
    }
    std::strncpy(error, text, maxError - 1);
    error[maxError - 1] = '\0';
    LocalFree(text);
    return TRUE;
}

// Several system codes share one cause, and unlisted ones become genericException. ThrowOsError
// stores the original code beside the cause, so the detail is not lost.
int CFileException::OsErrorToException(LONG osError) {
    switch (static_cast<DWORD>(osError)) {
    case ERROR_SUCCESS: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_CURRENT_DIRECTORY: return removeCurrentDir;
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT: return hardIO;
    default: return genericException;
    }
}

void CFileException::ThrowOsError(LONG osError, LPCSTR fileName) {
    throw new CFileException(OsErrorToException(osError), osError, fileName);
}

// Open fills a local exception, which is copied to the heap because catchers expect a pointer they
// can Delete.
CFile::CFile(LPCSTR fileName, UINT openFlags) {
    CFileException error;
    if (!Open(fileName, openFlags, &error)) throw new CFileException(error);
}

// Abort is used because Close may throw, which a destructor must not do.
CFile::~CFile() {
    if (IsOpen()) Abort();
}

// An object that is already open drops its old handle first. The name is stored before the attempt
// and stays even when it fails. For example, modeCreate | shareDenyWrite | modeWrite is 0x1021: it
// asks for GENERIC_WRITE, shares reading and uses CREATE_ALWAYS.
BOOL CFile::Open(LPCSTR fileName, UINT openFlags, CFileException* error) {
    if (IsOpen()) Abort();
    m_strFileName = fileName ? fileName : "";
    DWORD access = (openFlags & 3) == modeRead    ? GENERIC_READ
                   : (openFlags & 3) == modeWrite ? GENERIC_WRITE
                                                  : GENERIC_READ | GENERIC_WRITE;
    DWORD share;
    // The flags say what others are denied, the handle call what they are allowed, so each case is
    // the complement.
    switch (openFlags & 0x70) {
    case shareExclusive: share = 0; break;
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    default: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    }
    DWORD disposition = OPEN_EXISTING;
    if (openFlags & modeCreate) disposition = (openFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    HANDLE h = CreateFileA(fileName, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) {
            DWORD code = GetLastError();
            *error = CFileException(CFileException::OsErrorToException(static_cast<LONG>(code)),
                                    static_cast<LONG>(code), fileName);
        }
        return FALSE;
    }
    m_hFile = h;
    return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
    if (count == 0) return 0;
    DWORD read = 0;
    if (!ReadFile(m_hFile, buffer, count, &read, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
    return read;
}

void CFile::Write(const void* buffer, UINT count) {
    if (count == 0) return;
    DWORD written = 0;
    if (!WriteFile(m_hFile, buffer, count, &written, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
    // A write that succeeds but falls short is reported as a full disk.
    if (written != count) CFileException::ThrowOsError(static_cast<LONG>(ERROR_DISK_FULL), m_strFileName.c_str());
}

LONG CFile::Seek(LONG offset, UINT from) {
    // The failure value can also be a genuine position, so the last error is cleared first and
    // decides between the two. GetLength does the same for sizes.
    SetLastError(ERROR_SUCCESS);
    DWORD at = SetFilePointer(m_hFile, offset, nullptr, from);
    if (at == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS)
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
    return static_cast<LONG>(at);
}

DWORD CFile::GetLength() const {
    SetLastError(ERROR_SUCCESS);
    DWORD size = GetFileSize(m_hFile, nullptr);
    if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
    return size;
}

// The file is cut or extended at the current position, so the position is moved there first and
// stays at the new end.
void CFile::SetLength(DWORD newLength) {
    Seek(static_cast<LONG>(newLength), begin);
    if (!SetEndOfFile(m_hFile)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
}

void CFile::Flush() {
    if (IsOpen() && !FlushFileBuffers(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
}

void CFile::Close() {
    if (!IsOpen()) return;
    HANDLE h = m_hFile;
    // Cleared before closing, so that if this throws, the destructor does not close the handle
    // again.
    m_hFile = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName.c_str());
}

void CFile::Abort() {
    if (!IsOpen()) return;
    CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
}

// An empty line returns TRUE with empty text; FALSE means nothing was left to read. Reading byte
// by byte leaves the file position just after the line.
BOOL CStdioFile::ReadString(std::string& line) {
    line.clear();
    char c;
    bool any = false;
    while (Read(&c, 1) == 1) {
        any = true;
        if (c == '\n') break;
        line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// Keeps the "\n", unlike the overload above. With max 4, "abcdef" comes back as "abc" and then
// "def". A max of 1 has no room for text and returns null.
LPSTR CStdioFile::ReadString(LPSTR buffer, UINT max) {
    if (!buffer || max == 0) return nullptr;
    UINT n = 0;
    char c;
    while (n + 1 < max && Read(&c, 1) == 1) {
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    return n ? buffer : nullptr;
}

void CStdioFile::WriteString(LPCSTR text) {
    if (text) Write(text, static_cast<UINT>(std::strlen(text)));
}
