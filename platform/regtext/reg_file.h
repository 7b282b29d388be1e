// REGEDIT4 files: the text form in which keys and values are imported and
// exported. A pure unit: it knows nothing of the database.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/wintypes.h"

namespace velt {

// One step of a REGEDIT4 file, in file order. Keys are the names below
// HKEY_LOCAL_MACHINE; the value name "" is the key's default value (@).
struct RegFileOp {
    enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = Kind::CreateKey;
    std::vector<std::string> key;
    std::string name;
    DWORD type = 0;
    std::string data;  // the value's bytes as the registry holds them
    int line = 0;
};

// Parses REGEDIT4 text (Windows-1252, CRLF or LF). On failure returns false
// and an error that starts with the line: "Line 7: ...".
bool ParseRegFile(std::string_view text, std::vector<RegFileOp>& ops, std::string& error);

struct RegFileValue {
    std::string name;
    DWORD type = 0;
    std::string data;
};

struct RegFileKey {
    std::string path;  // full path, "HKEY_LOCAL_MACHINE\SOFTWARE\X"
    std::vector<RegFileValue> values;
};

// Writes the keys, in order, as REGEDIT4 text with CRLF line ends. Fails
// only for a name that the format cannot hold (one with a line break).
bool WriteRegFile(const std::vector<RegFileKey>& keys, std::string& text, std::string& error);

}  // namespace velt
