#include "banner/ad_ping.h"

#include <cstring>
#include <vector>

#include "platform/winsock/icmp.h"
#include "platform/winsock/winsock.h"
#include "platform/process/library.h"
#include "platform/system/clock.h"
#include "platform/dialogs/message_box.h"

namespace {

constexpr int kPasses = 3;
constexpr int kTries = 3;
constexpr int kPauseSleeps = 10;
constexpr DWORD kPauseSleep = 1000;
constexpr WORD kEchoBytes = 64;
constexpr BYTE kEchoFill = 0xAA;
constexpr DWORD kEchoTimeout = 6000;
// One reply with the echoed data; 92 bytes with the 32-bit reply layout.
constexpr DWORD kReplyBytes = sizeof(ICMP_ECHO_REPLY) + kEchoBytes;

// Guards rememberedAnswer, which is written first so that a reader seeing this flag set finds the
// answer in place.
std::atomic<bool> answerKnown{false};
std::atomic<bool> rememberedAnswer{false};

bool Stopping(const PingContext& c) { return c.Stopping && c.Stopping->load(); }

LONG OneEcho(const std::string& host, HMODULE library) {
    // A dotted address is used directly; other text goes through a name lookup, of which the first
    // address is taken.
    ULONG address = inet_addr(host.c_str());
    if (address == INADDR_NONE_WIN) {
        HOSTENT* entry = gethostbyname(host.c_str());
        if (!entry || !entry->h_addr_list || !entry->h_addr_list[0]) return -1;
        std::memcpy(&address, entry->h_addr_list[0], sizeof address);
    }
    auto create = reinterpret_cast<PFN_IcmpCreateFile>(GetProcAddress(library, "IcmpCreateFile"));
    auto close = reinterpret_cast<PFN_IcmpCloseHandle>(GetProcAddress(library, "IcmpCloseHandle"));
    auto send = reinterpret_cast<PFN_IcmpSendEcho>(GetProcAddress(library, "IcmpSendEcho"));
    if (!create || !close || !send) return -1;
    HANDLE icmp = create();
    if (icmp == INVALID_HANDLE_VALUE) return -1;
    std::vector<BYTE> request(kEchoBytes, kEchoFill);
    std::vector<BYTE> reply(kReplyBytes, 0);
    LONG result = -1;
    // The call returns the number of replies, so 0 means that none came within the timeout.
    if (send(icmp, address, request.data(), kEchoBytes, nullptr, reply.data(), kReplyBytes, kEchoTimeout) >= 1) {
        ICMP_ECHO_REPLY answer;
        std::memcpy(&answer, reply.data(), sizeof answer);
        // An error answered in place of the echo is no answer of the host.
        if (answer.Status == IP_SUCCESS) result = static_cast<LONG>(answer.RoundTripTime);
    }
    close(icmp);
    return result;
}

}  // namespace

LONG Ping(const std::string& host, const PingContext& c) {
    HMODULE library = LoadLibraryA("ICMP.DLL");
    if (!library) {
        MessageBoxA(c.Owner, "Unable to locate ICMP.DLL!", "Ping Failure", MB_ICONSTOP | MB_OK);
        return -1;
    }
    WSADATA data;
    // OneEcho's address and name calls need Winsock started; the WSACleanup at the end balances
    // this.
    WSAStartup(MAKEWORD(1, 1), &data);
    LONG result = -1;
    // With no answer at all this takes up to nine echoes of 6 s and two pauses of 10 s, about 74
    // s, plus name lookups.
    for (int pass = 1; pass <= kPasses; ++pass) {
        if (pass > 1) {
            for (int i = 0; i < kPauseSleeps; ++i) {
                // One-second steps let a stop take effect within about a second; the remaining
                // rounds then pass without sleeping.
                if (!Stopping(c)) Sleep(kPauseSleep);
            }
        }
        bool finished = false;
        for (int attempt = 1; attempt <= kTries && !finished; ++attempt) {
            // Taken anew for each echo, so another holder can get in between attempts. It also
            // covers the name lookup.
            if (c.PingLock) c.PingLock->Lock();
            result = OneEcho(host, library);
            if (c.PingLock) c.PingLock->Unlock();
            // A round trip of 0 ms is a valid answer, so success is tested as not negative.
            finished = result >= 0 || Stopping(c);
        }
        if (finished || Stopping(c)) break;
    }
    FreeLibrary(library);
    WSACleanup();
    return result;
}

BOOL IsAdServerReachable(const std::string& adServerHost, BOOL recheck, const PingContext& c) {
    // Happens before the check for an empty host, so a recheck drops the remembered answer even
    // then.
    if (recheck) answerKnown = false;
    if (adServerHost.empty()) return FALSE;
    bool answer;
    if (answerKnown) {
        answer = rememberedAnswer;
    } else {
        answer = Ping(adServerHost, c) != -1;
        rememberedAnswer = answer;
        if (answer) answerKnown = true;
    }
    if (Stopping(c)) {
        // Forgotten, not remembered as false: a later banner pings again.
        rememberedAnswer = false;
        answerKnown = false;
        return FALSE;
    }
    return answer ? TRUE : FALSE;
}
