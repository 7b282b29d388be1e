#include "update/update_settings.h"

#include "platform/registry/registry.h"

UpdateServerSettings ReadUpdateServerSettings() {
    UpdateServerSettings s;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
    s.host = ReadSettingString(key, "UpdateServer");
    const DWORD port = ReadSettingNumber(key, "UpdatePort");
    s.port = port <= 0xFFFF ? static_cast<WORD>(port) : 0;
    s.user = ReadSettingString(key, "UpdateUser");
    s.password = ReadSettingString(key, "UpdatePassword");
    s.passive = ReadSettingNumber(key, "PassiveFtp") != 0;
    s.requireTls = ReadSettingNumber(key, "RequireTls") != 0;
    RegCloseKey(key);
    return s;
}
