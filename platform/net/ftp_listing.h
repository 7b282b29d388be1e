// Directory listings of FTP servers: Unix "ls -l" lines and the DOS style
// of IIS ("12-31-97  01:00PM  1234 NAME"), and WinINet's "?" and "*" patterns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/wintypes.h"

namespace velt::net {

struct ListingEntry {
    std::string name;  // as the server sent it
    std::uint64_t size = 0;
    bool isDirectory = false;
    FILETIME lastWrite{0, 0};  // zero when the line gives no usable date
};

// Entries in the server's order. Lines that are not entries ("total 12",
// banners, garbage), "." and "..", and names that hold "/" are left out.
// nowSeconds decides the year of Unix lines that show a time instead.
std::vector<ListingEntry> ParseFtpListing(std::string_view text, std::int64_t nowSeconds);

// "?" is one character, "*" any run; letters match without regard to case
// (Windows-1252), as file names are compared on Windows.
bool MatchesFtpPattern(std::string_view pattern, std::string_view name);

}  // namespace velt::net
