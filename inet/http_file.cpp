/*
 * Wraps a WinINet request handle as a read-mode file. The connection opens the handle, SendRequest
 * submits it, and the status code and the inherited reads then draw on the same handle.
 */
#include "inet/http_file.h"

#include "inet/internet_exception.h"
#include "inet/wininet_binding.h"

SHttpFile::SHttpFile(HINTERNET file, LPCSTR verb, LPCSTR objectName, LPCSTR server, DWORD_PTR context)
    : SInternetFile(file, objectName, server, context, TRUE), m_strVerb(verb ? verb : "") {}

void SHttpFile::Close() { SInternetFile::Close(); }

BOOL SHttpFile::SendRequest(LPCSTR headers, DWORD headersLength, LPVOID optional, DWORD optionalLength) {
    if (!WININET(HttpSendRequestA)(m_hFile, headers, headersLength, optional, optionalLength))
        ThrowInternetException(m_dwContext);
    return TRUE;
}

DWORD SHttpFile::GetStatusCode() {
    DWORD code = 0;
    DWORD length = sizeof code;
    // Both a closed file and a failed query give 0, so callers get no exception from here.
    if (!m_hFile ||
        !WININET(HttpQueryInfoA)(m_hFile, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &length, nullptr))
        return 0;
    return code;
}

std::string SHttpFile::GetFileUrl() const { return "http://" + m_strServerName + m_strFileName; }
