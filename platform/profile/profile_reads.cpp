#include "platform/profile/profile_reads.h"

#include <cstring>
#include <vector>

#include "platform/core/last_error.h"

namespace velt::profile {

namespace {

// What reaches the caller stops at a zero byte, so that the returned length
// is always the string's length.
std::string_view UpToZero(std::string_view s) {
    std::size_t z = s.find('\0');
    return z == std::string_view::npos ? s : s.substr(0, z);
}

// Trailing blanks of the default are dropped, as Windows does.
std::string_view TrimDefault(LPCSTR def) {
    std::string_view d = def ? def : "";
    while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
    return d;
}

// At most size - 1 characters and a zero. size > 0.
DWORD CopyString(std::string_view s, LPSTR buffer, DWORD size) {
    std::size_t n = s.size() < size - 1 ? s.size() : size - 1;
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// Names each ended by a zero, the list by a second zero. Windows counts a list
// as fitting only when one byte is left over after its final zero; otherwise
// it keeps the first size - 2 bytes, ends them with two zeros and returns
// size - 2. size > 0.
DWORD CopyList(const std::vector<std::string_view>& names, LPSTR buffer, DWORD size) {
    std::size_t need = 0;
    for (auto n : names) need += n.size() + 1;
    if (need + 2 <= size || (need == 0 && size >= 1)) {
        char* p = buffer;
        for (auto n : names) {
            std::memcpy(p, n.data(), n.size());
            p += n.size();
            *p++ = '\0';
        }
        *p = '\0';
        return static_cast<DWORD>(need);
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    const std::size_t keep = size - 2;
    std::size_t done = 0;
    for (auto n : names) {
        if (done == keep) break;
        std::size_t take = n.size() < keep - done ? n.size() : keep - done;
        std::memcpy(buffer + done, n.data(), take);
        done += take;
        if (done == keep) break;
        buffer[done++] = '\0';
    }
    buffer[keep] = '\0';
    buffer[keep + 1] = '\0';
    return static_cast<DWORD>(keep);
}

std::vector<std::string_view> Clean(std::vector<std::string_view> names) {
    std::vector<std::string_view> out;
    out.reserve(names.size());
    for (auto n : names) {
        n = UpToZero(n);
        if (!n.empty()) out.push_back(n);
    }
    return out;
}

DWORD CopyDefault(LPCSTR def, LPSTR buffer, DWORD size) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return CopyString(TrimDefault(def), buffer, size);
}

}  // namespace

DWORD ReadProfileString(const ProfileDocument* doc, LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    if (!section) {
        SetLastError(doc ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        return CopyList(doc ? Clean(doc->SectionNames()) : std::vector<std::string_view>{}, buffer, size);
    }
    const int s = doc ? doc->FindSection(section) : -1;
    if (!key) {
        std::vector<std::string_view> names = s >= 0 ? Clean(doc->KeyNames(s)) : std::vector<std::string_view>{};
        if (names.empty()) {
            // Windows gives the default for a section without keys. A second
            // zero, when there is room, keeps a caller that walks the list safe.
            DWORD n = CopyDefault(def, buffer, size);
            if (n + 1 < size) buffer[n + 1] = '\0';
            return n;
        }
        SetLastError(ERROR_SUCCESS);
        return CopyList(names, buffer, size);
    }
    const int k = s >= 0 ? doc->FindKey(s, key) : -1;
    if (k < 0 || !doc->KeyHasValue(k)) return CopyDefault(def, buffer, size);
    SetLastError(ERROR_SUCCESS);
    return CopyString(UpToZero(doc->KeyValue(k)), buffer, size);
}

UINT ParseProfileInt(std::string_view t) {
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    std::uint32_t v = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) v = v * 10u + static_cast<std::uint32_t>(t[i] - '0');
    return negative ? 0u - v : v;
}

UINT ReadProfileInt(const ProfileDocument* doc, LPCSTR section, LPCSTR key, INT defaultValue) {
    const UINT def = static_cast<UINT>(defaultValue);
    if (!section || !key) return def;
    const int s = doc ? doc->FindSection(section) : -1;
    const int k = s >= 0 ? doc->FindKey(s, key) : -1;
    if (k < 0 || !doc->KeyHasValue(k)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return def;
    }
    SetLastError(ERROR_SUCCESS);
    std::string_view v = UpToZero(doc->KeyValue(k));
    if (v.empty()) return def;  // an empty value reads as no value
    return ParseProfileInt(v);
}

}  // namespace velt::profile
