// A file read from the network through WinINet, with the framework's file
// interface. GetLength is the number of bytes available now, not the size.
#pragma once

#include <string>
#include <vector>

#include "platform/net/wininet.h"
#include "platform/framework/file.h"

class SInternetFile : public CStdioFile {
public:
    SInternetFile(HINTERNET file, LPCSTR objectName, LPCSTR server, DWORD_PTR context, BOOL readMode);
    ~SInternetFile() override;

    // Throws SInternetException* (error 6 without read mode or handle).
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    LONG Seek(LONG offset, UINT from) override;
    DWORD GetLength() const override;
    void SetLength(DWORD) override {}
    void Flush() override;
    void Close() override;
    void Abort() override;
    BOOL ReadString(std::string& line) override;
    LPSTR ReadString(LPSTR buffer, UINT max) override;
    void WriteString(LPCSTR text) override;
    void SetFilePath(LPCSTR name) override { m_strFileName = name ? name : ""; }
    virtual CFile* Duplicate() const { return nullptr; }
    virtual void LockRange(DWORD, DWORD) {}
    virtual void UnlockRange(DWORD, DWORD) {}

    // Buffer sizes for writing and line reading; 0 turns buffering off.
    BOOL SetWriteBufferSize(UINT size);
    BOOL SetReadBufferSize(UINT size);

    HINTERNET GetHandle() const { return m_hFile; }
    DWORD_PTR GetContext() const { return m_dwContext; }
    std::string GetServerName() const { return m_strServerName; }

protected:
    HINTERNET m_hFile;
    BOOL m_bReadMode;
    DWORD_PTR m_dwContext;
    std::string m_strServerName;
    std::vector<char> m_writeBuffer;
    UINT m_nWriteBufferSize = 0;
    std::vector<char> m_readBuffer;
    UINT m_nReadBufferSize = 0;
    UINT m_nReadBufferPos = 0;
    UINT m_nReadBufferBytes = 0;

private:
    UINT ReadDirect(void* buffer, UINT count);
};
