// Changes to a prefix's registry made through Wine itself (`wine reg
// import`), for when its wineserver runs and owns the files.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace velt {

struct WineRegChange {
    enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = Kind::CreateKey;
    bool user = false;                 // HKEY_CURRENT_USER, else HKEY_LOCAL_MACHINE
    std::vector<std::u16string> path;  // the key's names as stored (no redirection left)
    std::u16string name;
    DWORD type = 0;
    std::string data;  // as Wine holds it
};

// The changes as a version 5 registry file: UTF-16LE with its byte order
// mark, every value as hex(N) so that its bytes arrive unchanged.
std::string RegEditText(const std::vector<WineRegChange>& changes);

// Runs `wine reg import` of the changes in the prefix and waits for it.
// False with error when Wine is missing or the import fails.
bool ImportThroughWine(const std::string& prefix, const std::vector<WineRegChange>& changes, std::string& error);

}  // namespace velt
