// Addresses as a hostile ad server writes them into its ad list: the
// session's URL parser must never read outside the text, and what it gives
// back must be pieces of it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "inet/parse_url.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);  // cut at the first NUL, as a C string is
    DWORD service = 0;
    std::string server, object;
    INTERNET_PORT port = 0;
    if (!ParseUrl(url.c_str(), service, server, object, port)) return 0;
    const std::string text = url.c_str();
    Check(service != AFX_INET_SERVICE_UNK);
    Check(text.find(server) != std::string::npos);
    Check(text.find(object) != std::string::npos);
    Check(server.size() + object.size() < text.size());
    if (service == AFX_INET_SERVICE_FILE) Check(server.empty() && port == 0);
    if (!object.empty() && service != AFX_INET_SERVICE_FILE) Check(object[0] == '/');
    Check(server.find('/') == std::string::npos || service == AFX_INET_SERVICE_FILE);
    return 0;
}
