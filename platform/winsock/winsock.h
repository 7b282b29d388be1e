// The few Windows Sockets calls that the banner's ping needs: start-up and
// clean-up, and IPv4 address conversion and look-up.
#pragma once

#include "platform/core/wintypes.h"

constexpr ULONG INADDR_NONE_WIN = 0xFFFFFFFFu;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSAVERNOTSUPPORTED = 10092;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

// Windows' layout; the address list holds IPv4 addresses in network order.
// Valid until the calling thread's next gethostbyname.
struct HOSTENT_WIN {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};

using HOSTENT = HOSTENT_WIN;
using PHOSTENT = HOSTENT_WIN*;

int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
// The dotted (or shorter, as inet_aton takes) form in network order;
// INADDR_NONE_WIN for anything else.
ULONG inet_addr(const char* text);
// Null when the name does not resolve or the library is not started.
HOSTENT_WIN* gethostbyname(const char* name);

#define MAKEWORD(low, high) static_cast<WORD>((static_cast<BYTE>(low)) | (static_cast<WORD>(static_cast<BYTE>(high)) << 8))
