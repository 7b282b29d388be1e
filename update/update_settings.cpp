#include "update/update_settings.h"

#include <cstdlib>
#include <vector>

#include "platform/registry/registry.h"

namespace {

bool QueryValue(HKEY key, const char* name, DWORD* type, std::vector<BYTE>* data) {
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return false;
    data->assign(size + 1, 0);
    if (RegQueryValueExA(key, name, nullptr, type, data->data(), &size) != ERROR_SUCCESS) return false;
    data->resize(size);
    return true;
}

std::string ReadString(HKEY key, const char* name) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryValue(key, name, &type, &data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    std::string text(data.begin(), data.end());
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

DWORD ReadNumber(HKEY key, const char* name) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryValue(key, name, &type, &data)) return 0;
    if (type == REG_DWORD && data.size() >= sizeof(DWORD)) {
        return DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
    }
    if (type == REG_SZ) {
        // Set by hand with "veltreg add ... /d 2121", which stores text.
        std::string text(data.begin(), data.end());
        char* end = nullptr;
        const unsigned long value = std::strtoul(text.c_str(), &end, 10);
        if (end != text.c_str() && (*end == '\0') && value <= 0xFFFFFFFFul) return static_cast<DWORD>(value);
    }
    return 0;
}

}  // namespace

UpdateServerSettings ReadUpdateServerSettings() {
    UpdateServerSettings s;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
    s.host = ReadString(key, "UpdateServer");
    const DWORD port = ReadNumber(key, "UpdatePort");
    s.port = port <= 0xFFFF ? static_cast<WORD>(port) : 0;
    s.user = ReadString(key, "UpdateUser");
    s.password = ReadString(key, "UpdatePassword");
    s.passive = ReadNumber(key, "PassiveFtp") != 0;
    RegCloseKey(key);
    return s;
}
