// Windows-1252 <-> UTF-8, the only text conversion of the system.
// The system's strings hold Windows-1252 bytes; host file names and the
// screen want Unicode. Conversions happen only inside platform/.
#pragma once

#include <string>
#include <string_view>

namespace velt {

// Every Windows-1252 byte maps to a code point; the five holes (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 control of the same number, as Windows does.
char32_t Cp1252ToCodePoint(unsigned char c);
std::string Cp1252ToUtf8(std::string_view cp1252);

// Characters without a Windows-1252 form become '?', as WideCharToMultiByte
// does by default. Malformed UTF-8 bytes are taken as Latin-1.
std::string Utf8ToCp1252(std::string_view utf8);

// UTF-16 (code units in host order) <-> Windows-1252. A character without a
// Windows-1252 form, a surrogate pair included, becomes one '?'.
std::string Utf16ToCp1252(std::u16string_view utf16);
std::u16string Cp1252ToUtf16(std::string_view cp1252);

// ASCII-only case folding, as the system's comparisons of names need.
char AsciiUpper(char c);
// Upper case of a Windows-1252 letter (ASCII and the accented letters).
char Cp1252Upper(char c);
char AsciiLower(char c);
std::string ToUpperAscii(std::string_view s);
// Compares the way Windows compares file, section and key names: letters
// of Windows-1252 without regard to case.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The value of a hexadecimal digit (either case), or -1.
int HexDigit(char c);
// The text without the given blank characters at its start or end.
std::string_view TrimLeft(std::string_view s, std::string_view blanks);
std::string_view TrimRight(std::string_view s, std::string_view blanks);

}  // namespace velt
