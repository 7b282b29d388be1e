/*
 * Looks strings up by id in the registered tables and returns them cut to a buffer, whole, or with
 * their placeholders filled in. A missing string leaves the output empty and sets the last error.
 */
#include "platform/resource/string_resource.h"

#include <algorithm>
#include <cstring>

#include "platform/core/last_error.h"
#include "platform/resource/cursor.h"  // ERROR_RESOURCE_NAME_NOT_FOUND
#include "platform/resource/resource_tables.h"

namespace {

// One pass over the template, so that an argument holding "%2" stays as it is.
std::string Substitute(const char* pattern, LPCSTR arg1, LPCSTR arg2) {
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        // A null arg2 leaves "%2" as ordinary text, which AfxFormatString1 relies on;
        // AfxFormatString2 passes "" instead, so its "%2" vanishes. Reading p[1] at the last
        // character meets the terminating zero.
        if (p[0] == '%' && (p[1] == '1' || (p[1] == '2' && arg2))) {
            out += (p[1] == '1' ? (arg1 ? arg1 : "") : arg2);
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int bufferMax) {
    if (!buffer || bufferMax <= 0) return 0;
    const char* s = id <= 0xFFFF ? velt::ui::FindStringResource(static_cast<int>(id)) : nullptr;
    if (!s) {
        buffer[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // "Hello" with bufferMax 4 gives n = 3: "Hel" and the zero.
    int n = std::min(static_cast<int>(std::strlen(s)), bufferMax - 1);
    std::memcpy(buffer, s, static_cast<std::size_t>(n));
    buffer[n] = 0;
    return n;
}

BOOL LoadStringResource(UINT id, std::string& text) {
    const char* s = id <= 0xFFFF ? velt::ui::FindStringResource(static_cast<int>(id)) : nullptr;
    if (!s) {
        text.clear();
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    text = s;
    return TRUE;
}

void AfxFormatString1(std::string& result, UINT id, LPCSTR arg1) {
    std::string pattern;
    // Substitute builds a separate string before result is assigned, so arg1 may point into
    // result.
    result = LoadStringResource(id, pattern) ? Substitute(pattern.c_str(), arg1, nullptr) : std::string();
}

void AfxFormatString2(std::string& result, UINT id, LPCSTR arg1, LPCSTR arg2) {
    std::string pattern;
    result = LoadStringResource(id, pattern) ? Substitute(pattern.c_str(), arg1, arg2 ? arg2 : "") : std::string();
}
