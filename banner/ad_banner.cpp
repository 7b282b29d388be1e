#include "banner/ad_banner.h"

#include <algorithm>

#include "banner/ad_banner_thread.h"
#include "banner/image_cache.h"
#include "banner/popup_ctrl.h"
#include "common/diagnostic_log.h"
#include "common/settings.h"
#include "platform/process/process.h"
#include "platform/process/threads.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/system/clock.h"
#include "platform/resource/cursor.h"
#include "platform/dialogs/message_box.h"
#include "platform/user/paint_dc.h"
#include "platform/shell/shell.h"
#include "platform/user/system_metrics.h"
#include "platform/user/win_app.h"
#include "platform/user/window_class.h"
#include "platform/user/window_styles.h"

namespace {

// The rotation step never runs inside itself (a message box or a pump
// inside a paint would bring the next tick in).
bool g_timerBusy = false;

// The wait cursor over Start: the first begin shows it, the last end
// restores what was there.
int g_waitCount = 0;
HCURSOR g_cursorBeforeWait = nullptr;
void BeginWaitCursor() {
    if (g_waitCount++ == 0) g_cursorBeforeWait = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}
void EndWaitCursor() {
    // The count is tested first, so an end without a begin neither drives it negative nor sets a
    // cursor that was not saved.
    if (g_waitCount > 0 && --g_waitCount == 0) SetCursor(g_cursorBeforeWait);
}

// The setting, or fallback when it is absent or empty; with keepEmpty an
// administrator's empty value stays empty (an empty "AdServerHost" keeps
// the banner offline).
std::string Setting(const char* name, const char* fallback, bool keepEmpty = false) {
    HKEY key = nullptr;
    std::string value;
    bool present = false;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        present = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        value = ReadSettingString(key, name);
        RegCloseKey(key);
    }
    return value.empty() && !(keepEmpty && present) ? fallback : value;
}

std::int64_t FileTimeSeconds(const FILETIME& t) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // FILETIME counts 100 ns steps from 1601, so dividing by 10000000 gives seconds and the
    // subtraction moves the origin to 1970: 116444736000000000 becomes 0.
    std::uint64_t v = (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<std::int64_t>(v / 10000000u) - 11644473600LL;
}

CWnd* TopLevelOf(CWnd* w) {
    CWnd* top = w;
    while (top && top->GetParent()) top = top->GetParent();
    return top;
}

}  // namespace

BEGIN_MESSAGE_MAP(CAdBanner, CWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_MESSAGE(WM_LBUTTONDOWN, &CAdBanner::OnLButtonDown)
    ON_MESSAGE(WM_MOUSEMOVE, &CAdBanner::OnMouseMove)
END_MESSAGE_MAP()

CAdBanner::CAdBanner() {
    AdServerHost = Setting("AdServerHost", "ads.kestroworks.example", true);
    AdListUrl = Setting("AdListUrl", "http://ads.kestroworks.example/cgi-bin/AdDriver.exe");
    FtpUser = Setting("AdFtpUser", "anonymous");
    FtpPassword = Setting("AdFtpPassword", "");
    CacheDirectory = BannerCacheDirectory();
    CreateDirectoryA(CacheDirectory.c_str(), nullptr);
    SetAdFrame(frame_, AD_FRAME_ETCHED, 2, RGB(0, 0, 0), nullptr);
    paint_.frame = frame_;
}

CAdBanner::~CAdBanner() {
    Stop();
    // The window goes while the banner's members still exist, because OnDestroy runs during this
    // call and enters Stop again.
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL CAdBanner::Create(LPCSTR, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                       void* context) {
    // The default class without a cursor: the pointer over the banner is
    // the one of the window below.
    WNDCLASSA base = velt::ui::WindowClassOf(nullptr);
    LPCSTR cls = AfxRegisterWndClass(base.style, nullptr, base.hbrBackground, base.hIcon);
    return CWnd::Create(cls, windowName, style, rect, parent, id, context);
}

int CAdBanner::OnCreate(LPCREATESTRUCTA create) {
    if (CWnd::OnCreate(create) == -1) return -1;
    // Start runs before Create has returned, so the settings it uses must already be in place.
    if (StartOnCreate) Start();
    return 0;
}

void CAdBanner::OnClose() {
    Stop();
    CWnd::OnClose();
}

void CAdBanner::OnDestroy() {
    Stop();
    CWnd::OnDestroy();
}

void CAdBanner::SetFrame(int style, int width, COLORREF colour, AdFrameCallback callback) {
    SetAdFrame(frame_, style, width, colour, callback);
    paint_.frame = frame_;
    // The frame may be set before the window exists; there is nothing to repaint then.
    if (GetSafeHwnd()) Invalidate(TRUE);
}

void CAdBanner::DrawFrame(CDC* dc, const RECT* rect) { DrawAdFrame(dc, rect, frame_, this); }

// The leading :: selects the free function; without it the member would call itself.
void CAdBanner::RecordImageUse(const std::string& path) { ::RecordImageUse(path); }

bool CAdBanner::CleanUpCache(std::int64_t limit, bool force) { return ::CleanUpCache(CacheDirectory, limit, force); }

// --- start and stop -------------------------------------------------------

void CAdBanner::Start() {
    BeginWaitCursor();
    abortFetch_ = false;
    if (ShowDefaultPicture && GetSafeHwnd()) {
        state_ = AdBannerState::ShowingDefault;
        paint_.idle = false;
        TakePaintSettings();
        CClientDC dc(this);
        RECT client{};
        GetClientRect(&client);
        PaintDefault(&dc, client, paint_, *this);
    }
    StartJob(Job::Start);
    // Armed here on the window's thread; its ticks rotate nothing before the
    // list has come, so the jobs never need to touch the window.
    if (GetSafeHwnd() && !timerId_) timerId_ = SetTimer(kRotationTimer, kRotationPeriod);
    EndWaitCursor();
}

// The cast relies on Job and CAdBannerThread::Kind using the same numbers, 1 to 3. List and image
// jobs share listJob_, so only one of them may be under way at a time; RotationStep checks this
// before it asks for an image.
bool CAdBanner::StartJob(Job kind) {
    CAdBannerThread* job = CAdBannerThread::Create(this, static_cast<CAdBannerThread::Kind>(kind));
    if (!job) return false;
    {
        // The slot is filled while the thread is still suspended. A quick job could otherwise end
        // before its pointer was stored, leaving a deleted job in the slot and Stop waiting for
        // good.
        std::lock_guard<std::mutex> lock(jobsMutex_);
        (kind == Job::Start ? startJob_ : listJob_) = job;
    }
    // Also set before the thread runs, because the job itself clears it at its end.
    if (kind == Job::Image) imageFetchPending_ = true;
    if (!job->Resume()) {
        // No thread will call JobEnded for this job, so the slot is emptied here; otherwise
        // AwaitJob would never return.
        std::lock_guard<std::mutex> lock(jobsMutex_);
        (kind == Job::Start ? startJob_ : listJob_) = nullptr;
        if (kind == Job::Image) imageFetchPending_ = false;
        return false;
    }
    return true;
}

void CAdBanner::JobEnded(CAdBannerThread* job) {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    if (startJob_ == job) startJob_ = nullptr;
    if (listJob_ == job) listJob_ = nullptr;
    // The handle moves to the banner before the job deletes itself, so that the thread's end can
    // still be waited for.
    if (HANDLE thread = job->TakeThreadHandle()) endedThreads_.push_back(thread);
    jobsDone_.notify_all();
}

void CAdBanner::ReapEndedThreads(bool wait) {
    std::vector<HANDLE> threads;
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        // The handles are taken out under the mutex and waited for without it, so a job ending
        // meanwhile is not held up in JobEnded.
        threads.swap(endedThreads_);
    }
    std::vector<HANDLE> running;
    for (HANDLE thread : threads) {
        // A timeout can only come from the polling call with wait false; such a handle goes back
        // on the list for a later tick.
        if (WaitForSingleObject(thread, wait ? INFINITE : 0) == WAIT_TIMEOUT)
            running.push_back(thread);
        else
            CloseHandle(thread);
    }
    std::lock_guard<std::mutex> lock(jobsMutex_);
    endedThreads_.insert(endedThreads_.end(), running.begin(), running.end());
}

bool CAdBanner::HasJobs() const {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    return startJob_ || listJob_;
}

// The slot is passed by reference so that the wait reads the member anew at each wake-up; a copied
// pointer would never turn null. The mutex also keeps the job alive during RaisePriority, since it
// must pass JobEnded before it is deleted.
void CAdBanner::AwaitJob(CAdBannerThread* const& slot) {
    std::unique_lock<std::mutex> lock(jobsMutex_);
    if (slot) slot->RaisePriority();
    jobsDone_.wait(lock, [&] { return slot == nullptr; });
}

void CAdBanner::Stop() {
    stopping_ = true;
    abortFetch_ = true;
    if (timerId_) {
        KillTimer(timerId_);
        timerId_ = 0;
    }
    if (popup_) {
        popup_->Show(false);
        popup_->DestroyWindow();
        popup_.reset();
    }
    popupShownTick_ = 0;
    AwaitJob(startJob_);
    AwaitJob(listJob_);
    ReapEndedThreads(true);
    imageFetchPending_ = false;
    fetchIndex_ = -1;
    if (internetBound_) {
        ReleaseBannerInternet();
        internetBound_ = false;
    }
    state_ = AdBannerState::Idle;
    paint_.idle = true;
    stopping_ = false;
    ads_.clear();
    ads_.shrink_to_fit();
    currentIndex_ = -1;
    if (GetSafeHwnd()) Invalidate(FALSE);
}

// --- jobs -------------------------------------------------------------------

void CAdBanner::RunStartJob() {
    bool reachable = IsAdServerReachable(FALSE);
    // Set before the list job is launched. Afterwards, this store could overwrite the ShowingAds
    // of a list that came quickly, and the ads would never rotate.
    state_ = AdBannerState::ShowingDefault;
    if (reachable) {
        bool bound = BindBannerInternet();
        internetBound_ = true;
        if (bound) StartJob(Job::List);
    }
    repaintWanted_ = true;
}

void CAdBanner::RunListJob() {
    AdTable table;
    bool loaded = LoadAdList(table);
    if (!loaded || stopping_) return;
    CleanUpCache(-1, false);
    // Cleaning the cache may take a while, so the flag is read again before a table is published
    // that Stop would only throw away.
    if (stopping_) return;
    ads_ = std::move(table);
    // The table is published by this store; the user-interface thread reads
    // it only in this state.
    state_ = AdBannerState::ShowingAds;
    repaintWanted_ = true;
}

void CAdBanner::RunImageJob() {
    const AdEntry& e = ads_[static_cast<size_t>(fetchIndex_)];
    // Size is what the file must have, not a bound of the download: a file
    // of another size is fetched once, compared and deleted.
    Fetch(e.SrcPath + e.File, e.File, static_cast<DWORD>(kMaxAdPictureSize));
    std::string path = CacheDirectory + e.File;
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA(path.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        FindClose(find);
        if (found.nFileSizeHigh == 0 && found.nFileSizeLow == static_cast<DWORD>(e.Size)) {
            // The rotation step shows it, loaded anew, on its next tick. Its
            // record makes it the clean-up's even if it is never painted
            // (VisibleTime 0), and the cache stays within its limit.
            ::RecordImageUse(path);
            HoldCacheToLimit(CacheDirectory, path);
        } else {
            LogPrintf("AdBanner: %s has %lu bytes, not %d\n", e.File.c_str(),
                      static_cast<unsigned long>(found.nFileSizeLow), e.Size);
            DeleteFileA(path.c_str());
        }
    }
    DWORD now = GetTickCount();
    lastFetchTick_ = now;
    lastRotationTick_ = now;
    imageFetchPending_ = false;
}

// --- rotation ---------------------------------------------------------------

void CAdBanner::OnTimer(UINT_PTR) {
    // What the jobs changed is painted from here, on the window's thread.
    if (repaintWanted_.exchange(false)) Invalidate(FALSE);
    RotationStep();
    HoverCheck();
    ReapEndedThreads(false);  // a long rotation must not pile up handles
}

// The ad on screen changes only when its picture is ready: while a picture
// is fetched, the previous ad stays whole (picture, popup text and click),
// and an ad whose picture failed shows the default picture, never the
// picture of the ad before.
void CAdBanner::RotationStep() {
    if (state_ != AdBannerState::ShowingAds || g_timerBusy || imageFetchPending_ || ads_.empty()) return;
    {
        std::lock_guard<std::mutex> lock(jobsMutex_);
        if (listJob_) return;
    }
    g_timerBusy = true;
    DWORD now = GetTickCount();
    if (fetchIndex_ >= 0) {
        // Its image job has ended, with the picture or without it.
        int fetched = fetchIndex_;
        fetchIndex_ = -1;
        ShowAd(fetched, now, true);
        g_timerBusy = false;
        return;
    }
    // Elapsed times, so that the wrap of the tick count after 49.7 days
    // does not cut an ad short. Pictures that take long to decode, shown a
    // tick each, would hold the window's thread: an ad stays at least four
    // times its picture's decode.
    const DWORD stay = std::max<DWORD>(currentVisibleTime_, 4 * paint_.lastLoadTicks);
    if (now - lastFetchTick_ < stay || now - lastRotationTick_ < stay) {
        g_timerBusy = false;
        return;
    }
    int next = currentIndex_ + 1 >= static_cast<int>(ads_.size()) ? 0 : currentIndex_ + 1;
    AdEntry& e = ads_[static_cast<size_t>(next)];
    bool fetching = false;
    if (!e.Fetched) {
        e.Fetched = true;
        if (MustFetch(e) && !AdServerHost.empty()) {
            fetchIndex_ = next;
            fetching = StartJob(Job::Image);
            if (!fetching) fetchIndex_ = -1;
        }
    }
    if (!fetching) ShowAd(next, now, false);
    g_timerBusy = false;
}

bool CAdBanner::MustFetch(const AdEntry& e) const {
    if (e.File.empty()) return false;
    std::string path = CacheDirectory + e.File;
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return true;
    FindClose(find);
    return FileTimeSeconds(found.ftLastWriteTime) < e.Stamp || (found.nFileSizeHigh == 0 && found.nFileSizeLow == 0);
}

void CAdBanner::ShowAd(int index, DWORD now, bool fetched) {
    currentIndex_ = index;
    lastRotationTick_ = now;
    const AdEntry& e = ads_[static_cast<size_t>(index)];
    paint_.currentImagePath = e.File.empty() ? std::string() : CacheDirectory + e.File;
    currentVisibleTime_ = static_cast<DWORD>(e.VisibleTime);
    // A fetched file replaced whatever was loaded under its name.
    if (fetched) paint_.loadedImagePath.clear();
    Invalidate(FALSE);
}

// --- painting ---------------------------------------------------------------

void CAdBanner::TakePaintSettings() {
    paint_.defaultBitmapId = DefaultBitmapId;
    paint_.showDefaultPicture = ShowDefaultPicture;
    paint_.defaultBackground = DefaultBackground;
}

void CAdBanner::OnPaint() {
    CPaintDC dc(this);
    TakePaintSettings();
    RECT client{};
    GetClientRect(&client);
    AdBannerState state = state_;
    paint_.idle = state == AdBannerState::Idle;
    if (state == AdBannerState::ShowingAds && currentIndex_ >= 0 && currentIndex_ < static_cast<int>(ads_.size())) {
        const AdEntry& e = ads_[static_cast<size_t>(currentIndex_)];
        AdBackground background{e.BackgroundColour, e.SampleX, e.SampleY, e.SampleBlock};
        PaintAd(&dc, client, paint_, background, *this);
    } else {
        PaintDefault(&dc, client, paint_, *this);
    }
}

// --- click ------------------------------------------------------------------

bool CAdBanner::OpenBrowser(const std::string& url) {
    CWnd* top = TopLevelOf(this);
    HINSTANCE result = ShellExecuteA(top ? top->GetSafeHwnd() : nullptr, "open", url.c_str(), nullptr, nullptr,
                                     SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32; smaller ones are error codes, not
    // handles.
    if (reinterpret_cast<std::intptr_t>(result) > 32) return true;
    CWinApp* app = AfxGetApp();
    MessageBoxA(GetSafeHwnd(), "Unable to start Web Browser.", app ? app->m_pszAppName : nullptr, MB_OK);
    return false;
}

LRESULT CAdBanner::OnLButtonDown(WPARAM, LPARAM) {
    Click();
    return 0;
}

void CAdBanner::Click() {
    std::string url;
    if (state_ == AdBannerState::ShowingAds && currentIndex_ >= 0 && currentIndex_ < static_cast<int>(ads_.size())) {
        const AdEntry& e = ads_[static_cast<size_t>(currentIndex_)];
        // An ad without a URL swallows the click; it does not fall back to DefaultUrl.
        if (e.URL.empty()) return;
        url = e.AppendInfo ? AppendPlayerInfo(e.URL) : e.URL;
    } else if (state_ == AdBannerState::ShowingDefault) {
        if (DefaultUrl.empty()) return;
        url = DefaultUrl;
    } else {
        return;
    }
    if (!OpenBrowser(url)) MessageBoxA(GetSafeHwnd(), url.c_str(), "Unable to start browser", MB_OK);
}

// --- popup ------------------------------------------------------------------

LRESULT CAdBanner::OnMouseMove(WPARAM, LPARAM point) {
    // The cast to short keeps the sign: 0xFFFF is -1, not 65535.
    LONG x = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(point)));
    LONG y = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(point)));
    // Windows also sends this message when the pointer has not moved. Without the comparison such
    // messages would hide the popup and restart the hover delay.
    if (x != lastMouseX_ || y != lastMouseY_) {
        HidePopup();
        lastMouseX_ = x;
        lastMouseY_ = y;
        lastMouseMoveTick_ = GetTickCount();
    }
    return 0;
}

void CAdBanner::HoverCheck() {
    std::string text;
    AdBannerState state = state_;
    if (state == AdBannerState::ShowingDefault)
        text = DefaultTooltip;
    else if (state == AdBannerState::ShowingAds && currentIndex_ >= 0 && currentIndex_ < static_cast<int>(ads_.size()))
        text = ads_[static_cast<size_t>(currentIndex_)].PopupText;
    if (text.empty()) return;

    RECT inner{};
    GetWindowRect(&inner);
    // The frame does not count as banner: with a width of 2, each side moves in by 2 pixels.
    LONG w = frame_.width;
    inner.left += w;
    inner.top += w;
    inner.right -= w;
    inner.bottom -= w;
    POINT p{};
    GetCursorPos(&p);
    CWnd* top = TopLevelOf(this);
    // The rectangle's edges count as inside: the last column and row too.
    bool inside = !GetCapture() && p.x >= inner.left && p.x <= inner.right && p.y >= inner.top &&
                  p.y <= inner.bottom && top && GetForegroundWindow() == top->GetSafeHwnd();
    if (!inside) {
        HidePopup();
    } else if (popupShownTick_ != 0) {
        // A nonzero tick implies that popup_ exists, since ShowPopup sets it only after creation
        // and Stop resets both. The text can change under a resting pointer when the ads rotate.
        if (text != shownPopupText_) {
            popup_->SetText(text);
            shownPopupText_ = text;
        }
    } else if (GetTickCount() - lastMouseMoveTick_ >= 500) {
        ShowPopup(text);
    }
}

void CAdBanner::ShowPopup(const std::string& text) {
    if (!popup_) {
        auto popup = std::make_unique<CPopupCtrl>();
        // The shown tick stays 0 on failure, so a later tick tries again.
        if (!popup->Create(this, 0)) return;
        popup->SetColors(POPUP_SYSTEM_COLOUR, POPUP_SYSTEM_COLOUR, POPUP_SYSTEM_COLOUR);
        popup->SetFont(POPUP_SYSTEM_SIZE, POPUP_DEFAULT_FACE);
        popup_ = std::move(popup);
    }
    shownPopupText_ = text;
    popupShownTick_ = GetTickCount();
    if (popupShownTick_ == 0) popupShownTick_ = 1;  // 0 means hidden
    POINT p{};
    GetCursorPos(&p);
    popup_->SetText(text);
    popup_->Show(true, &p);
}

void CAdBanner::HidePopup() {
    if (popupShownTick_ == 0) return;
    popupShownTick_ = 0;
    if (popup_) popup_->Show(false);
}
