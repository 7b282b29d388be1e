// Connections of a session: the base, and FTP and HTTP. A connection keeps
// a plain pointer to its session and does not keep it alive.
#pragma once

#include <string>

#include "platform/net/wininet.h"
#include "platform/framework/object.h"

class SInternetSession;
class SInternetFile;
class SHttpFile;

class SInternetConnection : public CObject {
public:
    // A context of 1 takes the session's.
    SInternetConnection(SInternetSession* session, LPCSTR server, INTERNET_PORT port, DWORD_PTR context);
    ~SInternetConnection() override;
    virtual void Close();

    HINTERNET GetHandle() const { return m_hConnection; }
    DWORD_PTR GetContext() const { return m_dwContext; }
    std::string GetServerName() const { return m_strServerName; }
    SInternetSession* GetSession() const { return m_pSession; }

protected:
    HINTERNET m_hConnection = nullptr;
    DWORD_PTR m_dwContext;
    SInternetSession* m_pSession;
    std::string m_strServerName;
    INTERNET_PORT m_nPort;
};

class SFtpConnection : public SInternetConnection {
public:
    // Logs in; throws SInternetException* when that fails.
    SFtpConnection(SInternetSession* session, LPCSTR server, LPCSTR userName, LPCSTR password, DWORD_PTR context,
                   INTERNET_PORT port, BOOL passive);
    BOOL SetCurrentDirectory(LPCSTR directory);
    // Throws SInternetException* when the file cannot be opened.
    SInternetFile* OpenFile(LPCSTR fileName, DWORD access = GENERIC_READ, DWORD flags = FTP_TRANSFER_TYPE_BINARY,
                            DWORD_PTR context = 1);
};

class SHttpConnection : public SInternetConnection {
public:
    enum { HTTP_VERB_POST, HTTP_VERB_GET, HTTP_VERB_HEAD, HTTP_VERB_PUT, HTTP_VERB_LINK, HTTP_VERB_DELETE,
           HTTP_VERB_UNLINK };
    SHttpConnection(SInternetSession* session, LPCSTR server, INTERNET_PORT port, LPCSTR userName, LPCSTR password,
                    DWORD_PTR context);
    // The request is not checked here: one that could not be opened fails
    // when it is sent. Without a version it asks for "HTTP/1.0".
    SHttpFile* OpenRequest(int verb, LPCSTR objectName, LPCSTR referer = nullptr, DWORD_PTR context = 1,
                           LPCSTR* acceptTypes = nullptr, LPCSTR version = nullptr,
                           DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);
    SHttpFile* OpenRequest(LPCSTR verb, LPCSTR objectName, LPCSTR referer = nullptr, DWORD_PTR context = 1,
                           LPCSTR* acceptTypes = nullptr, LPCSTR version = nullptr,
                           DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);
};
