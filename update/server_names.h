// Names that come from the update server's listings. Such a name becomes
// part of a local path (the archive is stored under it), so it must be a
// bare file name.
#pragma once

#include <string>
#include <string_view>

// False for an empty name and for one that holds a separator ("/" or "\"),
// "..", a drive or stream colon, or a control character.
bool IsBareServerFileName(std::string_view name);

// The name as it can go into the log: control characters shown as "?".
std::string PrintableServerName(std::string_view name);
