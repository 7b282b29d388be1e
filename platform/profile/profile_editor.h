// Edits of a profile file as text: each gives the new bytes of the whole
// file and leaves every line it does not touch as it was, byte for byte.
// Lines it writes end in CRLF.
#pragma once

#include <string>
#include <string_view>

#include "platform/profile/profile_document.h"

namespace velt::profile {

// Sets the first key of that name in the first section of that name. A
// missing section is appended at the end of the file; a missing key goes
// after the last key line of its section. Names are written trimmed; an
// existing key keeps its spelling.
std::string SetProfileValue(const ProfileDocument& doc, std::string_view section, std::string_view key,
                            std::string_view value);

// Removes the line of the first key of that name; false when there is none.
bool DeleteProfileKey(const ProfileDocument& doc, std::string_view section, std::string_view key, std::string& out);

// Removes the first section of that name with everything up to the next
// section header; false when there is none.
bool DeleteProfileSection(const ProfileDocument& doc, std::string_view section, std::string& out);

}  // namespace velt::profile
