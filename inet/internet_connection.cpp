/*
 * Opens FTP and HTTP connections under a session's handle and makes file objects on them. The base
 * class stores the handle and closes it; the derived constructors obtain it with InternetConnectA
 * and throw when they get none. The session must be open when a connection is built, because its
 * handle is read at that moment. OpenFile and OpenRequest return new objects that the connection
 * does not track, so the caller deletes them.
 */
#include "inet/internet_connection.h"

#include "inet/http_file.h"
#include "inet/internet_exception.h"
#include "inet/internet_file.h"
#include "inet/internet_session.h"
#include "inet/wininet_binding.h"

SInternetConnection::SInternetConnection(SInternetSession* session, LPCSTR server, INTERNET_PORT port,
                                         DWORD_PTR context)
    : m_dwContext(context == 1 ? session->GetContext() : context),
      m_pSession(session),
      m_strServerName(server ? server : ""),
      m_nPort(port) {}

// The derived part is already destroyed here, so the class-qualified call names the one Close that
// can still run.
SInternetConnection::~SInternetConnection() { SInternetConnection::Close(); }

void SInternetConnection::Close() {
    // Close sets the handle to null, so the destructor can follow an explicit Close without
    // closing it twice.
    if (!m_hConnection) return;
    WININET(InternetCloseHandle)(m_hConnection);
    m_hConnection = nullptr;
}

SFtpConnection::SFtpConnection(SInternetSession* session, LPCSTR server, LPCSTR userName, LPCSTR password,
                               DWORD_PTR context, INTERNET_PORT port, BOOL passive)
    : SInternetConnection(session, server, port, context) {
    // Passes m_dwContext and not the parameter: the base constructor has already replaced a
    // context of 1, while the parameter may still hold it.
    m_hConnection = WININET(InternetConnectA)(session->GetHandle(), server, port, userName, password,
                                              INTERNET_SERVICE_FTP, passive ? INTERNET_FLAG_PASSIVE : 0, m_dwContext);
    if (!m_hConnection) ThrowInternetException(m_dwContext);
}

// Failure comes back as FALSE here, not as an exception as in OpenFile.
BOOL SFtpConnection::SetCurrentDirectory(LPCSTR directory) {
    return WININET(FtpSetCurrentDirectoryA)(m_hConnection, directory);
}

SInternetFile* SFtpConnection::OpenFile(LPCSTR fileName, DWORD access, DWORD flags, DWORD_PTR context) {
    if (context == 1) context = m_dwContext;
    HINTERNET file = WININET(FtpOpenFileA)(m_hConnection, fileName, access, flags, context);
    if (!file) ThrowInternetException(context);
    // Only an access of exactly GENERIC_READ gives a file that can be read; any other value, even
    // GENERIC_READ | GENERIC_WRITE, gives one that accepts writes and refuses reads.
    return new SInternetFile(file, fileName, m_strServerName.c_str(), m_dwContext, access == GENERIC_READ);
}

SHttpConnection::SHttpConnection(SInternetSession* session, LPCSTR server, INTERNET_PORT port, LPCSTR userName,
                                 LPCSTR password, DWORD_PTR context)
    : SInternetConnection(session, server, port, context) {
    m_hConnection = WININET(InternetConnectA)(session->GetHandle(), server, port, userName, password,
                                              INTERNET_SERVICE_HTTP, 0, m_dwContext);
    if (!m_hConnection) ThrowInternetException(m_dwContext);
}

SHttpFile* SHttpConnection::OpenRequest(int verb, LPCSTR objectName, LPCSTR referer, DWORD_PTR context,
                                        LPCSTR* acceptTypes, LPCSTR version, DWORD flags) {
    // Indexed by the HTTP_VERB_ enumerators, so both must keep the same order: HTTP_VERB_GET is 1
    // and picks "GET". A number outside 0 to 6 becomes an empty verb.
    static const char* const kVerbs[] = {"POST", "GET", "HEAD", "PUT", "LINK", "DELETE", "UNLINK"};
    const char* text = verb >= HTTP_VERB_POST && verb <= HTTP_VERB_UNLINK ? kVerbs[verb] : "";
    return OpenRequest(text, objectName, referer, context, acceptTypes, version, flags);
}

SHttpFile* SHttpConnection::OpenRequest(LPCSTR verb, LPCSTR objectName, LPCSTR referer, DWORD_PTR context,
                                        LPCSTR* acceptTypes, LPCSTR version, DWORD flags) {
    if (context == 1) context = m_dwContext;
    if (!version) version = "HTTP/1.0";
    HINTERNET file = WININET(HttpOpenRequestA)(m_hConnection, verb, objectName, version, referer, acceptTypes, flags,
                                               context);
    return new SHttpFile(file, verb, objectName, m_strServerName.c_str(), m_dwContext);
}
