/*
 * Converts registry values between their stored bytes and the text typed or shown on a reg.exe
 * style command line. One table of types serves both directions of name lookup. For writing, a
 * type name is parsed first, and the resulting type decides how MakeData encodes the /d text; for
 * display, FormatData turns stored bytes back into text. The functions keep no state between calls
 * and report bad input through a false result, with MakeData also supplying the message.
 */
#include "tools/veltreg/reg_data.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/text.h"
#include "platform/registry/registry.h"

namespace veltreg {

namespace {
struct TypeEntry {
    DWORD type;
    const char* name;
    // Only ParseTypeName checks this flag: a type marked false is still shown by name but cannot
    // be chosen by name.
    bool addable;
};
constexpr TypeEntry kTypes[] = {
    {REG_NONE, "REG_NONE", true},
    {REG_SZ, "REG_SZ", true},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ", true},
    {REG_BINARY, "REG_BINARY", true},
    {REG_DWORD, "REG_DWORD", true},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN", true},
    {REG_LINK, "REG_LINK", false},
    {REG_MULTI_SZ, "REG_MULTI_SZ", true},
    {8, "REG_RESOURCE_LIST", false},
    {9, "REG_FULL_RESOURCE_DESCRIPTOR", false},
    {10, "REG_RESOURCE_REQUIREMENTS_LIST", false},
    {REG_QWORD, "REG_QWORD", true},
    {REG_DWORD, "REG_DWORD_LITTLE_ENDIAN", true},  // after REG_DWORD: names are looked up in order
};

// Two uppercase digits per byte, without separators. The unsigned loop variable keeps bytes from
// 0x80 up from becoming negative indexes.
std::string Hex(std::string_view data) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : data) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Without a zero byte, find gives npos and the whole view is returned, so unterminated data is
// handled too.
std::string_view UpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }

// A number as reg.exe reads /d: decimal, or hex after 0x. A QWORD may also
// be written -1 for all ones, as reg.exe takes it.
bool ParseNumber(std::string_view text, bool qword, unsigned long long& value) {
    std::string s(text);
    if (qword && s == "-1") {
        value = ~0ull;
        return true;
    }
    // strtoull would accept a sign and wrap a negative number round to a large one, so signs are
    // refused here, and again after 0x.
    if (s.empty() || s[0] == '-' || s[0] == '+' || s[0] == ' ') return false;
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (hex && (s[2] == '-' || s[2] == '+' || s[2] == ' ')) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(s.c_str(), &end, hex ? 16 : 10);
    // errno catches overflow of 64 bits, *end catches trailing characters, and the last test
    // limits a DWORD to 0xFFFFFFFF. A bare "0x" is read as decimal and fails at the x.
    if (errno || *end || (!qword && v > 0xFFFFFFFFull)) return false;
    value = v;
    return true;
}

// REG_MULTI_SZ items from /d: split at the separator (or at "\0" when
// there is none), no empty item but a trailing one; "" is one zero byte.
bool MakeMultiString(std::string_view text, bool hasSeparator, char separator, std::string& data) {
    data.clear();
    bool lastWasBreak = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool isBreak;
        if (!hasSeparator && text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '0') {
            isBreak = true;
            ++i;
        } else {
            isBreak = hasSeparator && text[i] == separator;
        }
        // An empty item: two breaks in a row, or a break then more text.
        if (!data.empty() && lastWasBreak && (isBreak || data.size() == 1)) return false;
        data += isBreak ? '\0' : text[i];
        lastWasBreak = isBreak;
    }
    // An item still open needs its own zero before the list's final one: a\0b becomes a, 0, b, 0,
    // 0, while a\0 already closed its item and gets just one more.
    bool open = !data.empty() && data.back() != '\0';
    data += '\0';
    if (open) data += '\0';
    return true;
}
}  // namespace

std::string TypeName(DWORD type) {
    for (const auto& t : kTypes)
        if (t.type == type) return t.name;
    // A type outside the table is shown as its number, so 12 gives 0xc.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", type);
    return buf;
}

bool ParseTypeName(std::string_view name, DWORD& type) {
    for (const auto& t : kTypes)
        if (t.addable && velt::EqualsNoCase(name, t.name)) {
            type = t.type;
            return true;
        }
    return false;
}

std::string FormatData(DWORD type, std::string_view data) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return std::string(UpToZero(data));
        case REG_MULTI_SZ: {
            std::string out;
            std::size_t pos = 0;
            while (pos < data.size()) {
                std::string_view item = UpToZero(data.substr(pos));
                // An empty item marks the end of the list; bytes after it are not shown.
                if (item.empty()) break;
                if (!out.empty()) out += "\\0";
                out += item;
                pos += item.size() + 1;
            }
            return out;
        }
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN:
        case REG_QWORD:
            if (data.size() == (type == REG_QWORD ? 8u : 4u)) {
                unsigned long long v = 0;
                // Runs from the last byte to the first because the lowest byte is stored first: 10
                // 00 00 00 gives 0x10. Data of the wrong size falls through to plain hex.
                for (std::size_t i = data.size(); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(data[i]);
                char buf[24];
                std::snprintf(buf, sizeof buf, "0x%llx", v);
                return buf;
            }
            return Hex(data);
        default:
            return Hex(data);
    }
}

// On false, data may already hold part of the result, so it is usable only after true.
bool MakeData(DWORD type, bool hasData, std::string_view text, bool hasSeparator, std::string_view separator,
              std::string& data, std::string& error) {
    data.clear();
    // A separator is refused for other types even if the text is valid. The length check also
    // makes separator[0] below valid.
    if (hasSeparator && (type != REG_MULTI_SZ || separator.size() != 1)) {
        error = "Invalid syntax. The separator must be a single character.";
        return false;
    }
    switch (type) {
        case REG_MULTI_SZ:
            if (!MakeMultiString(text, hasSeparator, hasSeparator ? separator[0] : 0, data)) {
                error = "Invalid syntax. Empty strings are not allowed in REG_MULTI_SZ data.";
                return false;
            }
            return true;
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN:
        case REG_QWORD: {
            // A QWORD without /d is 0; a DWORD needs its number.
            unsigned long long v = 0;
            bool qword = type == REG_QWORD;
            if ((hasData || !qword) && !ParseNumber(text, qword, v)) {
                error = "Invalid syntax. Specify valid numeric value for '/d'.";
                return false;
            }
            // REG_DWORD_BIG_ENDIAN is stored little endian, as reg.exe stores it.
            for (int i = 0; i < (qword ? 8 : 4); ++i) data += static_cast<char>((v >> (8 * i)) & 0xFF);
            return true;
        }
        case REG_BINARY: {
            // An odd count: the first digit stands alone, as "0D" would.
            std::string digits = text.size() % 2 ? "0" + std::string(text) : std::string(text);
            for (std::size_t i = 0; i < digits.size(); i += 2) {
                int hi = velt::HexDigit(digits[i]), lo = velt::HexDigit(digits[i + 1]);
                if (hi < 0 || lo < 0) {
                    error = "Invalid syntax. Specify valid hexadecimal value for '/d'.";
                    return false;
                }
                data += static_cast<char>(hi * 16 + lo);
            }
            return true;
        }
        default:
            // REG_SZ, REG_EXPAND_SZ and REG_NONE keep the text as a string.
            data.assign(text);
            // The terminator is part of the stored data, so empty text gives one zero byte, and
            // REG_NONE with the text a is later shown as 6100.
            data += '\0';
            return true;
    }
}

}  // namespace veltreg
