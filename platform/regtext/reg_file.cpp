/*
 * Translates between the text of .reg files and lists of operations or keys. For reading,
 * ParseRegFile() lets Parser cut the text into lines, check the header and walk the lines; a key
 * line sets currentKey_, which the value lines below it take as theirs, and hex data may pull in
 * further lines through the shared index next_. The first error ends the walk and empties the
 * result. For writing, WriteRegFile() puts out the REGEDIT4 form, and AppendValue() picks a quoted
 * string, a dword or a hex list by type and data.
 */
#include "platform/regtext/reg_file.h"

#include <cstdio>

#include "platform/core/text.h"
#include "platform/regtext/key_path.h"

namespace velt {

namespace {

constexpr DWORD kRegSz = 1;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;

// Blanks of a .reg line.
constexpr std::string_view kBlanks = " \t";

std::string_view TrimLeft(std::string_view s) { return velt::TrimLeft(s, kBlanks); }
std::string_view TrimRight(std::string_view s) { return velt::TrimRight(s, kBlanks); }

// Reads 1 to maxDigits hex digits that make up all of s.
bool ParseHexNumber(std::string_view s, std::size_t maxDigits, DWORD& value) {
    // The callers allow at most 8 digits, which just fill the 32 bits of a DWORD. "1f" gives 1 *
    // 16 + 15 = 31.
    if (s.empty() || s.size() > maxDigits) return false;
    value = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) return false;
        value = (value << 4) | static_cast<DWORD>(d);
    }
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// What ends a value's data: nothing, or blanks and a ';' comment.
bool IsLineEnd(std::string_view rest) {
    rest = TrimLeft(rest);
    return rest.empty() || rest.front() == ';';
}

// UTF-16LE string data of a version 5 file, as Windows-1252 text.
std::string Utf16LeToCp1252(std::string_view bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return Utf16ToCp1252(units);
}

// Holds views into the text given to the constructor, so that text must outlive the parser.
// Operations go into the caller's vector line by line, so after a failure it still holds those
// from before the bad line until ParseRegFile() clears it.
class Parser {
public:
    Parser(std::string_view text, std::vector<RegFileOp>& ops) : ops_(ops) { SplitLines(text); }

    bool Run(std::string& error) {
        bool ok = Parse();
        if (!ok) error = error_;
        return ok;
    }

private:
    void SplitLines(std::string_view text) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            bool last = end == std::string_view::npos;
            if (last) end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            // The empty piece after a final line break is no line: "a\r\nb\n" gives a and b. Empty
            // text still gives one empty line, and the header check then fails on it.
            if (!(last && line.empty() && start > 0)) lines_.push_back(line);
            if (last) break;
            start = end + 1;
        }
    }

    bool Fail(int line, const std::string& message) {
        error_ = "Line " + std::to_string(line) + ": " + message;
        return false;
    }

    // The headers Windows' importer takes in a file of single bytes: its
    // own two, after blanks. Any other "REGEDIT..." line is a file of the
    // oldest kind, which it takes and imports nothing from.
    bool ParseHeader(bool& importNothing) {
        importNothing = false;
        std::string_view first = lines_.empty() ? std::string_view() : TrimRight(TrimLeft(lines_[0]));
        if (first == "REGEDIT4") return true;
        if (first == "Windows Registry Editor Version 5.00") {
            // FinishString() reads this flag: string data written as hex is UTF-16 in such a file
            // and single bytes in a REGEDIT4 one.
            utf16Strings_ = true;
            return true;
        }
        if (first.substr(0, 7) == "REGEDIT") {
            importNothing = true;
            return true;
        }
        return Fail(1, "the file does not start with REGEDIT4");
    }

    bool Parse() {
        bool importNothing;
        if (!ParseHeader(importNothing)) return false;
        if (importNothing) return true;
        for (next_ = 1; next_ < lines_.size();) {
            int line = static_cast<int>(next_) + 1;
            std::string_view s = TrimRight(TrimLeft(lines_[next_++]));
            if (s.empty() || s.front() == ';' || s.front() == '#') continue;
            if (s.front() == '[') {
                if (!ParseKeyLine(s, line)) return false;
            } else if (s.front() == '"' || s.front() == '@') {
                if (!ParseValueLine(s, line)) return false;
            } else {
                return Fail(line, "expected a [key] or a value");
            }
        }
        return true;
    }

    bool ParseKeyLine(std::string_view s, int line) {
        // Only the last character has to be ], so a ] inside the name belongs to it: [HKLM\a]b]
        // names a]b.
        if (s.size() < 2 || s.back() != ']') return Fail(line, "the key name does not end with ]");
        std::string_view inner = s.substr(1, s.size() - 2);
        bool remove = !inner.empty() && inner.front() == '-';
        if (remove) inner.remove_prefix(1);
        if (inner.find('\0') != std::string_view::npos) return Fail(line, "the key name holds a zero byte");
        std::string below;
        switch (SplitRootPath(inner, below)) {
            case RegRoot::LocalMachine: break;
            case RegRoot::CurrentUser:
            case RegRoot::Other: return Fail(line, "only keys of HKEY_LOCAL_MACHINE can be imported");
            case RegRoot::Invalid: return Fail(line, "unknown root key");
        }
        RegFileOp op;
        op.kind = remove ? RegFileOp::Kind::DeleteKey : RegFileOp::Kind::CreateKey;
        op.line = line;
        if (!SplitKeyPath(below, op.key)) return Fail(line, "the key path has an empty name");
        // An empty path is the root itself; [HKLM] may stand as a key for values, but not be
        // deleted.
        if (remove && op.key.empty()) return Fail(line, "HKEY_LOCAL_MACHINE cannot be deleted");
        // After a deleted key there is no current key, so a value line fails until the next key
        // line.
        haveKey_ = !remove;
        currentKey_ = op.key;
        ops_.push_back(std::move(op));
        return true;
    }

    // A quoted name or string from s[pos] (the opening quote), with the
    // escapes \\ and \"; pos ends after the closing quote.
    bool ParseQuoted(std::string_view s, std::size_t& pos, std::string& out, int line) {
        out.clear();
        // Steps over the opening quote unchecked, so the caller must have seen it at s[pos].
        // Between the quotes, a\\b comes out as a\b.
        ++pos;
        while (pos < s.size()) {
            char c = s[pos++];
            if (c == '"') return true;
            if (c == '\\') {
                if (pos >= s.size()) break;
                char e = s[pos++];
                if (e != '\\' && e != '"') return Fail(line, std::string("unknown escape \\") + e);
                out += e;
            } else {
                out += c;
            }
        }
        return Fail(line, "a quoted text has no closing quote");
    }

    bool ParseValueLine(std::string_view s, int line) {
        if (!haveKey_) return Fail(line, "a value comes before any [key]");
        RegFileOp op;
        op.key = currentKey_;
        op.line = line;
        std::size_t pos = 0;
        if (s.front() == '@') {
            // @ leaves op.name empty, which stands for the default value; an empty quoted name
            // gives the same.
            pos = 1;
        } else if (!ParseQuoted(s, pos, op.name, line)) {
            return false;
        }
        if (op.name.find('\0') != std::string::npos) return Fail(line, "the value name holds a zero byte");
        std::string_view rest = TrimLeft(s.substr(pos));
        if (rest.empty() || rest.front() != '=') return Fail(line, "expected = after the value name");
        rest = TrimLeft(rest.substr(1));
        if (!rest.empty() && rest.front() == '-' && IsLineEnd(rest.substr(1))) {
            op.kind = RegFileOp::Kind::DeleteValue;
        } else if (!ParseData(rest, line, op)) {
            return false;
        }
        ops_.push_back(std::move(op));
        return true;
    }

    bool ParseData(std::string_view rest, int line, RegFileOp& op) {
        op.kind = RegFileOp::Kind::SetValue;
        if (!rest.empty() && rest.front() == '"') {
            std::size_t pos = 0;
            if (!ParseQuoted(rest, pos, op.data, line)) return false;
            // The end is looked for after the closing quote, so a ; inside the string is no
            // comment.
            if (!IsLineEnd(rest.substr(pos))) return Fail(line, "unexpected text after the string");
            // The terminating zero is part of the data: "ab" stores 3 bytes.
            op.data += '\0';
            op.type = kRegSz;
            return true;
        }
        if (StartsWithNoCase(rest, "dword:")) {
            // Blanks may stand before and after the digits, and a comment after.
            std::string_view digits = TrimLeft(rest.substr(6));
            // For "dword:10 ; note" this cuts digits to 10 and leaves " ; note" for IsLineEnd();
            // the value is 16.
            std::size_t end = digits.find_first_of(" \t;");
            std::string_view after = end == std::string_view::npos ? std::string_view() : digits.substr(end);
            digits = digits.substr(0, end);
            DWORD v;
            if (!ParseHexNumber(digits, 8, v) || !IsLineEnd(after))
                return Fail(line, "dword: needs one to eight hex digits");
            op.type = kRegDword;
            // Lowest byte first: dword:00000010 becomes 10 00 00 00.
            for (int i = 0; i < 4; ++i) op.data += static_cast<char>((v >> (8 * i)) & 0xFF);
            return true;
        }
        if (StartsWithNoCase(rest, "hex:")) {
            op.type = kRegBinary;
            return ParseHexList(rest.substr(4), line, op.data);
        }
        if (StartsWithNoCase(rest, "hex(")) {
            // In "hex(7):41" close is 5, so the type is the one character at index 4 and the bytes
            // begin at 7. The test of close + 1 against the size guards the look at the colon.
            std::size_t close = rest.find(')');
            if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':' ||
                !ParseHexNumber(rest.substr(4, close - 4), 8, op.type))
                return Fail(line, "hex(N): needs a hex type number");
            if (!ParseHexList(rest.substr(close + 2), line, op.data)) return false;
            FinishString(op);
            return true;
        }
        return Fail(line, "unknown kind of value data");
    }

    // String data written as hex: UTF-16 in a version 5 file; REG_EXPAND_SZ
    // and REG_MULTI_SZ without their final zero get one, as Windows adds it.
    void FinishString(RegFileOp& op) {
        bool expandOrMulti = op.type == 2 || op.type == 7;
        if (!expandOrMulti && op.type != kRegSz) return;
        // Conversion comes before the test for the zero, which looks at single bytes: in a version
        // 5 file hex(2):41,00 becomes A and then gets its zero, 2 bytes in all. Without the
        // conversion, the 00 of the A would pass for a terminator.
        if (utf16Strings_) op.data = Utf16LeToCp1252(op.data);
        if (expandOrMulti && !op.data.empty() && op.data.back() != '\0') op.data += '\0';
    }

    // Comma-separated bytes. A line that ends with ",\" goes on in the next
    // one (a ';' comment may follow the backslash, and blank and ';'
    // comment lines may come between); a ';' comment may end the list.
    bool ParseHexList(std::string_view first, int line, std::string& out) {
        // All pieces are joined into one list before bytes are read. Errors carry the number of
        // the value's first line, also when the bad byte stands in a later one.
        std::string joined;
        std::string_view part = first;
        for (;;) {
            std::size_t semicolon = part.find(';');
            std::string_view body = TrimRight(part.substr(0, semicolon));
            if (body.empty() || body.back() != '\\') {
                joined += body;
                break;
            }
            body.remove_suffix(1);
            body = TrimRight(body);
            // Without the comma, 01 at the end of one line and 02 at the start of the next would
            // join to 0102.
            if (!body.empty() && body.back() != ',' && !TrimLeft(body).empty())
                return Fail(line, "a continued line of hex bytes must end with a comma before the backslash");
            joined += body;
            // The next line that is neither blank nor a comment goes on.
            std::string_view nextLine;
            bool found = false;
            // Each line looked at is used up through next_, so Parse() does not meet the
            // continuation again as a line of its own.
            while (next_ < lines_.size()) {
                std::string_view candidate = TrimLeft(lines_[next_++]);
                if (TrimRight(candidate).empty() || candidate.front() == ';') continue;
                nextLine = candidate;
                found = true;
                break;
            }
            if (!found) break;  // the file may end right after a continuation
            if (nextLine.front() == '#' || nextLine.front() == ',')
                return Fail(line, "bad hex byte \"" + std::string(TrimRight(nextLine.substr(0, 1))) + "\"");
            part = nextLine;
        }
        std::string_view list = TrimRight(TrimLeft(joined));
        out.clear();
        if (list.empty()) return true;
        // One trailing comma is allowed: "01,02," gives 2 bytes, while "01,," leaves an empty item
        // that fails.
        if (list.back() == ',') list.remove_suffix(1);
        std::size_t start = 0;
        while (true) {
            std::size_t comma = list.find(',', start);
            std::string_view item = TrimRight(TrimLeft(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
            DWORD byte;
            if (!ParseHexNumber(item, 2, byte)) return Fail(line, "bad hex byte \"" + std::string(item) + "\"");
            out += static_cast<char>(byte);
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        return true;
    }

    std::vector<std::string_view> lines_;
    std::size_t next_ = 0;
    std::vector<RegFileOp>& ops_;
    std::vector<std::string> currentKey_;
    bool haveKey_ = false;
    bool utf16Strings_ = false;
    std::string error_;
};

// ParseQuoted() knows no escape for a line break, and SplitLines() cuts before quotes are looked
// at, so such text cannot be quoted.
bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// A string that "..." gives back byte for byte: one terminating zero, no
// other zero, and no line break.
bool IsPlainString(std::string_view data) {
    // Data without its zero must go out as hex, because ParseData() adds one to each quoted
    // string.
    if (data.empty() || data.back() != '\0') return false;
    std::string_view body = data.substr(0, data.size() - 1);
    return body.find('\0') == std::string_view::npos && !HasLineBreak(body);
}

// Hex bytes wrapped as the registry editor does: lines of at most 80
// characters, continued with a backslash and two blanks.
void AppendHexList(std::string& out, std::size_t column, std::string_view data) {
    static const char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(data[i]);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
        column += 2;
        if (i + 1 < data.size()) {
            out += ',';
            ++column;
            // A line is broken once it passes 76 characters, so after at most 79 the backslash
            // makes 80. A continuation line starts at 2 and takes 25 bytes: 2 + 25 * 3 = 77, and
            // 78 with the backslash. A long value name can make the first line longer.
            if (column > 76) {
                out += "\\\r\n  ";
                column = 2;
            }
        }
    }
}

void AppendValue(std::string& out, const RegFileValue& v) {
    std::size_t start = out.size();
    out += v.name.empty() ? std::string("@") : Quote(v.name);
    out += '=';
    // This case must be caught first, since IsPlainString() rejects empty data and the value would
    // become an empty hex(1): list.
    if (v.type == kRegSz && v.data.empty()) {
        out += "\"\"";  // as Windows exports it; it reads back as one zero byte
    } else if (v.type == kRegSz && IsPlainString(v.data)) {
        out += Quote(std::string_view(v.data).substr(0, v.data.size() - 1));
    } else if (v.type == kRegDword && v.data.size() == 4) {
        DWORD n = 0;
        // The last byte is the highest: 10 00 00 00 gives 0x10, written as dword:00000010.
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[i]);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        out += buf;
    } else {
        // A dword that is not 4 bytes long also comes here, as hex(4):, and so do strings that
        // quoting would not keep.
        if (v.type == kRegBinary) {
            out += "hex:";
        } else {
            char buf[20];
            std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
            out += buf;
        }
        AppendHexList(out, out.size() - start, v.data);
    }
    out += "\r\n";
}

}  // namespace

bool ParseRegFile(std::string_view text, std::vector<RegFileOp>& ops, std::string& error) {
    ops.clear();
    Parser parser(text, ops);
    if (parser.Run(error)) return true;
    ops.clear();
    return false;
}

bool WriteRegFile(const std::vector<RegFileKey>& keys, std::string& text, std::string& error) {
    std::string out = "REGEDIT4\r\n";
    for (const auto& key : keys) {
        if (HasLineBreak(key.path)) {
            error = "the key name \"" + key.path + "\" holds a line break";
            return false;
        }
        // The path is written as it stands, without escapes, and must begin with its root name for
        // ParseKeyLine() to accept it.
        out += "\r\n[" + key.path + "]\r\n";
        for (const auto& v : key.values) {
            if (HasLineBreak(v.name)) {
                error = "the value name \"" + v.name + "\" holds a line break";
                return false;
            }
            AppendValue(out, v);
        }
    }
    out += "\r\n";
    // text is assigned only at the end, so on failure it keeps what it held, and error tells which
    // name was to blame.
    text = std::move(out);
    return true;
}

}  // namespace velt
