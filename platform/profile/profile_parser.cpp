/*
 * Turns profile text into flat arrays of sections and keys that hold offsets into the buffer, not
 * copies of the text. ParseProfile makes one pass, line by line: a header closes the section
 * before it and opens a new one, and any other line that is neither blank nor a comment becomes a
 * key of the open section. Names are hashed as they are found, through the same upper-case table
 * that CompareNoCase uses, so names that compare equal have equal hashes. The offsets are valid
 * only for the buffer that was parsed.
 */
#include "platform/profile/profile_parser.h"

#include <cstring>

#include "platform/core/text.h"

namespace velt::profile {

namespace {
// Cp1252Upper as a table: names are folded on every lookup.
struct UpperTable {
    unsigned char map[256];
    UpperTable() {
        for (int c = 0; c < 256; ++c) map[c] = static_cast<unsigned char>(Cp1252Upper(static_cast<char>(c)));
    }
};
const unsigned char* Upper() {
    // Built on the first call; C++ makes this initialization safe between threads.
    static const UpperTable table;
    return table.map;
}
}  // namespace

// 32-bit FNV-1a over the upper-cased bytes; the multiplication wraps modulo 2^32 by design.
std::uint32_t NameHash(std::string_view name) {
    const unsigned char* up = Upper();
    std::uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= up[static_cast<unsigned char>(c)];
        h *= 16777619u;
    }
    return h;
}

// Compares as unsigned bytes, and a name that is a prefix of the other comes first: "Ab" against
// "abc" gives -1.
int CompareNoCase(std::string_view a, std::string_view b) {
    const unsigned char* up = Upper();
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = up[static_cast<unsigned char>(a[i])];
        unsigned char y = up[static_cast<unsigned char>(b[i])];
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string_view TrimProfileSpace(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsProfileSpace(s[b])) ++b;
    while (e > b && IsProfileSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string_view StripOuterQuotes(std::string_view v) {
    // The length check keeps a lone quote character from counting as both its opening and its
    // closing quote.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

namespace {

// [b, e) trimmed of profile white space.
void Trim(const char* p, std::uint32_t& b, std::uint32_t& e) {
    while (b < e && IsProfileSpace(p[b])) ++b;
    while (e > b && IsProfileSpace(p[e - 1])) --e;
}

// Returning n means that no terminator was found, which the caller records as an unterminated
// line.
std::uint32_t FindLineEnd(const char* p, std::uint32_t from, std::uint32_t n) {
    for (std::uint32_t i = from; i < n; ++i)
        if (p[i] == '\n' || p[i] == '\r') return i;
    return n;
}

}  // namespace

ProfileLayout ParseProfile(std::string_view text) {
    ProfileLayout out;
    // The cap also lets every offset fit in 32 bits.
    const std::uint32_t n = static_cast<std::uint32_t>(text.size() < kMaxProfileBytes ? text.size() : kMaxProfileBytes);
    out.size = n;
    const char* p = text.data();
    std::uint32_t pos = 0;
    // Starting at 3 keeps the mark out of the first line, so deleting a first section leaves it in
    // place.
    if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) pos = 3;

    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // An index stays valid when push_back moves the vector; a pointer to the section would not.
    std::size_t current = kNone;  // index into out.sections
    while (pos < n) {
        const std::uint32_t lineBegin = pos;
        const std::uint32_t contentEnd = FindLineEnd(p, pos, n);
        std::uint32_t lineEnd = contentEnd;
        bool terminated = false;
        if (contentEnd < n) {
            terminated = true;
            // CR and LF together are one terminator. Counted singly, an edit at lineEnd would
            // split the pair.
            lineEnd = contentEnd + ((p[contentEnd] == '\r' && contentEnd + 1 < n && p[contentEnd + 1] == '\n') ? 2 : 1);
        }
        pos = lineEnd;

        std::uint32_t s = lineBegin;
        while (s < contentEnd && IsProfileSpace(p[s])) ++s;
        if (s == contentEnd || p[s] == ';') continue;  // blank line or comment

        if (p[s] == '[') {
            const void* close = nullptr;
            // Searches backwards for the last ']', so "[a]b] x" names the section "a]b" and the
            // rest of the line is ignored.
            for (std::uint32_t i = contentEnd; i > s + 1; --i)
                if (p[i - 1] == ']') { close = p + i - 1; break; }
            if (close) {
                std::uint32_t nb = s + 1;
                std::uint32_t ne = static_cast<std::uint32_t>(static_cast<const char*>(close) - p);
                Trim(p, nb, ne);
                if (current != kNone) out.sections[current].end = lineBegin;
                SectionEntry sec{};
                sec.nameOff = nb;
                sec.nameLen = ne - nb;
                sec.headerBegin = lineBegin;
                sec.headerEnd = lineEnd;
                // Holds for the last section; a later header moves it back to its own line start.
                sec.end = n;
                // Keys are appended only to the open section, so each section's keys stay
                // contiguous from here.
                sec.firstKey = static_cast<std::uint32_t>(out.keys.size());
                sec.keyCount = 0;
                sec.hash = NameHash(std::string_view(p + nb, ne - nb));
                sec.headerTerminated = terminated;
                out.sections.push_back(sec);
                current = out.sections.size() - 1;
                continue;
            }
        }
        if (current == kNone) continue;  // text before the first section

        KeyEntry key{};
        // The first '=' splits the line: "a=b=c" has the name "a" and the value "b=c".
        const void* eq = std::memchr(p + s, '=', contentEnd - s);
        std::uint32_t nb = s, ne, vb, ve;
        if (eq) {
            std::uint32_t at = static_cast<std::uint32_t>(static_cast<const char*>(eq) - p);
            ne = at;
            vb = at + 1;
            ve = contentEnd;
            Trim(p, vb, ve);
            key.hasValue = true;
        } else {
            ne = contentEnd;
            vb = ve = contentEnd;
            key.hasValue = false;
        }
        Trim(p, nb, ne);
        key.nameOff = nb;
        key.nameLen = ne - nb;
        key.valueOff = vb;
        key.valueLen = ve - vb;
        key.lineBegin = lineBegin;
        key.lineEnd = lineEnd;
        // For "[ A ]\r\nk = \"v\"\r\n" the key has nameOff 7, valueOff 11, valueLen 3 with its
        // quotes, and lineEnd 16.
        key.hash = NameHash(std::string_view(p + nb, ne - nb));
        key.terminated = terminated;
        out.keys.push_back(key);
        ++out.sections[current].keyCount;
    }
    return out;
}

}  // namespace velt::profile
