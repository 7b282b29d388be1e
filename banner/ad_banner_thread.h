// One job of one banner on a thread of its own: the start job (ping, bind
// WinINet), the ad-list job or the image job. It runs its job once, clears
// the banner's reference to it as its last act on the banner, and deletes
// itself.
#pragma once

#include "platform/core/wintypes.h"

class CAdBanner;

class CAdBannerThread {
public:
    static constexpr const char* kRuntimeClassName = "CAdBannerThread";
    enum Kind { kStart = 1, kAdList = 2, kImage = 3 };

    // A suspended thread for the job; null when it cannot be made.
    static CAdBannerThread* Create(CAdBanner* banner, Kind kind);
    // Lets it run; false (and the object gone) when it cannot.
    bool Resume();
    // Before Resume only: the thread never runs and the object goes.
    void Discard();
    // Hands the thread handle over: its holder waits for the thread's end.
    HANDLE TakeThreadHandle();
    void RaisePriority();
    Kind GetKind() const { return kind_; }

private:
    CAdBannerThread(CAdBanner* banner, Kind kind) : banner_(banner), kind_(kind) {}
    ~CAdBannerThread();
    static DWORD Main(LPVOID self);
    // The first idle step: the job, once.
    void OnIdle();

    CAdBanner* banner_;
    Kind kind_;
    bool ran_ = false;
    HANDLE thread_ = nullptr;
};
