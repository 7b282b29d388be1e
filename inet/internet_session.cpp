/*
 * Holds one WinINet session handle and makes the connections and files that work under it. The
 * constructor gets the handle or throws, and Close gives it back. OpenUrl sends a local path
 * straight to a stdio file, while any other URL is opened by WinINet and wrapped by its kind. The
 * session's context goes to the connections and marks the exceptions thrown here.
 */
#include "inet/internet_session.h"

#include "inet/http_file.h"
#include "inet/internet_connection.h"
#include "inet/internet_exception.h"
#include "inet/parse_url.h"
#include "inet/wininet_binding.h"
#include "platform/core/root.h"
#include "platform/user/win_app.h"

std::string InternetAgentName() {
    if (CWinApp* app = AfxGetApp(); app && app->m_pszAppName && *app->m_pszAppName) return app->m_pszAppName;
    std::string exe = velt::OwnExecutableHostPath();
    std::string name = exe.substr(exe.rfind('/') + 1);
    // Only the last extension goes: "a.b.exe" gives "a.b". A name whose only dot comes first, or
    // one without a dot, stays whole, so the agent does not become empty by the cut.
    return name.substr(0, name.rfind('.') == 0 ? name.size() : name.rfind('.'));
}

SInternetSession::SInternetSession(LPCSTR agent, DWORD_PTR context, DWORD accessType, LPCSTR proxyName,
                                   LPCSTR proxyBypass, DWORD flags)
    : m_dwContext(context) {
    const std::string name = agent ? agent : InternetAgentName();
    m_hSession = WININET(InternetOpenA)(name.c_str(), accessType, proxyName, proxyBypass, flags);
    if (!m_hSession) ThrowInternetException(m_dwContext);
}

SInternetSession::~SInternetSession() { SInternetSession::Close(); }

void SInternetSession::Close() {
    // The handle is cleared after closing, so an explicit Close followed by the destructor closes
    // it once.
    if (!m_hSession) return;
    WININET(InternetCloseHandle)(m_hSession);
    m_hSession = nullptr;
}

SFtpConnection* SInternetSession::GetFtpConnection(LPCSTR server, LPCSTR userName, LPCSTR password,
                                                   INTERNET_PORT port, BOOL passive) {
    return new SFtpConnection(this, server, userName, password, m_dwContext, port, passive);
}

SHttpConnection* SInternetSession::GetHttpConnection(LPCSTR server, INTERNET_PORT port, LPCSTR userName,
                                                     LPCSTR password) {
    return new SHttpConnection(this, server, port, userName, password, m_dwContext);
}

CStdioFile* SInternetSession::OpenUrl(LPCSTR url, DWORD_PTR context, DWORD flags, LPCSTR headers,
                                      DWORD headersLength) {
    if (context == 1) context = m_dwContext;
    DWORD service = AFX_INET_SERVICE_UNK;
    std::string server, object;
    INTERNET_PORT port = 0;
    const bool parsed = ParseUrl(url, service, server, object, port);
    if (parsed && service == AFX_INET_SERVICE_FILE) {
        return new CStdioFile(object.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    }
    HINTERNET file = WININET(InternetOpenUrlA)(m_hSession, url, headers, headersLength, flags, context);
    if (!file) ThrowInternetException(m_dwContext);
    // A prefix the parser does not know may still be one WinINet opens, so the handle itself is
    // asked. From here service may hold a handle type instead of a service number, which is why
    // the tests below accept either.
    if (!parsed) {
        DWORD kind = 0;
        DWORD length = sizeof kind;
        service = WININET(InternetQueryOptionA)(file, INTERNET_OPTION_HANDLE_TYPE, &kind, &length)
                      ? kind
                      : AFX_INET_SERVICE_UNK;
    }
    // TRUE is the read mode, without which Read throws.
    if (service == AFX_INET_SERVICE_FTP || service == INTERNET_HANDLE_TYPE_FTP_FILE)
        return new SInternetFile(file, object.c_str(), server.c_str(), context, TRUE);
    // InternetOpenUrlA has already sent the request as a GET, so the file is ready without
    // SendRequest.
    if (service == AFX_INET_SERVICE_HTTP || service == INTERNET_HANDLE_TYPE_HTTP_REQUEST)
        return new SHttpFile(file, "GET", object.c_str(), server.c_str(), context);
    // No file object for this kind: the handle must not be left open.
    WININET(InternetCloseHandle)(file);
    return nullptr;
}
