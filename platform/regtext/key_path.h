// Names and paths of registry keys: splitting, case folding and the root
// names that tools and REGEDIT4 files write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// Splits a subkey path "A\B\C" into its key names. Trailing backslashes
// are allowed; a leading one or an empty name in the middle is not. An
// empty path gives no names.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& names);

// The form in which names are compared: Windows-1252 letters in upper case.
std::string FoldName(std::string_view name);

// The time now as a FILETIME (100 ns since 1601), as keys record changes.
std::uint64_t NowFileTime();

enum class RegRoot { LocalMachine, CurrentUser, Other, Invalid };

// Splits "HKEY_LOCAL_MACHINE\SOFTWARE\X" (or "HKLM\...", "HKCU\...") into
// its root and the path below it. Other roots of Windows (HKEY_USERS,
// HKCR, ...) give RegRoot::Other; anything else RegRoot::Invalid.
RegRoot SplitRootPath(std::string_view full, std::string& below);

}  // namespace velt
