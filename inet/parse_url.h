// The URL parser of the session's OpenUrl: a fixed table of prefixes gives
// the kind of service, the rest splits into server, port and object.
#pragma once

#include <string>

#include "platform/net/wininet.h"

constexpr DWORD AFX_INET_SERVICE_FTP = 1;
constexpr DWORD AFX_INET_SERVICE_HTTP = 3;
constexpr DWORD AFX_INET_SERVICE_UNK = 0x1000;
constexpr DWORD AFX_INET_SERVICE_FILE = 0x1001;
constexpr DWORD AFX_INET_SERVICE_MAILTO = 0x1002;
constexpr DWORD AFX_INET_SERVICE_MID = 0x1003;
constexpr DWORD AFX_INET_SERVICE_CID = 0x1004;
constexpr DWORD AFX_INET_SERVICE_NEWS = 0x1005;
constexpr DWORD AFX_INET_SERVICE_NNTP = 0x1006;
constexpr DWORD AFX_INET_SERVICE_PROSPERO = 0x1007;
constexpr DWORD AFX_INET_SERVICE_TELNET = 0x1008;
constexpr DWORD AFX_INET_SERVICE_WAIS = 0x1009;
constexpr DWORD AFX_INET_SERVICE_AFS = 0x100A;

// Prefixes compare case-sensitively, so "HTTP://" is not known. The object
// runs from the first "/" after the server; a server text with ":" gives the
// port after its last ":" (its leading digits, in 16 bits).
bool ParseUrl(LPCSTR url, DWORD& serviceType, std::string& server, std::string& object, INTERNET_PORT& port);
