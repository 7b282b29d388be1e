// The loader's search for a file named without a directory.
#pragma once

#include <string>
#include <string_view>

namespace velt::version {

// True when the name has no drive and no directory part ("VELTPat.exe").
bool IsBareName(std::string_view name);

// Looks a bare name up, in this order: the directory of the running
// executable, the current directory, the system directory, the Windows
// directory, then each directory of PATH. In the executable's directory the
// executable itself also answers to its name with ".exe" appended, since
// programs here carry no extension. Gives the host path of the first
// regular file found.
bool SearchModule(std::string_view name, std::string& hostPath);

}  // namespace velt::version
