/*
 * Opens one registry key, probes it, then copies its values into a struct; status must be checked
 * first, since after a failure the other fields hold only defaults.
 */
#include "update/update_settings.h"

#include "platform/registry/registry.h"

UpdateServerSettings ReadUpdateServerSettings() {
    UpdateServerSettings s;
    HKEY key = nullptr;
    s.status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, KEY_READ, &key);
    if (s.status != ERROR_SUCCESS) return s;
    // The key may open from what is known while its values cannot be read.
    DWORD type = 0, size = 0;
    const LONG probe = RegQueryValueExA(key, "UpdateServer", nullptr, &type, nullptr, &size);
    // A missing value is no failure here; other errors go into status, which the reads below never
    // set.
    if (probe != ERROR_SUCCESS && probe != ERROR_FILE_NOT_FOUND) {
        s.status = probe;
        RegCloseKey(key);
        return s;
    }
    s.host = ReadSettingString(key, "UpdateServer");
    const DWORD port = ReadSettingNumber(key, "UpdatePort");
    // Without the range check the cast would keep the low 16 bits, turning 65557 into port 21.
    s.port = port <= 0xFFFF ? static_cast<WORD>(port) : 0;
    s.user = ReadSettingString(key, "UpdateUser");
    s.password = ReadSettingString(key, "UpdatePassword");
    s.passive = ReadSettingNumber(key, "PassiveFtp") != 0;
    s.requireTls = ReadSettingNumber(key, "RequireTls") != 0;
    RegCloseKey(key);
    return s;
}
