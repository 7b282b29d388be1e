// The object part of an HTTP address ("/path?query") as a request sends it.
#pragma once

#include <string>

namespace velt::net {

// "/a\b c?q" -> "/a/b%20c?q": backslashes in the path are separators, as
// browsers take them, and bytes an address cannot hold are escaped. A
// missing leading "/" is added.
std::string NormalizeHttpObject(const std::string& object);

}  // namespace velt::net
