#include "platform/version/utf16.h"

#include "platform/core/text.h"

namespace velt::version {

namespace {

// The Windows-1252 byte of a code point, or -1 when there is none.
int Cp1252Byte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    // These bytes follow no formula, so the table is searched backwards: U+20AC is found at byte
    // 0x80.
    for (int b = 0x80; b < 0xA0; ++b)
        if (Cp1252ToCodePoint(static_cast<unsigned char>(b)) == cp) return b;
    return -1;
}

}  // namespace

std::string Utf16ToCp1252(const std::uint8_t* units, std::size_t count, bool* lossless) {
    std::string out;
    bool exact = true;
    for (std::size_t i = 0; i < count; ++i) {
        char32_t u = static_cast<char32_t>(units[2 * i] | (units[2 * i + 1] << 8));
        if (u == 0) break;
        // The test on i + 1 keeps the low half inside count. A surrogate without its partner stays
        // as it is, finds no byte and becomes '?'.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count) {
            char32_t lo = static_cast<char32_t>(units[2 * i + 2] | (units[2 * i + 3] << 8));
            if (lo >= 0xDC00 && lo < 0xE000) {
                // A pair is one character beyond the basic plane: one '?'.
                ++i;
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            }
        }
        int b = Cp1252Byte(u);
        if (b < 0) {
            exact = false;
            b = '?';
        }
        out += static_cast<char>(b);
    }
    if (lossless) *lossless = exact;
    return out;
}

}  // namespace velt::version
