/*
 * Builds the policy from two registry values under HKEY_LOCAL_MACHINE. When the settings key
 * cannot be opened, the defaults stand: no signing key and no leave for unsigned archives.
 */
#include "patch/archive_policy.h"

#include <cctype>
#include <vector>

#include "common/settings.h"
#include "platform/registry/registry.h"

ArchivePolicy ReadArchivePolicy() {
    ArchivePolicy policy;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return policy;
    DWORD type = 0, size = 0;
    std::string text;
    if (RegQueryValueExA(key, "SigningKey", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
        std::vector<BYTE> data(size + 1, 0);
        if (RegQueryValueExA(key, "SigningKey", nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            text.assign(reinterpret_cast<const char*>(data.data()), size);
            // The size may count the terminating zero: "AB" stored with it has size 3 and is cut
            // to 2 characters here.
            text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
            // A value of another type is not a key, but it is not empty either.
            if (type != REG_SZ && type != REG_EXPAND_SZ && !text.empty()) text = "?";
        }
    }
    policy.allowUnsigned = ReadSettingNumber(key, "AllowUnsigned") == 1;
    RegCloseKey(key);
    // A value of white space alone counts as no key, so "AllowUnsigned" then decides.
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) policy.keySet = true;
    if (policy.keySet) policy.keyValid = ParseHexKey(text, policy.key);
    return policy;
}
