#include "platform/winsock/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace velt::net {

bool ParseIpv4(const char* text, std::uint32_t* address) {
    in_addr a{};
    if (!text || inet_aton(text, &a) == 0) return false;
    *address = a.s_addr;
    return true;
}

bool ResolveIpv4(const std::string& name, std::vector<std::uint32_t>* addresses, std::string* canonical) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    *canonical = list->ai_canonname ? list->ai_canonname : name;
    for (addrinfo* a = list; a; a = a->ai_next) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        bool seen = false;
        for (auto x : *addresses) seen = seen || x == in->sin_addr.s_addr;
        if (!seen) addresses->push_back(in->sin_addr.s_addr);
    }
    freeaddrinfo(list);
    return !addresses->empty();
}

}  // namespace velt::net
