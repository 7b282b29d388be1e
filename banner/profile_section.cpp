/*
 * Reads settings from an INI file as text, number or truth value. Each getter falls back to the
 * object's own section and file where the caller passes null, then picks the private-profile call
 * or, for an empty path, the system-wide one. GetBool builds on GetString, so both share the same
 * defaults and length limit.
 */
#include "banner/profile_section.h"

#include "platform/profile/profile.h"

namespace {

constexpr DWORD kValueBuffer = 1024;

// Only a is folded to upper case, so b must be given in upper case. The final test demands that
// both end together: "T" does not match "TRUE".
bool EqualsNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}

}  // namespace

CProfileSection::CProfileSection(const char* filePath, const char* section)
    : file_(filePath ? filePath : ""), section_(section ? section : "") {}

std::string CProfileSection::GetString(const char* key, const char* defaultValue, const char* section,
                                       const char* file) const {
    const char* s = section ? section : section_.c_str();
    const char* f = file ? file : file_.c_str();
    char buffer[kValueBuffer] = {};
    DWORD n = *f ? GetPrivateProfileStringA(s, key, defaultValue ? defaultValue : "", buffer, kValueBuffer, f)
                 : GetProfileStringA(s, key, defaultValue ? defaultValue : "", buffer, kValueBuffer);
    return std::string(buffer, n < kValueBuffer ? n : kValueBuffer - 1);
}

int CProfileSection::GetInt(const char* key, int defaultValue, const char* section, const char* file) const {
    const char* s = section ? section : section_.c_str();
    const char* f = file ? file : file_.c_str();
    UINT v = *f ? GetPrivateProfileIntA(s, key, defaultValue, f) : GetProfileIntA(s, key, defaultValue);
    // The calls return UINT; the cast brings a negative default such as -1 back unchanged.
    return static_cast<int>(v);
}

bool CProfileSection::GetBool(const char* key, bool defaultValue, const char* section, const char* file) const {
    // The default travels as text and applies only when the key is missing. A key holding an
    // unlisted word such as "ON" gives false even if the default is true.
    return IsTrueText(GetString(key, defaultValue ? "TRUE" : "FALSE", section, file));
}

bool CProfileSection::IsTrueText(const std::string& text) {
    return text == "1" || EqualsNoCase(text, "TRUE") || EqualsNoCase(text, "T") || EqualsNoCase(text, "YES") ||
           EqualsNoCase(text, "Y");
}
