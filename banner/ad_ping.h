// The ping that decides whether the banner goes online: ICMP echoes to the
// ad server, and the answer remembered for the rest of the process.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/core/wintypes.h"

// The banner's lock around each single echo (a critical section).
class CPingLock {
public:
    virtual ~CPingLock() = default;
    virtual void Lock() { mutex_.lock(); }
    virtual void Unlock() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

// The banner's state that the ping uses.
struct PingContext {
    HWND Owner = nullptr;                         // of the "ICMP.DLL" message box
    const std::atomic<bool>* Stopping = nullptr;  // set: no more passes, no pauses
    CPingLock* PingLock = nullptr;                // held around each single echo
};

// Three passes of three echoes (64 bytes of 0xAA, 6000 ms each) with 10 s
// between passes; the round trip in milliseconds, or -1.
LONG Ping(const std::string& host, const PingContext& context);

// Whether the ad server answers; a successful ping is remembered for the
// process, a failed one is repeated at the next call. False for an empty
// host and while the banner stops.
BOOL IsAdServerReachable(const std::string& adServerHost, BOOL recheck, const PingContext& context);
