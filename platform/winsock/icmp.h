// The ICMP echo services of the personality ("ICMP.DLL", this platform's
// libicmp.so), bound at run time by name. The echo goes out through an ICMP
// datagram socket where the system allows it, a raw socket otherwise, and
// the system's ping program as the last resort. When none of them works,
// the library does not load, as a system without ICMP.DLL.
#pragma once

#include "platform/core/wintypes.h"

#define ICMPAPI extern "C" __attribute__((visibility("default")))

using IPAddr = ULONG;  // network byte order, as inet_addr gives it

struct IP_OPTION_INFORMATION {
    BYTE Ttl;
    BYTE Tos;
    BYTE Flags;
    BYTE OptionsSize;
    BYTE* OptionsData;
};
using PIP_OPTION_INFORMATION = IP_OPTION_INFORMATION*;

struct ICMP_ECHO_REPLY {
    IPAddr Address;
    ULONG Status;
    ULONG RoundTripTime;  // milliseconds
    WORD DataSize;
    WORD Reserved;
    void* Data;
    IP_OPTION_INFORMATION Options;
};

constexpr ULONG IP_SUCCESS = 0;
constexpr ULONG IP_DEST_NET_UNREACHABLE = 11002;
constexpr ULONG IP_DEST_HOST_UNREACHABLE = 11003;
constexpr ULONG IP_REQ_TIMED_OUT = 11010;
constexpr ULONG IP_GENERAL_FAILURE = 11050;
constexpr DWORD ERROR_NETWORK_UNREACHABLE = 1231;

// INVALID_HANDLE_VALUE when no echo method works.
ICMPAPI HANDLE IcmpCreateFile();
ICMPAPI BOOL IcmpCloseHandle(HANDLE icmp);
// The number of replies written to the reply buffer (0 or 1); the time-out
// is in personality milliseconds. The buffer must hold an ICMP_ECHO_REPLY
// and the request's data.
ICMPAPI DWORD IcmpSendEcho(HANDLE icmp, IPAddr destination, LPVOID requestData, WORD requestSize,
                           PIP_OPTION_INFORMATION options, LPVOID replyBuffer, DWORD replySize, DWORD timeout);
// The load hook: FALSE when no echo method works here.
ICMPAPI BOOL VeltLibraryAttach();

using PFN_IcmpCreateFile = decltype(&IcmpCreateFile);
using PFN_IcmpCloseHandle = decltype(&IcmpCloseHandle);
using PFN_IcmpSendEcho = decltype(&IcmpSendEcho);
