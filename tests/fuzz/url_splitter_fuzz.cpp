// The fetch jobs' HTTP and FTP splitters on addresses from a hostile ad
// server: nothing read outside the text, parts that put the address back
// together, and nothing longer than a field.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "inet/url_splitter.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

void CheckParts(const std::string& url, const SplitUrl& u, bool ftp) {
    Check(u.url == url);
    Check(url.size() <= kFetchFieldMax);
    Check(u.file.find_first_of("/\\") == std::string::npos);
    Check(u.host.find_first_of("/\\") == std::string::npos);
    Check(u.path.empty() || IsSeparator(u.path[0]));
    // scheme, two separators, host, path, one separator, file: the whole address.
    const size_t prefix = ftp ? 6 : u.scheme.size() + 2;
    Check(prefix + u.host.size() + u.path.size() + 1 + u.file.size() == url.size());
    Check(url.compare(prefix, u.host.size(), u.host) == 0);
    Check(url.compare(url.size() - u.file.size(), u.file.size(), u.file) == 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string url = input.c_str();
    SplitUrl u;
    if (SplitHttpUrl(input.c_str(), &u)) CheckParts(url, u, false);
    SplitUrl f;
    if (SplitFtpUrl(input.c_str(), &f)) CheckParts(url, f, true);
    // Every FTP address the FTP splitter takes, the HTTP splitter takes too.
    if (SplitFtpUrl(input.c_str(), &f)) Check(SplitHttpUrl(input.c_str(), &u) && u.host == f.host);
    return 0;
}
