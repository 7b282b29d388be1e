// The update server's settings: values of HKLM\SOFTWARE\KestroWorks\VELTPatch
// with their defaults from resources/defaults.reg. No password is built in.
#pragma once

#include <string>
#include <vector>

#include "common/settings.h"
#include "platform/core/wintypes.h"

struct UpdateServerSettings {
    std::string host;
    WORD port = 0;  // 0: the service's default port
    std::string user;
    std::string password;  // never logged or shown
    bool passive = false;  // passive FTP for users behind NAT; active otherwise
    bool requireTls = false;  // no login unless the server completes AUTH TLS
    // Further servers of the same layout, tried in order after host:
    // "UpdateMirrors" (REG_MULTI_SZ of "host" or "host:port").
    struct Mirror {
        std::string host;
        WORD port = 0;
    };
    std::vector<Mirror> mirrors;
    // What of "UpdateMirrors" was left out and why, one line each.
    std::vector<std::string> mirrorProblems;
    // Of reading the key: ERROR_FILE_NOT_FOUND when it is missing; any other
    // failure (ERROR_LOCK_VIOLATION: held by another program) means the
    // registry cannot be read now.
    LONG status = ERROR_SUCCESS;
};

// Reads "UpdateServer", "UpdatePort", "UpdateUser", "UpdatePassword" and
// "PassiveFtp", "RequireTls" and "UpdateMirrors". A missing value reads as empty (0 for the numbers); a
// number may also be given as decimal text; a port beyond 65535 counts as 0.
UpdateServerSettings ReadUpdateServerSettings();
