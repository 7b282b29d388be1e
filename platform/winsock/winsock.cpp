#include "platform/winsock/winsock.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/winsock/resolver.h"

namespace {

std::atomic<int> startCount{0};
thread_local int lastError = 0;

struct HostStorage {
    std::string name;
    std::vector<std::uint32_t> addresses;
    std::vector<char*> list;
    char* noAliases[1] = {nullptr};
    HOSTENT_WIN entry{};
};
thread_local HostStorage host;

}  // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data) {
    if ((versionRequested & 0xFF) < 1) return WSAVERNOTSUPPORTED;
    if (data) {
        std::memset(data, 0, sizeof *data);
        const WORD version = (versionRequested & 0xFF) >= 2 ? MAKEWORD(2, 2) : versionRequested;
        data->wVersion = version;
        data->wHighVersion = MAKEWORD(2, 2);
        std::strcpy(data->szDescription, "WinSock 2.0");
        std::strcpy(data->szSystemStatus, "Running");
    }
    ++startCount;
    return 0;
}

int WSACleanup() {
    int count = startCount.load();
    while (count > 0 && !startCount.compare_exchange_weak(count, count - 1)) {
    }
    if (count <= 0) {
        lastError = WSANOTINITIALISED;
        return -1;
    }
    return 0;
}

int WSAGetLastError() { return lastError; }

ULONG inet_addr(const char* text) {
    std::uint32_t address = 0;
    if (!text || !*text || !velt::net::ParseIpv4(text, &address)) return INADDR_NONE_WIN;
    return address;
}

HOSTENT_WIN* gethostbyname(const char* name) {
    if (startCount.load() <= 0) {
        lastError = WSANOTINITIALISED;
        return nullptr;
    }
    std::vector<std::uint32_t> addresses;
    std::string canonical;
    if (!name || !velt::net::ResolveIpv4(name, &addresses, &canonical)) {
        lastError = WSAHOST_NOT_FOUND;
        return nullptr;
    }
    host.name = canonical;
    host.addresses = std::move(addresses);
    host.list.clear();
    for (auto& a : host.addresses) host.list.push_back(reinterpret_cast<char*>(&a));
    host.list.push_back(nullptr);
    host.entry.h_name = host.name.data();
    host.entry.h_aliases = host.noAliases;
    host.entry.h_addrtype = 2;  // AF_INET
    host.entry.h_length = 4;
    host.entry.h_addr_list = host.list.data();
    return &host.entry;
}
