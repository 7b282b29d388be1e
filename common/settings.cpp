/*
 * Fetches a registry value as raw bytes with its type, then turns it into text or a number.
 * Failures come back as an empty string or 0, so a caller can't tell a missing value from one
 * stored that way.
 */
#include "common/settings.h"

#include <cstdlib>
#include <vector>

#include "platform/registry/registry.h"

namespace {

bool QueryValue(HKEY key, const char* name, DWORD* type, std::vector<BYTE>* data) {
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return false;
    // The spare byte keeps the buffer pointer non-null for an empty value; with a null one the
    // call would only report the size.
    data->assign(size + 1, 0);
    if (RegQueryValueExA(key, name, nullptr, type, data->data(), &size) != ERROR_SUCCESS) return false;
    data->resize(size);
    return true;
}

}  // namespace

std::string ReadSettingString(HKEY key, const char* name) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryValue(key, name, &type, &data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    std::string text(data.begin(), data.end());
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

DWORD ReadSettingNumber(HKEY key, const char* name) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryValue(key, name, &type, &data)) return 0;
    if (type == REG_DWORD && data.size() >= sizeof(DWORD)) {
        // Lowest byte first: 49 08 00 00 gives 0x849, or 2121.
        return DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
    }
    if (type == REG_SZ) {
        std::string text(data.begin(), data.end());
        char* end = nullptr;
        const unsigned long value = std::strtoul(text.c_str(), &end, 10);
        // The whole text must be a number: "2121x" gives 0.
        if (end != text.c_str() && (*end == '\0') && value <= 0xFFFFFFFFul) return static_cast<DWORD>(value);
    }
    return 0;
}
