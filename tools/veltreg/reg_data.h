// Value types and data as veltreg writes them on the command line and in
// query output: the forms of reg.exe.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/wintypes.h"

namespace veltreg {

// "REG_SZ" for 1, ...; an unknown type as "0x%x".
std::string TypeName(DWORD type);
// The types that add accepts: REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ,
// REG_DWORD (also as REG_DWORD_LITTLE_ENDIAN), REG_DWORD_BIG_ENDIAN,
// REG_QWORD, REG_BINARY and REG_NONE.
bool ParseTypeName(std::string_view name, DWORD& type);

// The data column of a query line: strings as they are, REG_MULTI_SZ items
// joined with \0, REG_DWORD as 0x..., everything else as hex digits.
std::string FormatData(DWORD type, std::string_view data);

// The bytes that /d text stands for (hasData false: no /d). A REG_MULTI_SZ
// separator is one character; without one, items are split at "\0".
// False with a message when text does not fit the type.
bool MakeData(DWORD type, bool hasData, std::string_view text, bool hasSeparator, std::string_view separator,
              std::string& data, std::string& error);

}  // namespace veltreg
