// Case-insensitive search of a host directory for a Windows name.
#pragma once

#include <string>
#include <string_view>

namespace velt {

// Finds the entry of hostDir whose Windows name equals winName without
// regard to case; gives its host name.
bool FindNameNoCase(const std::string& hostDir, std::string_view winName, std::string& hostName);

// Drops what is remembered of hostDir (nothing, or a cached listing).
void ForgetDirectoryNames(const std::string& hostDir);

}  // namespace velt
