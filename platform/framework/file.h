// The framework's file class over the personality's file handles, and the
// exception its constructor and operations throw.
#pragma once

#include <string>

#include "platform/framework/object.h"

class CFileException : public CException {
public:
    enum {
        none, genericException, fileNotFound, badPath, tooManyOpenFiles, accessDenied, invalidFile,
        removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation, lockViolation, diskFull, endOfFile
    };
    explicit CFileException(int cause = none, LONG osError = -1, LPCSTR fileName = nullptr)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName ? fileName : "") {}
    BOOL GetErrorMessage(LPSTR error, UINT maxError, UINT* helpContext = nullptr) override;
    static int OsErrorToException(LONG osError);
    // Throws a new CFileException for a Windows error code.
    [[noreturn]] static void ThrowOsError(LONG osError, LPCSTR fileName = nullptr);

    int m_cause;
    LONG m_lOsError;
    std::string m_strFileName;
};

class CFile : public CObject {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000, modeWrite = 0x0001, modeReadWrite = 0x0002,
        shareCompat = 0x0000, shareExclusive = 0x0010, shareDenyWrite = 0x0020, shareDenyRead = 0x0030,
        shareDenyNone = 0x0040, modeNoInherit = 0x0080, modeCreate = 0x1000, modeNoTruncate = 0x2000,
        typeText = 0x4000, typeBinary = 0x8000
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Throws CFileException* when the file cannot be opened.
    CFile(LPCSTR fileName, UINT openFlags);
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // False, with the cause in *error when given, when it cannot be opened.
    virtual BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr);
    // The bytes read, 0 at the end; throws CFileException* on an error.
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual LONG Seek(LONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    virtual DWORD GetLength() const;
    virtual void SetLength(DWORD newLength);
    virtual void Flush();
    virtual void Close();
    // Closes without throwing.
    virtual void Abort();
    virtual void SetFilePath(LPCSTR newName) { m_strFileName = newName ? newName : ""; }
    const std::string& GetFilePath() const { return m_strFileName; }
    bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }

    HANDLE m_hFile = INVALID_HANDLE_VALUE;

protected:
    std::string m_strFileName;
};

// Text and binary files alike; lines end at "\n" (a "\r" before it is dropped).
class CStdioFile : public CFile {
public:
    CStdioFile() = default;
    CStdioFile(LPCSTR fileName, UINT openFlags) : CFile(fileName, openFlags) {}
    virtual BOOL ReadString(std::string& line);
    virtual LPSTR ReadString(LPSTR buffer, UINT max);
    virtual void WriteString(LPCSTR text);
    // Nothing is buffered in the process, so there is nothing to push out
    // (and no reason to wait for the disk).
    void Flush() override {}
};
