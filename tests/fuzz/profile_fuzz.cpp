// Profile files from outside (patch instruction files, server cross
// references, hand-edited product files): the parser, the index, the copy
// rules of the read calls, the edits, and now and then the real calls on a
// file on disk.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/root.h"
#include "platform/profile/profile.h"
#include "platform/profile/profile_document.h"
#include "platform/profile/profile_editor.h"
#include "platform/profile/profile_reads.h"

using namespace velt::profile;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// A read into a heap buffer of exactly `size` bytes, so that the sanitizer
// sees any byte written past it.
void ReadInto(const ProfileDocument* doc, const char* section, const char* key, DWORD size) {
    std::unique_ptr<char[]> buf(new char[size]);
    DWORD n = ReadProfileString(doc, section, key, "def ", buf.get(), size);
    Check(n < size);
    if (section && key) Check(std::strlen(buf.get()) == n);
    if (!section || !key) Check(buf[n] == '\0');
}

std::string NameAt(std::string_view text, std::size_t& pos) {
    // Short names taken from the input, so that some of them match.
    std::string name;
    while (pos < text.size() && name.size() < 12) {
        char c = text[pos++];
        if (c == '\0' || c == '\n' || c == '\r' || c == '=') break;
        name += c;
    }
    return name;
}

void Properties(const ProfileDocument& doc) {
    const ProfileLayout& l = doc.Layout();
    Check(l.size <= doc.Bytes().size());
    for (const auto& s : l.sections) {
        Check(s.nameOff + s.nameLen <= l.size && s.headerBegin < s.headerEnd && s.headerEnd <= s.end && s.end <= l.size);
        Check(s.firstKey + s.keyCount <= l.keys.size());
    }
    for (const auto& k : l.keys) Check(k.lineBegin < k.lineEnd && k.lineEnd <= l.size && k.valueOff + k.valueLen <= l.size);
    // Every listed name reads back, as the first of its name.
    auto sections = doc.SectionNames();
    for (auto name : sections) {
        int s = doc.FindSection(name);
        Check(s >= 0 && CompareNoCase(doc.SectionName(s), name) == 0);
        for (auto key : doc.KeyNames(s)) {
            int k = doc.FindKey(s, key);
            Check(k >= 0 && doc.KeyHasValue(k) && CompareNoCase(doc.KeyName(k), key) == 0);
        }
    }
}

void Edits(const ProfileDocument& doc, const std::string& section, const std::string& key) {
    if (velt::profile::TrimProfileSpace(section).empty() || velt::profile::TrimProfileSpace(key).empty()) return;
    if (section.find(']') != std::string::npos && section.find('[') != std::string::npos) return;
    ProfileDocument after(SetProfileValue(doc, section, key, "fuzz value"));
    int s = after.FindSection(section);
    Check(s >= 0);
    int k = after.FindKey(s, key);
    // A key name that starts a comment or holds a header cannot be written back.
    if (key[0] != ';' && key[0] != '[' && velt::profile::TrimProfileSpace(key)[0] != ';' &&
        velt::profile::TrimProfileSpace(key)[0] != '[')
        Check(k >= 0 && after.KeyValue(k) == "fuzz value");
    std::string out;
    DeleteProfileKey(doc, section, key, out);
    DeleteProfileSection(doc, section, out);
}

std::string g_host;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A root of its own, so that the real calls touch nothing else.
    static char root[] = "/tmp/veltpat-profile-fuzz-XXXXXX";
    if (!mkdtemp(root)) std::abort();
    setenv("VELTPAT_ROOT", root, 1);
    velt::ResetPersonality();
    velt::EnsureRoot();
    g_host = std::string(root) + "/drive_c/fuzz.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const unsigned sel = size ? data[0] : 0;
    ProfileDocument doc{std::string(text)};
    Properties(doc);

    std::size_t pos = size > 1 ? 1 : 0;
    std::string section = NameAt(text, pos);
    std::string key = NameAt(text, pos);
    auto sections = doc.SectionNames();
    if (!sections.empty() && (sel & 2)) section = std::string(sections[sel % sections.size()]);
    int s = doc.FindSection(section);
    auto keys = doc.KeyNames(s);
    if (!keys.empty() && (sel & 4)) key = std::string(keys[(sel >> 3) % keys.size()]);

    for (DWORD cap : {1u, 2u, 3u, static_cast<DWORD>(sel % 40 + 1), 300u}) {
        ReadInto(&doc, section.c_str(), key.c_str(), cap);
        ReadInto(&doc, section.c_str(), nullptr, cap);
        ReadInto(&doc, nullptr, nullptr, cap);
        ReadInto(nullptr, section.c_str(), key.c_str(), cap);
    }
    ReadProfileInt(&doc, section.c_str(), key.c_str(), -3);
    Edits(doc, section, key);

    if (size % 8 == 1) {
        // The real calls, through the file and the cache (now and then: disk is slow).
        if (FILE* f = std::fopen(g_host.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        char buf[64];
        GetPrivateProfileStringA(section.c_str(), key.c_str(), "d", buf, sizeof buf, "C:\\fuzz.ini");
        GetPrivateProfileStringA(section.c_str(), nullptr, "d", buf, sizeof buf, "C:\\fuzz.ini");
        GetPrivateProfileIntA(section.c_str(), key.c_str(), 1, "C:\\fuzz.ini");
        if (sel & 0x40)
            WritePrivateProfileStringA(section.c_str(), key.c_str(), "w", "C:\\fuzz.ini");
    }
    return 0;
}
