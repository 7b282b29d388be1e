/*
 * Keeps one number per host name in a registry key of the local machine; anything but zero marks a
 * host that has spoken TLS.
 */
#include "update/tls_hosts.h"

#include "common/settings.h"
#include "platform/registry/registry.h"

namespace {

const std::string kTlsHostsKey = std::string(kUpdateSettingsKey) + "\\TlsHosts";

}  // namespace

bool HostSpokeTls(const std::string& host) {
    // An empty value name would address the key's default value.
    if (host.empty()) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTlsHostsKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // Value names compare without regard to case, as host names do.
    const bool spoke = ReadSettingNumber(key, host.c_str()) != 0;
    RegCloseKey(key);
    return spoke;
}

bool RememberTlsHost(const std::string& host) {
    if (host.empty()) return false;
    HKEY key = nullptr;
    // Opens the key when it already exists, so recording a host again just writes the 1 anew.
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kTlsHostsKey.c_str(), &key) != ERROR_SUCCESS) return false;
    const DWORD one = 1;
    const bool ok = RegSetValueExA(key, host.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one) ==
                    ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}
