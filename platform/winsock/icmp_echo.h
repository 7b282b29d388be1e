// One ICMP echo by the first method that works: an ICMP datagram socket, a
// raw socket, or the system's ping program. VELTPAT_ICMP_METHODS ("dgram",
// "raw", "ping", comma-separated; default all three) restricts the choice.
#pragma once

#include <cstdint>
#include <string>

namespace velt::net {

enum class EchoMethod { None, Datagram, Raw, Program };

// The first allowed method that can be used here.
EchoMethod AvailableEchoMethod();

struct EchoResult {
    bool answered = false;
    std::uint32_t roundTripMs = 0;
    std::uint32_t from = 0;  // network byte order
    std::string data;        // the data that came back
    bool unreachable = false;
};

// One echo request with `data` to `address` (network byte order), waiting
// at most realTimeoutUs of real time for the answer.
EchoResult SendEcho(EchoMethod method, std::uint32_t address, const std::string& data, long long realTimeoutUs);

}  // namespace velt::net
