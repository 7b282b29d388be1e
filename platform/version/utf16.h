// UTF-16LE text of version blocks as the system's Windows-1252 text (the
// other way is velt::Cp1252ToUtf16).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velt::version {

// Converts little-endian UTF-16 code units, stopping at the first zero unit.
// A character without a Windows-1252 form becomes '?', as the A functions of
// Windows give it; lossless (when asked for) tells whether any did.
std::string Utf16ToCp1252(const std::uint8_t* units, std::size_t count, bool* lossless = nullptr);

}  // namespace velt::version
