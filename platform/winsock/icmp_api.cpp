// The exports of libicmp.so.
#include <cstring>
#include <mutex>
#include <set>

#include "platform/core/last_error.h"
#include "platform/winsock/icmp.h"
#include "platform/winsock/icmp_echo.h"
#include "platform/system/clock.h"

namespace {

struct IcmpHandle {
    velt::net::EchoMethod method;
};

std::mutex handlesMutex;
std::set<IcmpHandle*>& Handles() {
    static auto* handles = new std::set<IcmpHandle*>;
    return *handles;
}

bool Known(IcmpHandle* h) {
    std::lock_guard lock(handlesMutex);
    return Handles().count(h) != 0;
}

}  // namespace

ICMPAPI BOOL VeltLibraryAttach() { return velt::net::AvailableEchoMethod() != velt::net::EchoMethod::None; }

ICMPAPI HANDLE IcmpCreateFile() {
    const auto method = velt::net::AvailableEchoMethod();
    if (method == velt::net::EchoMethod::None) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    auto* h = new IcmpHandle{method};
    std::lock_guard lock(handlesMutex);
    Handles().insert(h);
    return h;
}

ICMPAPI BOOL IcmpCloseHandle(HANDLE icmp) {
    auto* h = static_cast<IcmpHandle*>(icmp);
    {
        std::lock_guard lock(handlesMutex);
        if (!Handles().erase(h)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    delete h;
    return TRUE;
}

ICMPAPI DWORD IcmpSendEcho(HANDLE icmp, IPAddr destination, LPVOID requestData, WORD requestSize,
                           PIP_OPTION_INFORMATION options, LPVOID replyBuffer, DWORD replySize, DWORD timeout) {
    auto* h = static_cast<IcmpHandle*>(icmp);
    if (!Known(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!replyBuffer || (requestSize && !requestData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (replySize < sizeof(ICMP_ECHO_REPLY) + requestSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::string data(static_cast<const char*>(requestData), requestSize);
    const auto echo = velt::net::SendEcho(h->method, destination, data, velt::ScaledMicroseconds(timeout));
    if (!echo.answered) {
        // An unreachable host gives no reply at all, so that nobody takes
        // its error answer for an echo.
        SetLastError(echo.unreachable ? IP_DEST_HOST_UNREACHABLE : IP_REQ_TIMED_OUT);
        return 0;
    }
    auto* reply = static_cast<ICMP_ECHO_REPLY*>(replyBuffer);
    std::memset(reply, 0, sizeof *reply);
    char* payload = reinterpret_cast<char*>(reply + 1);
    const size_t kept = std::min<size_t>(echo.data.size(), replySize - sizeof *reply);
    std::memcpy(payload, echo.data.data(), kept);
    reply->Address = echo.from;
    reply->Status = IP_SUCCESS;
    reply->RoundTripTime = echo.roundTripMs;
    reply->DataSize = static_cast<WORD>(kept);
    reply->Data = payload;
    return 1;
}
