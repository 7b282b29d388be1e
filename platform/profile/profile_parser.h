// The profile (INI) format as text: a pure function from the bytes of a file
// to its sections and keys, with the offsets that an edit needs. No I/O, so
// that the fuzz target and the benchmark can call it on any buffer.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace velt::profile {

// Files beyond this size are not parsed past it (nor read, see profile_file.h).
constexpr std::size_t kMaxProfileBytes = 128u * 1024 * 1024;

// A "name=value" line of a section, or a line without '=' (hasValue false),
// which Windows does not list and reads as missing. Offsets count from the
// start of the buffer; [lineBegin, lineEnd) includes the line's terminator.
struct KeyEntry {
    std::uint32_t nameOff, nameLen;
    std::uint32_t valueOff, valueLen;  // trimmed, quotes still on
    std::uint32_t lineBegin, lineEnd;
    std::uint32_t hash;                // NameHash of the name
    bool hasValue;
    bool terminated;                   // the line ends in CR, LF or CRLF
};

// A "[name]" line and what follows it up to the next header. Its keys are
// keys[firstKey, firstKey + keyCount), in file order.
struct SectionEntry {
    std::uint32_t nameOff, nameLen;
    std::uint32_t headerBegin, headerEnd;
    std::uint32_t end;                 // start of the next header line, or the end of the text
    std::uint32_t firstKey, keyCount;
    std::uint32_t hash;
    bool headerTerminated;
};

struct ProfileLayout {
    std::vector<SectionEntry> sections;
    std::vector<KeyEntry> keys;
    std::uint32_t size = 0;            // bytes taken into account (at most kMaxProfileBytes)
};

// Line ends are CRLF, LF or CR. A UTF-8 byte order mark at the start is
// skipped. Lines starting with ';' are comments; lines before the first
// section belong to none and are kept only as text. A header is '[' up to the
// last ']' of its line; a '[' line without ']' is an ordinary line.
ProfileLayout ParseProfile(std::string_view text);

// Case-insensitive (Windows-1252) hash and order of names.
std::uint32_t NameHash(std::string_view name);
int CompareNoCase(std::string_view a, std::string_view b);

// White space that Windows trims around names and values (0x1A is the old
// end-of-file mark that editors of the time left behind).
inline bool IsProfileSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a';
}
std::string_view TrimProfileSpace(std::string_view s);

// The value as Windows returns it: one pair of matching outer quotes
// ('"' or '\'') removed.
std::string_view StripOuterQuotes(std::string_view value);

}  // namespace velt::profile
