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
    bool addable;
};
constexpr TypeEntry kTypes[] = {
    {REG_NONE, "REG_NONE", true},
    {REG_SZ, "REG_SZ", true},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ", true},
    {REG_BINARY, "REG_BINARY", true},
    {REG_DWORD, "REG_DWORD", true},
    {5, "REG_DWORD_BIG_ENDIAN", false},
    {6, "REG_LINK", false},
    {REG_MULTI_SZ, "REG_MULTI_SZ", true},
    {8, "REG_RESOURCE_LIST", false},
    {9, "REG_FULL_RESOURCE_DESCRIPTOR", false},
    {10, "REG_RESOURCE_REQUIREMENTS_LIST", false},
    {11, "REG_QWORD", false},
};

std::string Hex(std::string_view data) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : data) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view UpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }

bool ParseDword(std::string_view text, DWORD& value) {
    std::string s(text);
    if (s.empty() || s[0] == '-' || s[0] == '+' || s[0] == ' ') return false;
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(s.c_str(), &end, hex ? 16 : 10);
    if (errno || *end || v > 0xFFFFFFFFull) return false;
    value = static_cast<DWORD>(v);
    return true;
}
}  // namespace

std::string TypeName(DWORD type) {
    for (const auto& t : kTypes)
        if (t.type == type) return t.name;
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
                if (item.empty()) break;
                if (!out.empty()) out += "\\0";
                out += item;
                pos += item.size() + 1;
            }
            return out;
        }
        case REG_DWORD:
            if (data.size() == 4) {
                DWORD v = 0;
                for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[i]);
                char buf[16];
                std::snprintf(buf, sizeof buf, "0x%x", v);
                return buf;
            }
            return Hex(data);
        default:
            return Hex(data);
    }
}

bool MakeData(DWORD type, std::string_view text, std::string_view separator, std::string& data, std::string& error) {
    data.clear();
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            data.assign(text);
            data += '\0';
            return true;
        case REG_MULTI_SZ: {
            if (separator.empty()) separator = "\\0";
            std::size_t pos = 0;
            while (pos < text.size()) {
                std::size_t end = text.find(separator, pos);
                if (end == std::string_view::npos) end = text.size();
                if (end == pos) {
                    error = "Invalid syntax. Empty strings are not allowed in REG_MULTI_SZ data.";
                    return false;
                }
                data.append(text.substr(pos, end - pos));
                data += '\0';
                pos = end == text.size() ? end : end + separator.size();
                if (pos == text.size() && end != text.size()) {
                    error = "Invalid syntax. Empty strings are not allowed in REG_MULTI_SZ data.";
                    return false;
                }
            }
            data += '\0';
            return true;
        }
        case REG_DWORD: {
            DWORD v = 0;
            if (!text.empty() && !ParseDword(text, v)) {
                error = "Invalid syntax. Specify valid numeric value for '/d'.";
                return false;
            }
            for (int i = 0; i < 4; ++i) data += static_cast<char>((v >> (8 * i)) & 0xFF);
            return true;
        }
        default: {
            if (text.size() % 2) {
                error = "Invalid syntax. Specify valid hexadecimal value for '/d'.";
                return false;
            }
            for (std::size_t i = 0; i < text.size(); i += 2) {
                int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
                if (hi < 0 || lo < 0) {
                    error = "Invalid syntax. Specify valid hexadecimal value for '/d'.";
                    return false;
                }
                data += static_cast<char>(hi * 16 + lo);
            }
            return true;
        }
    }
}

}  // namespace veltreg
