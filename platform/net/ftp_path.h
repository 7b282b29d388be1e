// Server paths of an FTP connection: resolving against the current
// directory, and the ftp:// addresses that libcurl is given for them.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/wintypes.h"

namespace velt::net {

// An absolute path ("/a/b") for path taken relative to the absolute
// directory cwd; "." and ".." are folded, ".." stops at the root.
std::string ResolveFtpPath(std::string_view cwd, std::string_view path);

// Splits "dir/part/name" at its last "/": ("dir/part", "name"); "/name"
// gives ("/", "name"); "name" gives ("", "name").
void SplitFtpPath(std::string_view path, std::string* directory, std::string* name);

// Percent-encodes everything but unreserved characters and "/".
std::string EscapeUrlPath(std::string_view path);

// "ftp://host:port" with brackets for an IPv6 address.
std::string FtpOrigin(std::string_view host, WORD port);
// Address of an absolute server path: libcurl then changes to the
// directory in one step and names the file alone.
std::string FtpUrlForFile(std::string_view origin, std::string_view absolutePath);
std::string FtpUrlForDirectory(std::string_view origin, std::string_view absolutePath);

// A host name that can stand in an address: no separators, blanks or controls.
bool IsUsableHostName(std::string_view host);

}  // namespace velt::net
