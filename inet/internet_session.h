// A WinINet session: the root of the connections and files of one fetch.
#pragma once

#include <string>

#include "platform/net/wininet.h"
#include "platform/framework/file.h"

class SFtpConnection;
class SHttpConnection;

class SInternetSession : public CObject {
public:
    // Without an agent the application's name is the agent. Throws
    // SInternetException* when WinINet gives no session.
    SInternetSession(LPCSTR agent = nullptr, DWORD_PTR context = 1,
                     DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG, LPCSTR proxyName = nullptr,
                     LPCSTR proxyBypass = nullptr, DWORD flags = 0);
    ~SInternetSession() override;
    virtual void Close();

    SFtpConnection* GetFtpConnection(LPCSTR server, LPCSTR userName = nullptr, LPCSTR password = nullptr,
                                     INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER, BOOL passive = FALSE);
    SHttpConnection* GetHttpConnection(LPCSTR server, INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER,
                                       LPCSTR userName = nullptr, LPCSTR password = nullptr);
    // A file for a whole URL: a local file for "file://", an FTP or HTTP
    // file otherwise, or null for another kind. Throws SInternetException*
    // (or CFileException* for a local file that cannot be opened).
    CStdioFile* OpenUrl(LPCSTR url, DWORD_PTR context = 1, DWORD flags = INTERNET_FLAG_TRANSFER_ASCII,
                        LPCSTR headers = nullptr, DWORD headersLength = 0);

    DWORD_PTR GetContext() const { return m_dwContext; }
    HINTERNET GetHandle() const { return m_hSession; }

private:
    DWORD_PTR m_dwContext;
    HINTERNET m_hSession = nullptr;
};

// The agent name: the application's name, or the program's file name.
std::string InternetAgentName();
