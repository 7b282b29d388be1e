// The text form in which Wine keeps a registry hive (system.reg, user.reg):
// reading it into blocks of lines that remember their exact bytes, and
// writing keys and values the way Wine writes them. A pure unit: it knows
// nothing of the registry service.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/wintypes.h"

namespace velt {

// One line of a key's block (a value with its continuation lines counts as
// one), with the bytes it had in the file.
struct WineRegLine {
    enum class Kind { Time, Class, Link, Value, DeletedValue, Other };
    Kind kind = Kind::Other;
    std::string text;  // as read, line ends included
    // The file's last line, ending in a backslash that wants a next line:
    // whatever comes after it must start on a line of its own.
    bool dangling = false;
    // Value and DeletedValue: the name ("" for @), the type and the data as
    // Wine holds it (strings in UTF-16LE with their terminating zero).
    std::u16string name;
    DWORD type = 0;
    std::string data;
    std::uint64_t time = 0;   // Time: FILETIME
    std::u16string keyClass;  // Class
};

struct WineRegBlock {
    std::vector<std::u16string> path;  // key names below the hive's root
    std::uint32_t stamp = 0;           // the header's seconds since 1970
    std::string header;                // the "[...] stamp" line as read
    std::vector<WineRegLine> lines;
};

struct WineRegDocument {
    std::string preamble;  // the lines before the first key, as read
    bool win64 = false;    // "#arch=win64"
    bool finalNewline = true;  // false: the last line had no line end (one was added)
    std::vector<WineRegBlock> blocks;
};

// Reads Wine's registry text. It fails only when the text does not begin
// with "WINE REGISTRY Version 2"; a line that it cannot read is kept, as it
// is, as an Other line.
bool ParseWineRegistry(std::string_view text, WineRegDocument& doc, std::string& error);

// The first lines of a new hive file: root as the comment line spells it
// ("REGISTRY\\\\Machine"); arch "win64", "win32", or "" for no arch line.
std::string WineRegistryPreamble(std::string_view root, std::string_view arch);

// "[A\\B] seconds\n#time=...\n", as Wine starts a key.
std::string FormatWineKeyHeader(const std::vector<std::u16string>& path, std::uint64_t fileTime);
// "#class=\"...\"\n".
std::string FormatWineClass(std::u16string_view keyClass);
// A value line as Wine writes it (hex data wrapped with "\\\n  "), "\n" included.
std::string FormatWineValue(std::u16string_view name, DWORD type, std::string_view data);

// Wine's escapes: C escapes for controls, \xNNNN for what is not ASCII,
// a backslash before '\\' and before each character of escape.
std::string EscapeWineString(std::u16string_view s, std::string_view escape);
// Reads escaped text up to the unescaped end character, which it consumes.
// Raw bytes above 0x7F are read as UTF-8. False when end never comes.
bool UnescapeWineString(std::string_view& in, char end, std::u16string& out);

// FILETIME <-> the seconds since 1970 of a key header.
std::uint32_t FileTimeToUnixSeconds(std::uint64_t fileTime);
std::uint64_t UnixSecondsToFileTime(std::uint32_t seconds);

}  // namespace velt
