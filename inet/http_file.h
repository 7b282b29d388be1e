// An HTTP request read like a file: opened by the connection, then sent.
#pragma once

#include "inet/internet_file.h"

class SHttpFile : public SInternetFile {
public:
    SHttpFile(HINTERNET file, LPCSTR verb, LPCSTR objectName, LPCSTR server, DWORD_PTR context);
    void Close() override;
    // Throws SInternetException* when it cannot be sent.
    BOOL SendRequest(LPCSTR headers = nullptr, DWORD headersLength = 0, LPVOID optional = nullptr,
                     DWORD optionalLength = 0);
    // The server's status code, 0 when it is not known.
    DWORD GetStatusCode();
    virtual std::string GetFileUrl() const;
    const std::string& GetVerb() const { return m_strVerb; }

private:
    std::string m_strVerb;
};
