// The fetch jobs' own URL splitters. A separator is "/" or "\". Nothing
// longer than a field's 259 characters is split: such a URL is refused, so
// that it is never cut into a different one.
#pragma once

#include <string>

constexpr size_t kFetchFieldMax = 259;

struct SplitUrl {
    std::string url;
    std::string scheme;  // what stands before the first separator ("http:")
    std::string host;
    std::string path;  // from the separator after the host to the last one, excluded
    std::string file;  // after the last separator; may be empty
};

// Any scheme; the two characters from the first separator must be "//" or
// "\\", and a separator must follow the host.
bool SplitHttpUrl(const char* url, SplitUrl* target);
// "ftp:" (any case) and "//" or "\\" first; the scheme stays empty.
bool SplitFtpUrl(const char* url, SplitUrl* target);
