#include "platform/regtext/wine_reg_text.h"

#include <cstdio>

#include "platform/core/text.h"

namespace velt {

namespace {

constexpr DWORD kRegSz = 1;
constexpr DWORD kRegExpandSz = 2;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;
constexpr DWORD kRegMultiSz = 7;
constexpr std::uint64_t kEpochDiff = 116444736000000000ull;  // 1601 to 1970 in 100 ns

// Blanks of a hive line (a carriage return left by an editor among them).
constexpr std::string_view kBlanks = " \t\r";

std::string_view TrimLeft(std::string_view s) { return velt::TrimLeft(s, kBlanks); }
std::string_view TrimRight(std::string_view s) { return velt::TrimRight(s, kBlanks); }

bool Consume(std::string_view& s, std::string_view prefix) {
    if (s.substr(0, prefix.size()) != prefix) return false;
    s.remove_prefix(prefix.size());
    return true;
}

// Up to maxDigits hex digits; false when there is none.
bool ReadHex(std::string_view& s, std::size_t maxDigits, std::uint64_t& value) {
    value = 0;
    std::size_t n = 0;
    while (n < maxDigits && n < s.size() && HexDigit(s[n]) >= 0) value = value << 4 | HexDigit(s[n++]);
    s.remove_prefix(n);
    return n > 0;
}

void AppendUnit(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// One character of raw text: a UTF-8 sequence, or a lone byte taken as Latin-1.
char32_t ReadRawChar(std::string_view& in) {
    unsigned char c = static_cast<unsigned char>(in[0]);
    int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    if (extra && static_cast<std::size_t>(extra) < in.size()) {
        char32_t cp = c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra && ok; ++k) {
            unsigned char d = static_cast<unsigned char>(in[k]);
            ok = (d & 0xC0) == 0x80;
            cp = cp << 6 | (d & 0x3F);
        }
        if (ok && cp <= 0x10FFFF) {
            in.remove_prefix(extra + 1);
            return cp;
        }
    }
    in.remove_prefix(1);
    return c;
}

std::string Utf16Le(std::u16string_view s, bool terminate) {
    std::string out;
    out.reserve(2 * s.size() + 2);
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    if (terminate) out.append(2, '\0');
    return out;
}

std::u16string FromUtf16Le(std::string_view bytes) {
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return out;
}

bool IsStringType(DWORD type) { return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz; }

// The data part of a value line, after '='.
bool ParseData(std::string_view s, WineRegLine& line) {
    s = TrimLeft(s);
    if (Consume(s, "-")) {
        line.kind = WineRegLine::Kind::DeletedValue;
        return TrimLeft(s).empty();
    }
    std::uint64_t n = 0;
    DWORD type = kRegSz;
    if (Consume(s, "str(")) {
        if (!ReadHex(s, 8, n) || !Consume(s, "):")) return false;
        type = static_cast<DWORD>(n);
    }
    if (Consume(s, "\"")) {
        std::u16string str;
        if (!UnescapeWineString(s, '"', str)) return false;
        line.type = type;
        line.data = Utf16Le(str, true);
        return true;
    }
    if (type != kRegSz) return false;
    if (Consume(s, "dword:")) {
        if (!ReadHex(s, 8, n) || !TrimLeft(s).empty()) return false;
        line.type = kRegDword;
        line.data.clear();
        for (int i = 0; i < 4; ++i) line.data += static_cast<char>(n >> (8 * i) & 0xFF);
        return true;
    }
    if (Consume(s, "hex:")) {
        type = kRegBinary;
    } else if (Consume(s, "hex(")) {
        if (!ReadHex(s, 8, n) || !Consume(s, "):")) return false;
        type = static_cast<DWORD>(n);
    } else {
        return false;
    }
    line.type = type;
    line.data.clear();
    for (;;) {
        s = TrimLeft(s);
        if (s.empty()) return true;
        if (!ReadHex(s, 2, n)) return false;
        line.data += static_cast<char>(n);
        s = TrimLeft(s);
        if (!s.empty() && !Consume(s, ",")) return false;
    }
}

// A value line, its continuations already joined.
bool ParseValue(std::string_view s, WineRegLine& line) {
    if (Consume(s, "@")) {
        line.name.clear();
    } else if (!Consume(s, "\"") || !UnescapeWineString(s, '"', line.name)) {
        return false;
    }
    s = TrimLeft(s);
    if (!Consume(s, "=")) return false;
    line.kind = WineRegLine::Kind::Value;
    return ParseData(s, line);
}

// "[path] stamp": the names between the brackets and the number after them.
bool ParseHeader(std::string_view s, WineRegBlock& block) {
    if (!Consume(s, "[")) return false;
    std::u16string full;
    if (!UnescapeWineString(s, ']', full)) return false;
    block.path.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= full.size(); ++i) {
        if (i == full.size() || full[i] == u'\\') {
            if (i > start) block.path.push_back(full.substr(start, i - start));
            start = i + 1;
        }
    }
    s = TrimLeft(s);
    std::uint32_t stamp = 0;
    while (!s.empty() && s[0] >= '0' && s[0] <= '9') stamp = stamp * 10 + static_cast<std::uint32_t>(s[0] - '0'), s.remove_prefix(1);
    block.stamp = stamp;
    return true;
}

bool EndsWithBackslash(std::string_view s) {
    s = TrimRight(s);
    return !s.empty() && s.back() == '\\';
}

// "name"=hex...: a value whose data may go on over several lines.
bool IsHexValue(std::string_view s) {
    std::u16string name;
    if (!Consume(s, "@") && !(Consume(s, "\"") && UnescapeWineString(s, '"', name))) return false;
    s = TrimLeft(s);
    if (!Consume(s, "=")) return false;
    return TrimLeft(s).substr(0, 3) == "hex";
}

void ClassifyLine(WineRegLine& line, std::string_view content) {
    std::string_view s = content;
    std::uint64_t n = 0;
    if (Consume(s, "#time=")) {
        if (ReadHex(s, 16, n) && TrimLeft(s).empty()) {
            line.kind = WineRegLine::Kind::Time;
            line.time = n;
        }
    } else if (Consume(s, "#class=\"")) {
        if (UnescapeWineString(s, '"', line.keyClass)) line.kind = WineRegLine::Kind::Class;
    } else if (TrimRight(content) == "#link") {
        line.kind = WineRegLine::Kind::Link;
    } else if (!content.empty() && (content[0] == '"' || content[0] == '@')) {
        if (!ParseValue(content, line)) {
            WineRegLine other;
            other.text = std::move(line.text);
            other.dangling = line.dangling;
            line = std::move(other);
        }
    }
}

}  // namespace

bool UnescapeWineString(std::string_view& in, char end, std::u16string& out) {
    out.clear();
    while (!in.empty()) {
        char c = in[0];
        if (c == end) {
            in.remove_prefix(1);
            return true;
        }
        if (c != '\\') {
            if (static_cast<unsigned char>(c) < 0x80) {
                out += static_cast<char16_t>(c);
                in.remove_prefix(1);
            } else {
                AppendUnit(out, ReadRawChar(in));
            }
            continue;
        }
        in.remove_prefix(1);
        if (in.empty()) break;
        c = in[0];
        std::uint64_t n = 0;
        switch (c) {
            case 'a': out += u'\a'; break;
            case 'b': out += u'\b'; break;
            case 'e': out += char16_t{27}; break;
            case 'f': out += u'\f'; break;
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case 'v': out += u'\v'; break;
            case 'x':
                in.remove_prefix(1);
                if (ReadHex(in, 4, n))
                    out += static_cast<char16_t>(n);
                else
                    out += u'x';
                continue;
            default:
                if (c >= '0' && c <= '7') {
                    std::size_t k = 0;
                    while (k < 3 && k < in.size() && in[k] >= '0' && in[k] <= '7') n = n * 8 + (in[k++] - '0');
                    in.remove_prefix(k);
                    out += static_cast<char16_t>(n);
                    continue;
                }
                if (static_cast<unsigned char>(c) >= 0x80) {
                    AppendUnit(out, ReadRawChar(in));
                    continue;
                }
                out += static_cast<char16_t>(c);
        }
        in.remove_prefix(1);
    }
    return false;
}

std::string EscapeWineString(std::u16string_view s, std::string_view escape) {
    static const char kEscapes[33] = ".......abtnvfr.............e....";
    std::string out;
    out.reserve(s.size());
    char buf[16];
    for (std::size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        bool more = i + 1 < s.size();
        if (c > 127) {
            // A hex digit after the escape would be read as part of it.
            bool digitNext = more && s[i + 1] < 128 && HexDigit(static_cast<char>(s[i + 1])) >= 0;
            std::snprintf(buf, sizeof buf, digitNext ? "\\x%04x" : "\\x%x", static_cast<unsigned>(c));
            out += buf;
        } else if (c < 32) {
            if (kEscapes[c] != '.') {
                out += '\\';
                out += kEscapes[c];
            } else {
                bool octalNext = more && s[i + 1] >= '0' && s[i + 1] <= '7';
                std::snprintf(buf, sizeof buf, octalNext ? "\\%03o" : "\\%o", static_cast<unsigned>(c));
                out += buf;
            }
        } else {
            if (c == '\\' || escape.find(static_cast<char>(c)) != std::string_view::npos) out += '\\';
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::uint32_t FileTimeToUnixSeconds(std::uint64_t fileTime) {
    return fileTime <= kEpochDiff ? 0 : static_cast<std::uint32_t>((fileTime - kEpochDiff) / 10000000u);
}

std::uint64_t UnixSecondsToFileTime(std::uint32_t seconds) {
    return static_cast<std::uint64_t>(seconds) * 10000000u + kEpochDiff;
}

std::string WineRegistryPreamble(std::string_view root, std::string_view arch) {
    std::string out = "WINE REGISTRY Version 2\n;; All keys relative to ";
    out += root;
    out += "\n\n";
    if (!arch.empty()) {
        out += "#arch=";
        out += arch;
        out += "\n";
    }
    return out;
}

std::string FormatWineKeyHeader(const std::vector<std::u16string>& path, std::uint64_t fileTime) {
    std::string out = "[";
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i) out += "\\\\";
        out += EscapeWineString(path[i], "[]");
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "] %u\n#time=%x%08x\n", FileTimeToUnixSeconds(fileTime),
                  static_cast<unsigned>(fileTime >> 32), static_cast<unsigned>(fileTime & 0xFFFFFFFFu));
    return out + buf;
}

std::string FormatWineClass(std::u16string_view keyClass) {
    return "#class=\"" + EscapeWineString(keyClass, "\"") + "\"\n";
}

std::string FormatWineValue(std::u16string_view name, DWORD type, std::string_view data) {
    std::string out = name.empty() ? "@=" : "\"" + EscapeWineString(name, "\"") + "\"=";
    char buf[32];
    // Strings only when they end in their zero, as Wine keeps them readable.
    if (IsStringType(type) && data.size() >= 2 && data.size() % 2 == 0 && data[data.size() - 1] == 0 &&
        data[data.size() - 2] == 0) {
        if (type != kRegSz) {
            std::snprintf(buf, sizeof buf, "str(%x):", static_cast<unsigned>(type));
            out += buf;
        }
        std::u16string s = FromUtf16Le(data.substr(0, data.size() - 2));
        return out + "\"" + EscapeWineString(s, "\"") + "\"\n";
    }
    if (type == kRegDword && data.size() == 4) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(data[i]);
        std::snprintf(buf, sizeof buf, "dword:%08x\n", v);
        return out + buf;
    }
    if (type == kRegBinary) {
        out += "hex:";
    } else {
        std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(type));
        out += buf;
    }
    // Wine counts the columns of the name and of each byte with its comma,
    // and breaks the line once past 76.
    std::size_t count = out.size();
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(data[i]));
        out += buf;
        count += 2;
        if (i + 1 < data.size()) {
            out += ',';
            if (++count > 76) {
                out += "\\\n  ";
                count = 2;
            }
        }
    }
    return out + "\n";
}

bool ParseWineRegistry(std::string_view text, WineRegDocument& doc, std::string& error) {
    doc = WineRegDocument{};
    // A last line without its line end gets one, so that lines can move.
    std::string terminated;
    if (!text.empty() && text.back() != '\n') {
        terminated = std::string(text) + '\n';
        text = terminated;
        doc.finalNewline = false;
    }
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t nl = text.find('\n', pos);
        std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(pos, next - pos));
        pos = next;
    }
    auto content = [](std::string_view line) {
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };
    if (lines.empty() || TrimRight(content(lines[0])) != "WINE REGISTRY Version 2") {
        error = "not a registry file of Wine (no \"WINE REGISTRY Version 2\" line)";
        return false;
    }
    WineRegBlock* block = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view c = content(lines[i]);
        if (!c.empty() && c[0] == '[') {
            WineRegBlock b;
            if (ParseHeader(c, b)) {
                b.header = std::string(lines[i]);
                doc.blocks.push_back(std::move(b));
                block = &doc.blocks.back();
                continue;
            }
        }
        if (!block) {
            if (TrimRight(c) == "#arch=win64") doc.win64 = true;
            doc.preamble += lines[i];
            continue;
        }
        WineRegLine line;
        line.text = std::string(lines[i]);
        if (IsHexValue(c)) {
            // Hex data goes on while a line of it ends in a backslash (as
            // Wine reads it, only hex data does).
            std::string joined(c);
            std::string_view piece = c;
            while (EndsWithBackslash(piece) && i + 1 < lines.size()) {
                joined.resize(joined.size() - (piece.size() - TrimRight(piece).size()) - 1);
                ++i;
                line.text += lines[i];
                piece = TrimLeft(content(lines[i]));
                joined += piece;
            }
            line.dangling = EndsWithBackslash(piece);
            ClassifyLine(line, joined);
        } else {
            ClassifyLine(line, c);
        }
        block->lines.push_back(std::move(line));
    }
    return true;
}

}  // namespace velt
