// Entry points of the HTTP service, and InternetOpenUrlA for http, https
// and ftp addresses.
#include <cstring>

#include "platform/core/text.h"
#include "platform/net/ftp_connection.h"
#include "platform/net/ftp_handles.h"
#include "platform/net/ftp_path.h"
#include "platform/net/http_object.h"
#include "platform/net/http_request.h"
#include "platform/net/inet_error.h"
#include "platform/net/inet_handle.h"
#include "platform/net/session.h"

using namespace velt::net;

namespace {

std::string Text(LPCSTR s) { return s ? std::string(s) : std::string(); }

// WinINet's header arguments: a length of -1 means "up to the terminator".
std::string HeaderText(LPCSTR headers, DWORD length) {
    // A null pointer gives no headers. With an explicit length, strnlen also stops at a zero byte,
    // so the length is an upper bound and the text needs no terminator within it.
    if (!headers) return {};
    if (length == static_cast<DWORD>(-1)) return headers;
    return std::string(headers, strnlen(headers, length));
}

struct UrlParts {
    std::string scheme, host, user, password, path, query;
    WORD port = 0;
};

// libcurl allocates the returned string, so it is copied and then released with curl_free. A
// component the address lacks comes back as an error code and turns into an empty string, which is
// how ParseUrl sees "no user" or "no port".
std::string Part(CURLU* u, CURLUPart part, unsigned flags) {
    char* value = nullptr;
    if (curl_url_get(u, part, &value, flags) != CURLUE_OK || !value) return {};
    std::string out = value;
    curl_free(value);
    return out;
}

// Splits an address with libcurl's parser, after making its path valid.
DWORD ParseUrl(const char* url, UrlParts* parts) {
    std::string text = url;
    // For a text of blanks alone the search gives npos, so everything is erased and the missing
    // "://" below rejects it.
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text = text.substr(0, text.find('#'));  // the fragment stays with the caller
    size_t sep = text.find("://");
    if (sep == std::string::npos || sep == 0) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    std::string scheme = text.substr(0, sep);
    for (auto& c : scheme) c = velt::AsciiLower(c);
    if (scheme != "http" && scheme != "https" && scheme != "ftp") return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    size_t authorityEnd = text.find_first_of("/\\?", sep + 3);
    std::string authority = text.substr(sep + 3, authorityEnd == std::string::npos ? std::string::npos
                                                                                   : authorityEnd - sep - 3);
    std::string rest = authorityEnd == std::string::npos ? "/" : NormalizeHttpObject(text.substr(authorityEnd));
    const std::string normalized = scheme + "://" + authority + rest;

    CURLU* u = curl_url();
    const bool parsed = curl_url_set(u, CURLUPART_URL, normalized.c_str(), 0) == CURLUE_OK;
    if (parsed) {
        parts->scheme = scheme;
        parts->host = Part(u, CURLUPART_HOST, 0);
        // User and password are decoded, so "%40" arrives as "@". An FTP path is decoded too
        // because it is used as a file name, while an HTTP path keeps its escapes because it goes
        // into the request as it stands.
        parts->user = Part(u, CURLUPART_USER, CURLU_URLDECODE);
        parts->password = Part(u, CURLUPART_PASSWORD, CURLU_URLDECODE);
        parts->path = Part(u, CURLUPART_PATH, scheme == "ftp" ? CURLU_URLDECODE : 0);
        parts->query = Part(u, CURLUPART_QUERY, 0);
        std::string port = Part(u, CURLUPART_PORT, 0);
        // Without a default-port flag libcurl reports only a port written in the address. Zero
        // therefore means "none given", and OpenFtpUrl puts its default there.
        parts->port = port.empty() ? 0 : static_cast<WORD>(std::atoi(port.c_str()));
    }
    curl_url_cleanup(u);
    if (!parsed || parts->host.empty()) return ERROR_INTERNET_INVALID_URL;
    // An IPv6 host comes with its brackets: "[::1]" becomes "::1".
    if (parts->host.size() > 2 && parts->host.front() == '[') parts->host = parts->host.substr(1, parts->host.size() - 2);
    return ERROR_SUCCESS;
}

// Turns the parsed address into a login and a relative file path, then opens a connection and the
// file on it. The path is checked before connecting, so an address that names no file costs no
// network traffic.
HINTERNET OpenFtpUrl(HINTERNET sessionHandle, Session& session, const UrlParts& url, DWORD flags,
                     DWORD_PTR context) {
    FtpLogin login;
    login.host = url.host;
    login.port = url.port ? url.port : INTERNET_DEFAULT_FTP_PORT;
    login.user = url.user.empty() ? "anonymous" : velt::Utf8ToCp1252(url.user);
    // Name and password are chosen together by the user name alone: with no user, a password in
    // the address is ignored and the anonymous pair is used.
    login.password = url.user.empty() ? "anonymous@" : velt::Utf8ToCp1252(url.password);
    login.passive = (flags & INTERNET_FLAG_PASSIVE) != 0;
    // The address's path is relative to the login directory; "%2F" makes it absolute.
    std::string path = velt::Utf8ToCp1252(url.path);
    // Exactly one slash is removed, and the path is already decoded here. "/pub/a.txt" becomes
    // "pub/a.txt", while "/%2Fpub/a.txt" has arrived as "//pub/a.txt" and becomes "/pub/a.txt".
    if (!path.empty() && path[0] == '/') path.erase(0, 1);
    // FTP addresses may end in a transfer type such as ";type=i". It is not part of the file name,
    // so it is cut off before the check for a trailing slash.
    size_t typeSuffix = path.rfind(";type=");
    if (typeSuffix != std::string::npos) path.erase(typeSuffix);
    if (path.empty() || path.back() == '/') return FailHandle(ERROR_INTERNET_INVALID_URL);

    DWORD error = 0;
    auto connection = FtpConnection::Open(session.settings, login, &error,
                                          [&session](const std::shared_ptr<CurlPool>& pool) { session.WatchLogin(pool); });
    if (!connection) return FailHandle(error);
    connection->Claim();
    // A file opened by address has a connection of its own.
    HINTERNET h = OpenFtpFileHandle(connection, path, false, true, context, sessionHandle, &error);
    if (!h) return FailHandle(error);
    Succeed();
    return h;
}

// Builds a connection and a GET request and sends it at once. The handle is registered only after
// Send succeeds, so on failure there is none to close and the shared pointers release both
// objects.
HINTERNET OpenHttpUrl(HINTERNET sessionHandle, const Session& session, const UrlParts& url,
                      const std::string& headers, DWORD flags, DWORD_PTR context) {
    // The scheme decides on encryption, so an https address is secure even when the caller did not
    // pass the flag.
    if (url.scheme == "https") flags |= INTERNET_FLAG_SECURE;
    auto connection = std::make_shared<HttpConnection>(session.settings, url.host, url.port, url.user, url.password);
    std::string object = url.path.empty() ? "/" : url.path;
    // The parser returns the query without its question mark: path "/a" and query "b=1" give
    // "/a?b=1".
    if (!url.query.empty()) object += "?" + url.query;
    auto request = std::make_shared<HttpRequest>(connection, "GET", object, "HTTP/1.1", "",
                                                 std::vector<std::string>{}, flags, true);
    DWORD error = 0;
    if (!request->Send(headers, "", &error)) return FailHandle(error);
    request->context = context;
    HINTERNET h = RegisterInetHandle(request, sessionHandle);
    Succeed();
    return h;
}

}  // namespace

// The session is looked up first, so a bad handle is reported ahead of a bad address. Holding s
// keeps the session alive for the whole call. The extra headers reach only the HTTP branch; an FTP
// address does not use them.
WININETAPI HINTERNET InternetOpenUrlA(HINTERNET session, LPCSTR url, LPCSTR headers, DWORD headersLength,
                                      DWORD flags, DWORD_PTR context) {
    DWORD error = 0;
    auto s = LookupInetHandleOf<Session>(session, &error);
    if (!s) return FailHandle(error);
    if (!url || !*url) return FailHandle(ERROR_INTERNET_INVALID_URL);
    UrlParts parts;
    error = ParseUrl(url, &parts);
    if (error) return FailHandle(error);
    if (parts.scheme == "ftp") return OpenFtpUrl(session, *s, parts, flags, context);
    return OpenHttpUrl(session, *s, parts, HeaderText(headers, headersLength), flags, context);
}

// Creates the request without calling Send; that is left to HttpSendRequestA. A null or empty
// object name means "/", and a null or empty version means "HTTP/1.1".
WININETAPI HINTERNET HttpOpenRequestA(HINTERNET connection, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                                      LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
    DWORD error = 0;
    auto c = LookupInetHandleOf<HttpConnection>(connection, &error);
    if (!c) return FailHandle(error);
    std::vector<std::string> accept;
    // The list of accepted types ends at a null entry; a null array leaves it empty.
    for (LPCSTR* a = acceptTypes; a && *a; ++a) accept.push_back(*a);
    auto request = std::make_shared<HttpRequest>(c, Text(verb), objectName && *objectName ? objectName : "/",
                                                 version && *version ? version : "HTTP/1.1", Text(referrer),
                                                 std::move(accept), flags, false);
    request->context = context;
    HINTERNET h = RegisterInetHandle(request, connection);
    Succeed();
    return h;
}

WININETAPI BOOL HttpAddRequestHeadersA(HINTERNET request, LPCSTR headers, DWORD headersLength,
                                       DWORD modifiers) {
    DWORD error = 0;
    auto r = LookupInetHandleOf<HttpRequest>(request, &error);
    if (!r) return FailBool(error);
    // Null is an error here because adding headers is the whole purpose of the call, whereas
    // HttpSendRequestA takes null as "no extra headers".
    if (!headers) return FailBool(ERROR_INVALID_PARAMETER);
    r->AddHeaders(HeaderText(headers, headersLength));
    Succeed();
    return TRUE;
}

WININETAPI BOOL HttpSendRequestA(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                                 DWORD optionalLength) {
    DWORD error = 0;
    auto r = LookupInetHandleOf<HttpRequest>(request, &error);
    if (!r) return FailBool(error);
    std::string body;
    // The body is copied by its length, so it may contain zero bytes. A null pointer or a zero
    // length sends an empty body.
    if (optional && optionalLength) body.assign(static_cast<const char*>(optional), optionalLength);
    if (!r->Send(HeaderText(headers, headersLength), body, &error)) return FailBool(error);
    Succeed();
    return TRUE;
}

// Fetches the value as text and then delivers it as a number or a string. When the buffer is null
// or too small, the call fails and bufferLength receives the size needed.
WININETAPI BOOL HttpQueryInfoA(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                               LPDWORD index) {
    DWORD error = 0;
    auto r = LookupInetHandleOf<HttpRequest>(request, &error);
    if (!r) return FailBool(error);
    if (!bufferLength) return FailBool(ERROR_INVALID_PARAMETER);
    const bool number = (infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
    const DWORD level = infoLevel & ~HTTP_QUERY_FLAG_NUMBER;
    std::string text;
    // A query yields one value: index 0 returns it and moves the index to 1, so a caller that
    // loops gets ERROR_HTTP_HEADER_NOT_FOUND on the next round.
    if (index && *index > 0) return FailBool(ERROR_HTTP_HEADER_NOT_FOUND);
    if (!r->QueryInfo(level, &text, &error)) return FailBool(error);
    if (index) *index = 1;
    if (number) {
        if (!buffer || *bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            return FailBool(ERROR_INSUFFICIENT_BUFFER);
        }
        // "200" gives 200, and text that does not start with a number gives 0. The value is copied
        // bytewise because the caller's buffer need not be aligned for a DWORD.
        const DWORD value = static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
        std::memcpy(buffer, &value, sizeof value);
        *bufferLength = sizeof(DWORD);
    } else {
        // The size asked for counts the terminator, the length returned on success does not: a
        // value of 5 characters needs 6 bytes and reports 5.
        if (!buffer || *bufferLength < text.size() + 1) {
            *bufferLength = static_cast<DWORD>(text.size() + 1);
            return FailBool(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        *bufferLength = static_cast<DWORD>(text.size());
    }
    Succeed();
    return TRUE;
}
