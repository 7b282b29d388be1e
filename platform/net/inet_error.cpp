/*
 * Turns the outcome of a libcurl operation into a WinINet error number and keeps the server's last
 * reply for the thread that received it. WinInetErrorFor only computes the number; FailBool,
 * FailHandle and Succeed are what write the last error. The reply text travels separately:
 * SetLastResponse stores it and InternetGetLastResponseInfoA hands it out, which matters most when
 * the number is ERROR_INTERNET_EXTENDED_ERROR.
 */
#include "platform/net/inet_error.h"

#include "platform/core/last_error.h"

namespace velt::net {

namespace {

struct LastResponse {
    DWORD code = 0;
    std::string text;
};
// One copy per thread, so a reply stored on one thread cannot be read from another, just like the
// last error itself.
thread_local LastResponse t_response;

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

// The search is case-sensitive and the first match wins: a text with both "expired" and "host
// name" reports the date. Text that matches nothing is blamed on the issuer.
DWORD CertificateError(const std::string& text) {
    if (Contains(text, "expired") || Contains(text, "not yet valid")) return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    if (Contains(text, "subject name") || Contains(text, "does not match") || Contains(text, "host name"))
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    return ERROR_INTERNET_INVALID_CA;
}

}  // namespace

DWORD WinInetErrorFor(const CurlOutcome& o) {
    // FTP replies from 400 up are refusals: 550 counts, 226 does not, and neither does 0, which
    // means no reply.
    const bool serverRefused = o.ftp && o.lastReplyCode >= 400;
    switch (o.code) {
    case CURLE_OK: return ERROR_SUCCESS;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_ACCEPT_FAILED: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_LOGIN_DENIED:
        // WinINet tells a refused password from a refused user name.
        return o.userAccepted ? ERROR_INTERNET_INCORRECT_PASSWORD : ERROR_INTERNET_INCORRECT_USER_NAME;
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_GOT_NOTHING: return o.ftp ? ERROR_FTP_DROPPED : ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return CertificateError(o.errorText);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_TOO_MANY_REDIRECTS: return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_WEIRD_SERVER_REPLY: return serverRefused ? ERROR_INTERNET_EXTENDED_ERROR
                                                        : (o.ftp ? ERROR_FTP_DROPPED : ERROR_HTTP_INVALID_SERVER_RESPONSE);
    // A refused download with reply 550 gives 12003 here; the same libcurl code from an HTTP
    // transfer gives 12030.
    default:
        // The server refused a command: its reply is the explanation.
        if (serverRefused) return ERROR_INTERNET_EXTENDED_ERROR;
        return o.ftp ? ERROR_FTP_DROPPED : ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

BOOL FailBool(DWORD error) {
    SetLastError(error);
    return FALSE;
}

HINTERNET FailHandle(DWORD error) {
    SetLastError(error);
    return nullptr;
}

void Succeed() { SetLastError(ERROR_SUCCESS); }

void SetLastResponse(DWORD code, const std::string& text) {
    t_response.code = code;
    t_response.text = text;
}

}  // namespace velt::net

WININETAPI BOOL InternetGetLastResponseInfoA(LPDWORD error, LPSTR buffer, LPDWORD bufferLength) {
    using velt::net::t_response;
    if (!bufferLength) return velt::net::FailBool(ERROR_INVALID_PARAMETER);
    if (error) *error = t_response.code;
    // Counts the terminator: a reply of 6 characters needs 7 bytes.
    const DWORD needed = static_cast<DWORD>(t_response.text.size()) + 1;
    // A null buffer is a size query. The reported length includes the terminator here but excludes
    // it on success, and *error has already been filled in either way.
    if (!buffer || *bufferLength < needed) {
        *bufferLength = needed;
        return velt::net::FailBool(ERROR_INSUFFICIENT_BUFFER);
    }
    // std::string::copy writes no terminator, so the next line must add it.
    t_response.text.copy(buffer, t_response.text.size());
    buffer[t_response.text.size()] = '\0';
    *bufferLength = needed - 1;
    return TRUE;
}
