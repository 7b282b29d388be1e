#include "update/update_settings.h"

#include <cstdlib>

#include "platform/registry/registry.h"

namespace {

constexpr DWORD kMostMirrorBytes = 16 * 1024;

// "host" or "host:port"; a port that is no number from 1 to 65535 leaves
// the entry out.
bool ParseMirror(const std::string& text, UpdateServerSettings::Mirror* mirror) {
    const size_t colon = text.rfind(':');
    mirror->host = text.substr(0, colon);
    mirror->port = 0;
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const long port = std::atol(digits.c_str());
        if (port < 1 || port > 0xFFFF) return false;
        mirror->port = static_cast<WORD>(port);
    }
    return !mirror->host.empty() && mirror->host.find_first_of(" /\\@") == std::string::npos;
}

std::vector<UpdateServerSettings::Mirror> ReadMirrors(HKEY key, std::vector<std::string>* problems) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, "UpdateMirrors", nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    if (type != REG_MULTI_SZ) {
        problems->push_back("UpdateMirrors is not a REG_MULTI_SZ: no mirrors");
        return {};
    }
    if (size == 0) return {};
    if (size > kMostMirrorBytes) {
        problems->push_back("UpdateMirrors is longer than " + std::to_string(kMostMirrorBytes) + " bytes: no mirrors");
        return {};
    }
    std::string data(size, '\0');
    if (RegQueryValueExA(key, "UpdateMirrors", nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &size) !=
        ERROR_SUCCESS)
        return {};
    data.resize(size);
    std::vector<UpdateServerSettings::Mirror> mirrors;
    size_t start = 0;
    while (start < data.size()) {
        const size_t end = data.find('\0', start);
        const std::string entry = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (entry.empty()) break;  // the list's end
        UpdateServerSettings::Mirror m;
        if (ParseMirror(entry, &m)) mirrors.push_back(m);
        else problems->push_back("UpdateMirrors: \"" + entry + "\" left out (not host or host:port)");
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return mirrors;
}

}  // namespace

UpdateServerSettings ReadUpdateServerSettings() {
    UpdateServerSettings s;
    HKEY key = nullptr;
    s.status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, KEY_READ, &key);
    if (s.status != ERROR_SUCCESS) return s;
    // The key may open from what is known while its values cannot be read.
    DWORD type = 0, size = 0;
    const LONG probe = RegQueryValueExA(key, "UpdateServer", nullptr, &type, nullptr, &size);
    if (probe != ERROR_SUCCESS && probe != ERROR_FILE_NOT_FOUND) {
        s.status = probe;
        RegCloseKey(key);
        return s;
    }
    s.host = ReadSettingString(key, "UpdateServer");
    const DWORD port = ReadSettingNumber(key, "UpdatePort");
    s.port = port <= 0xFFFF ? static_cast<WORD>(port) : 0;
    s.user = ReadSettingString(key, "UpdateUser");
    s.password = ReadSettingString(key, "UpdatePassword");
    s.passive = ReadSettingNumber(key, "PassiveFtp") != 0;
    s.requireTls = ReadSettingNumber(key, "RequireTls") != 0;
    s.mirrors = ReadMirrors(key, &s.mirrorProblems);
    RegCloseKey(key);
    return s;
}
