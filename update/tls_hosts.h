// Update servers that have completed TLS with the utility. A server that
// did once is held to it: a later login without TLS (AUTH TLS refused, by the
// server or by someone on the way) is not made, so the password never goes
// out in the clear to it. Kept per host name, as values of the subkey
// "TlsHosts" of the settings key.
#pragma once

#include <string>

// True when the host completed TLS with the utility before.
bool HostSpokeTls(const std::string& host);

// Records that the host completed TLS; false when it could not be written.
bool RememberTlsHost(const std::string& host);
