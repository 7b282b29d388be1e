// Host name and address conversion for the Windows Sockets calls, apart so
// that the host's socket headers stay out of the personality's header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velt::net {
// An IPv4 address in the forms inet_aton takes; false otherwise.
bool ParseIpv4(const char* text, std::uint32_t* address);
// The IPv4 addresses of a name (network order) and its canonical name.
bool ResolveIpv4(const std::string& name, std::vector<std::uint32_t>* addresses, std::string* canonical);
}  // namespace velt::net
