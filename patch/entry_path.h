// Checks of the relative paths that a patch instruction file names. A patch
// comes from outside: a source name or destination sub-path must stay below
// the directory it is taken relative to.
#pragma once

#include <string>

// True when a relative path would leave its directory: a ".." component,
// a leading "\" or "/" (absolute, or a network name), or a drive (":").
// Both "\" and "/" count as separators, as they do for Windows.
bool LeavesDirectory(const std::string& relativePath);

// True when a destination text ("*DESTDIR\DATA", ...) starts with one of the
// destination tokens and the sub-path after its first "\" leaves the
// directory. Texts without a known token add nothing and never leave.
bool DestinationLeavesDirectory(const std::string& destination);
