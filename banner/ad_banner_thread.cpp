/*
 * Wraps one banner job in a thread that owns its own object. Create leaves the thread suspended so
 * that the banner can record the job before Resume; Main then runs the job once through OnIdle and
 * deletes the object. JobEnded takes the thread handle on the way, so the banner can wait for the
 * thread after the object has gone.
 */
#include "banner/ad_banner_thread.h"

#include "banner/ad_banner.h"
#include "platform/core/handles.h"
#include "platform/process/threads.h"

CAdBannerThread* CAdBannerThread::Create(CAdBanner* banner, Kind kind) {
    auto* job = new CAdBannerThread(banner, kind);
    job->thread_ = CreateThread(nullptr, 0, &CAdBannerThread::Main, job, CREATE_SUSPENDED, nullptr);
    if (!job->thread_) {
        delete job;
        return nullptr;
    }
    return job;
}

CAdBannerThread::~CAdBannerThread() {
    // Null once the banner has taken the handle, which prevents a second close.
    if (thread_) CloseHandle(thread_);
}

bool CAdBannerThread::Resume() {
    // ResumeThread returns the previous suspend count, and 0xFFFFFFFF on failure.
    if (ResumeThread(thread_) == 0xFFFFFFFFu) return false;
    return true;
}

void CAdBannerThread::Discard() {
    // A suspended thread cannot be ended here: let it run with nothing to do.
    ran_ = true;
    banner_ = nullptr;
    if (ResumeThread(thread_) == 0xFFFFFFFFu) delete this;
}

HANDLE CAdBannerThread::TakeThreadHandle() {
    HANDLE h = thread_;
    thread_ = nullptr;
    return h;
}

void CAdBannerThread::RaisePriority() { SetThreadPriority(thread_, THREAD_PRIORITY_HIGHEST); }

DWORD CAdBannerThread::Main(LPVOID self) {
    auto* job = static_cast<CAdBannerThread*>(self);
    job->OnIdle();
    delete job;
    return 0;
}

void CAdBannerThread::OnIdle() {
    if (ran_ || !banner_) return;
    ran_ = true;
    switch (kind_) {
    case kStart: banner_->RunStartJob(); break;
    case kAdList: banner_->RunListJob(); break;
    case kImage: banner_->RunImageJob(); break;
    }
    // Nothing of the banner may be touched after this: Stop may return now.
    banner_->JobEnded(this);
}
