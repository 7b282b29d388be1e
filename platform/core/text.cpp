/*
 * Converts text between the Windows-1252 bytes the system keeps and the Unicode of the host, and
 * folds, compares and trims such bytes. Both directions meet at the code point: Cp1252ToCodePoint
 * and FromCodePoint share the table kHigh, and the UTF-8 and UTF-16 functions add the encoding
 * around them. The functions keep no state and use no locale, so their results depend on the
 * arguments alone.
 */
#include "platform/core/text.h"

namespace velt {

namespace {
// Code points of the bytes 0x80 to 0x9F in order, so the index is the byte minus 0x80: the euro
// sign 0x20AC is entry 0, byte 0x80. Moving an entry would change both directions.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char FromCodePoint(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}
}  // namespace

char32_t Cp1252ToCodePoint(unsigned char c) {
    if (c >= 0x80 && c < 0xA0) return kHigh[c - 0x80];
    return c;
}

std::string Cp1252ToUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size() + in.size() / 4);
    for (unsigned char c : in) AppendUtf8(out, Cp1252ToCodePoint(c));
    return out;
}

std::string Utf8ToCp1252(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        // A sequence cut off by the end of the text counts as malformed too, which keeps the loop
        // below inside the input.
        if (c < 0x80 || extra == 0 || i + extra >= in.size()) {
            // ASCII, or a byte that starts no valid sequence: take it as Latin-1.
            out += c < 0x80 ? static_cast<char>(c) : FromCodePoint(c);
            ++i;
            continue;
        }
        // Strips the length bits from the lead byte. For C3 A9, extra is 1 and the mask 0x1F, so
        // cp goes from 3 to (3 << 6) | 0x29 = 0xE9.
        char32_t cp = c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(in[i + k]);
            if ((d & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {
            // Just the lead byte is consumed, so what follows is read afresh: C3 41 gives two
            // characters, 0xC3 and "A".
            out += FromCodePoint(c);
            ++i;
            continue;
        }
        out += FromCodePoint(cp);
        i += extra + 1;
    }
    return out;
}

std::string Utf16ToCp1252(std::u16string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char16_t c = in[i];
        // Steps over the low half while c keeps the high one, so a pair gives one '?'; a lone
        // surrogate gives one as well.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) ++i;
        out += c >= 0xD800 && c < 0xE000 ? '?' : FromCodePoint(c);
    }
    return out;
}

std::u16string Cp1252ToUtf16(std::string_view in) {
    std::u16string out;
    out.reserve(in.size());
    for (unsigned char c : in) out += static_cast<char16_t>(Cp1252ToCodePoint(c));
    return out;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

char Cp1252Upper(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    // 0xF7 is the division sign; minus 32 it would turn into the multiplication sign 0xD7.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 32);
    // The capitals of these four do not lie 32 below: three are 16 below, and 0xFF minus 32 would
    // be 0xDF, the sharp s.
    switch (c) {
        case 0x9A: return static_cast<char>(0x8A);  // š
        case 0x9C: return static_cast<char>(0x8C);  // œ
        case 0x9E: return static_cast<char>(0x8E);  // ž
        case 0xFF: return static_cast<char>(0x9F);  // ÿ
        default: return ch;
    }
}

std::string ToUpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Cp1252Upper(a[i]) != Cp1252Upper(b[i])) return false;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The result points into s and lives no longer than its storage; text of blanks alone gives an
// empty view.
std::string_view TrimLeft(std::string_view s, std::string_view blanks) {
    const std::size_t first = s.find_first_not_of(blanks);
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

std::string_view TrimRight(std::string_view s, std::string_view blanks) {
    const std::size_t last = s.find_last_not_of(blanks);
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

}  // namespace velt
