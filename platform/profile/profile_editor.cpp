/*
 * Builds edited copies of a profile's text by splicing around the byte offsets that the parser
 * recorded. The document finds the section or key, its layout says where the line begins and ends,
 * and the result is the bytes before, the new text if there is any, and the bytes after. The
 * document itself does not change, so the caller has to store the result.
 */
#include "platform/profile/profile_editor.h"

namespace velt::profile {

namespace {
constexpr std::string_view kCrLf = "\r\n";

bool EndsWithLineBreak(std::string_view s) { return !s.empty() && (s.back() == '\n' || s.back() == '\r'); }
}  // namespace

std::string SetProfileValue(const ProfileDocument& doc, std::string_view section, std::string_view key,
                            std::string_view value) {
    const std::string_view bytes = std::string_view(doc.Bytes()).substr(0, doc.Layout().size);
    // Bytes past the parsed size have no offsets; they are carried over unchanged behind the
    // edited part.
    const std::string_view tail = std::string_view(doc.Bytes()).substr(doc.Layout().size);
    section = TrimProfileSpace(section);
    key = TrimProfileSpace(key);
    std::string out;
    out.reserve(doc.Bytes().size() + section.size() + key.size() + value.size() + 8);

    const int s = doc.FindSection(section);
    if (s < 0) {
        out.append(bytes);
        // Without this break the new header would be glued to an unterminated last line.
        if (!bytes.empty() && !EndsWithLineBreak(bytes)) out.append(kCrLf);
        out.append("[").append(section).append("]").append(kCrLf);
        out.append(key).append("=").append(value).append(kCrLf);
        out.append(tail);
        return out;
    }
    const int k = doc.FindKey(s, key);
    if (k >= 0) {
        const KeyEntry& e = doc.Layout().keys[k];
        // The line keeps its indentation and the name as written.
        out.append(bytes.substr(0, e.nameOff + e.nameLen));
        // Blanks between the name and '=' go, and a line that had no '=' gains one.
        out.append("=").append(value).append(kCrLf);
        out.append(bytes.substr(e.lineEnd));
        out.append(tail);
        return out;
    }
    const SectionEntry& sec = doc.Layout().sections[s];
    // In "[a]\r\nx=1\r\n; note\r\n" a new key goes in at offset 10, after x=1 and before the
    // comment. A section without keys takes it right below its header.
    std::uint32_t at = sec.headerEnd;
    bool terminated = sec.headerTerminated;
    if (sec.keyCount > 0) {
        const KeyEntry& last = doc.Layout().keys[sec.firstKey + sec.keyCount - 1];
        at = last.lineEnd;
        terminated = last.terminated;
    }
    out.append(bytes.substr(0, at));
    if (!terminated) out.append(kCrLf);
    out.append(key).append("=").append(value).append(kCrLf);
    out.append(bytes.substr(at));
    out.append(tail);
    return out;
}

bool DeleteProfileKey(const ProfileDocument& doc, std::string_view section, std::string_view key, std::string& out) {
    const int k = doc.FindKey(doc.FindSection(section), key);
    if (k < 0) return false;
    const KeyEntry& e = doc.Layout().keys[k];
    const std::string& bytes = doc.Bytes();
    out.assign(bytes, 0, e.lineBegin);
    out.append(bytes, e.lineEnd, std::string::npos);
    return true;
}

bool DeleteProfileSection(const ProfileDocument& doc, std::string_view section, std::string& out) {
    const int s = doc.FindSection(section);
    if (s < 0) return false;
    const SectionEntry& e = doc.Layout().sections[s];
    const std::string& bytes = doc.Bytes();
    // The end is the next header or the end of the parsed text, so comments inside the section go
    // too.
    out.assign(bytes, 0, e.headerBegin);
    out.append(bytes, e.end, std::string::npos);
    return true;
}

}  // namespace velt::profile
