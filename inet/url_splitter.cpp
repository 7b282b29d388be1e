/*
 * Splits the URLs of fetch jobs into scheme, host, path and file. The HTTP form accepts any text
 * as scheme and the FTP form demands "ftp:", after which both share SplitFromHost. The parts are
 * built in a local SplitUrl and moved to the target at the end, so a refused URL leaves the target
 * unchanged.
 */
#include "inet/url_splitter.h"

#include <cstring>
#include <strings.h>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Steps from the host on: `at` is the index just after "//" or "\\".
bool SplitFromHost(const std::string& url, size_t at, SplitUrl* target) {
    size_t hostEnd = at;
    while (hostEnd < url.size() && !IsSeparator(url[hostEnd])) ++hostEnd;
    if (hostEnd >= url.size()) return false;
    size_t last = url.find_last_of("/\\");
    target->host = url.substr(at, hostEnd - at);
    target->path = last == hostEnd ? std::string() : url.substr(hostEnd, last - hostEnd);
    target->file = url.substr(last + 1);
    return true;
}

// Both characters must be the same, so a "/" followed by "\" is not accepted.
bool TwoSeparators(const std::string& url, size_t at) {
    return at + 1 < url.size() && ((url[at] == '/' && url[at + 1] == '/') || (url[at] == '\\' && url[at + 1] == '\\'));
}

}  // namespace

bool SplitHttpUrl(const char* url, SplitUrl* target) {
    if (!url || !target) return false;
    const std::string text = url;
    if (text.size() > kFetchFieldMax) return false;
    SplitUrl parts;
    parts.url = text;
    size_t first = 0;
    while (first < text.size() && !IsSeparator(text[first])) ++first;
    if (first >= text.size()) return false;
    // The scheme may be empty: "//host/x" has its first separator at index 0.
    parts.scheme = text.substr(0, first);
    if (!TwoSeparators(text, first) || !SplitFromHost(text, first + 2, &parts)) return false;
    *target = std::move(parts);
    return true;
}

bool SplitFtpUrl(const char* url, SplitUrl* target) {
    if (!url || !target) return false;
    const std::string text = url;
    if (text.size() > kFetchFieldMax) return false;
    if (text.size() < 6 || strncasecmp(text.c_str(), "ftp:", 4) != 0 || !TwoSeparators(text, 4)) return false;
    SplitUrl parts;
    parts.url = text;
    if (!SplitFromHost(text, 6, &parts)) return false;
    *target = std::move(parts);
    return true;
}
