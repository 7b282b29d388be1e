/*
 * Cuts a URL into service, server, port and object by matching a known prefix and then searching
 * for the first slash and the last colon. The results are complete only when ParseUrl returns
 * true. A null or blank URL changes none of them, and an unknown prefix sets just the service, to
 * AFX_INET_SERVICE_UNK.
 */
#include "inet/parse_url.h"

#include <cstring>

namespace {

struct Prefix {
    const char* text;
    DWORD service;
};
// No prefix is the beginning of another, so the order is free; an added one that breaks this must
// stand after the longer one. The "//" is part of each match, so "mailto:name" is not recognised.
constexpr Prefix kPrefixes[] = {
    {"ftp://", AFX_INET_SERVICE_FTP},       {"http://", AFX_INET_SERVICE_HTTP},
    {"shttp://", AFX_INET_SERVICE_HTTP},    {"file://", AFX_INET_SERVICE_FILE},
    {"mailto://", AFX_INET_SERVICE_MAILTO}, {"news://", AFX_INET_SERVICE_NEWS},
    {"nntp://", AFX_INET_SERVICE_NNTP},     {"telnet://", AFX_INET_SERVICE_TELNET},
    {"wais://", AFX_INET_SERVICE_WAIS},     {"mid://", AFX_INET_SERVICE_MID},
    {"cid://", AFX_INET_SERVICE_CID},       {"prospero://", AFX_INET_SERVICE_PROSPERO},
    {"afs://", AFX_INET_SERVICE_AFS},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

bool ParseUrl(LPCSTR url, DWORD& serviceType, std::string& server, std::string& object, INTERNET_PORT& port) {
    if (!url) return false;
    while (IsBlank(*url)) ++url;
    if (!*url) return false;
    serviceType = AFX_INET_SERVICE_UNK;
    const char* rest = nullptr;
    for (const auto& p : kPrefixes) {
        const size_t n = std::strlen(p.text);
        if (std::strncmp(url, p.text, n) == 0) {
            serviceType = p.service;
            rest = url + n;
            break;
        }
    }
    if (!rest) return false;
    // The rest stays in one piece, so a colon in a local path is not taken for a port.
    if (serviceType == AFX_INET_SERVICE_FILE) {
        port = 0;
        server.clear();
        object = rest;
        return true;
    }
    const char* slash = std::strchr(rest, '/');
    if (slash) {
        object = slash;
        server.assign(rest, slash);
    } else {
        object.clear();
        server = rest;
    }
    port = 0;
    // Only the server text is searched, so a colon in the object does not matter. Port 0 means
    // that none was given.
    const size_t colon = server.rfind(':');
    if (colon != std::string::npos) {
        unsigned value = 0;
        for (size_t i = colon + 1; i < server.size() && server[i] >= '0' && server[i] <= '9'; ++i)
            value = value * 10 + static_cast<unsigned>(server[i] - '0');
        port = static_cast<INTERNET_PORT>(value);
        server.erase(colon);
    }
    return true;
}
