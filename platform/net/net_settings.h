// Settings of one Internet session and the libcurl options every transfer
// of it shares: time-outs, proxies, certificate checks.
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/core/wintypes.h"

namespace velt::net {

struct SessionSettings {
    std::string agent;
    DWORD accessType = 0;
    std::string proxy;
    std::string proxyBypass;
    // WinINet's option values, in personality milliseconds.
    DWORD connectTimeoutMs = 30000;
    // How long a call waits without receiving anything before it gives up.
    DWORD receiveTimeoutMs = 60000;
};

// Real milliseconds of a personality duration (VELTPAT_TIME_SCALE), never
// below one second so that a fast test scale cannot starve a loopback peer.
long ScaledTimeout(DWORD milliseconds);

enum class Protocol { Ftp, Http };
void ApplySessionOptions(CURL* easy, const SessionSettings& settings, Protocol protocol);

// Makes libcurl ready once per process.
void EnsureCurlReady();

}  // namespace velt::net
