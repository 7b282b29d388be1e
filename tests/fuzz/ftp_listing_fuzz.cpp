// FTP listings as a hostile update server sends them: the listing parser
// (Unix and DOS lines), the "?"/"*" patterns, and the update session's check
// of the names it would store an archive under. The input's first line is
// the pattern, the rest the listing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/net/ftp_listing.h"
#include "update/server_names.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckName(const std::string& name) {
    const bool bare = IsBareServerFileName(name);
    const std::string shown = PrintableServerName(name);
    Check(shown.size() == name.size());
    for (char c : shown) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    if (!bare) return;
    // What the engine makes of a bare name stays inside its directory.
    const std::string dir = "C:\\GAME\\~VELTPat\\";
    const std::string local = dir + name;
    Check(local.find('\\', dir.size()) == std::string::npos);
    Check(local.find('/') == std::string::npos);
    Check(local.find("..") == std::string::npos);
    Check(local.find(':', 2) == std::string::npos);
    Check(shown == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t eol = input.find('\n');
    const std::string_view pattern = eol == std::string_view::npos ? std::string_view{} : input.substr(0, eol);
    const std::string_view listing = eol == std::string_view::npos ? input : input.substr(eol + 1);

    const auto entries = velt::net::ParseFtpListing(listing, 946684800);  // 1 January 2000
    for (const auto& e : entries) {
        Check(!e.name.empty());
        Check(e.name != "." && e.name != "..");
        Check(e.name.find('/') == std::string::npos);
        velt::net::MatchesFtpPattern(pattern, e.name);
        Check(velt::net::MatchesFtpPattern("*", e.name));
        Check(velt::net::MatchesFtpPattern(e.name.find_first_of("?*") == std::string::npos ? e.name : "*", e.name));
        CheckName(e.name);
    }
    CheckName(std::string(listing.substr(0, 300)));
    return 0;
}
