// The advertising banner: a child window over the wizard's header picture.
// It shows the default picture until the ad list has come, then rotates the
// ads, fetching each picture into the cache the first time it comes up.
// Pings, list and picture downloads run on short-lived job threads
// (CAdBannerThread); everything that touches the window runs on the
// user-interface thread, driven by a 100 ms timer armed by Start. A failed or hostile
// banner only ever shows its default picture.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "banner/ad_list.h"
#include "banner/ad_painting.h"
#include "banner/ad_ping.h"
#include "banner/ad_request.h"
#include "platform/user/wnd.h"

class CAdBannerThread;
class CPopupCtrl;

enum class AdBannerState { Idle, ShowingDefault, ShowingAds };

class CAdBanner : public CWnd, public CAdPaintSite {
public:
    static constexpr UINT_PTR kRotationTimer = 2;
    static constexpr UINT kRotationPeriod = 100;

    // The defaults below; the endpoints from the settings; makes the cache.
    CAdBanner();
    ~CAdBanner() override;

    // --- settings, set by the creator before Create ---------------------
    std::string UserName;
    std::string GameId;
    std::string Sku;
    std::string AdListFileName = "AdBanner.adl";
    std::string AdListUrl;
    std::string AdListSource;  // "" means AdListUrl; the last redirection after that
    std::string AdServerHost;  // "": no Internet activity
    std::string FtpUser = "anonymous";
    std::string FtpPassword;
    std::string CacheDirectory;
    std::string DefaultUrl;
    std::string DefaultTooltip;
    UINT DefaultBitmapId = 0;
    bool ShowDefaultPicture = false;
    bool StartOnCreate = false;
    COLORREF DefaultBackground = RGB(255, 255, 255);

    // A child window in the parent's client coordinates; its class is a
    // copy of the default class without a cursor.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                void* context = nullptr) override;
    void Start();
    // Ends every activity and returns to Idle; waits for the jobs. Safe to
    // call more than once.
    void Stop();
    void SetFrame(int style, int width, COLORREF colour, AdFrameCallback callback);

    virtual BOOL IsAdServerReachable(BOOL recheck);
    void DrawFrame(CDC* dc, const RECT* rect) override;
    void RecordImageUse(const std::string& path) override;

    // Fetches url into the cache under fileName (with the identification
    // query, retries, the abort flag); longer downloads fail.
    virtual bool Fetch(const std::string& url, const std::string& fileName, DWORD maxBytes);
    // The ad-list job's step: fetch with redirections and parse into table.
    bool LoadAdList(AdTable& table);
    // url + "?playerId=" + (UserName or "Anonymous") + "&gameId=" + GameId.
    std::string AppendPlayerInfo(const std::string& url) const;
    bool CleanUpCache(std::int64_t limit, bool force);
    // The shell's "open"; "Unable to start Web Browser." when it fails.
    bool OpenBrowser(const std::string& url);

    void HoverCheck();
    void ShowPopup(const std::string& text);
    void HidePopup();

    // --- state, for the creator and tests (user-interface thread) -------
    AdBannerState GetState() const { return state_.load(); }
    int GetCurrentIndex() const { return currentIndex_; }
    size_t GetAdCount() const { return ads_.size(); }
    const AdTable& Ads() const { return ads_; }
    const std::string& CurrentImagePath() const { return paint_.currentImagePath; }
    bool IsTimerArmed() const { return timerId_ != 0; }
    bool IsImageFetchPending() const { return imageFetchPending_.load(); }
    bool HasJobs() const;
    bool IsInternetBound() const { return internetBound_; }
    CPopupCtrl* Popup() const { return popup_.get(); }
    bool IsPopupShown() const { return popupShownTick_ != 0; }
    bool IsStopping() const { return stopping_.load(); }
    // The settings and flags the requests use.
    AdRequestContext RequestContext() const;

    // The jobs, on their threads.
    void RunStartJob();
    void RunListJob();
    void RunImageJob();

protected:
    int OnCreate(LPCREATESTRUCTA create);
    void OnClose();
    void OnDestroy();
    void OnTimer(UINT_PTR id);
    void OnPaint();
    LRESULT OnLButtonDown(WPARAM flags, LPARAM point);
    LRESULT OnMouseMove(WPARAM flags, LPARAM point);
    DECLARE_MESSAGE_MAP()

    // The rotation step of every tick.
    void RotationStep();

private:
    friend class CAdBannerThread;
    enum class Job { Start = 1, List = 2, Image = 3 };
    // Starts a job of that kind into its slot; false when it cannot be made.
    bool StartJob(Job kind);
    // The job's last act on the banner: clears its slot.
    void JobEnded(CAdBannerThread* job);
    // Closes the handles of ended job threads; with wait, waits for them first.
    void ReapEndedThreads(bool wait);
    // Raises the job's priority and waits until it has ended.
    void AwaitJob(CAdBannerThread* const& slot);
    void Click();
    // Whether the entry's picture must be fetched: missing, empty, or older
    // than its Stamp.
    bool MustFetch(const AdEntry& e) const;
    // Puts the ad on screen from now; fetched: its file was just replaced.
    void ShowAd(int index, DWORD now, bool fetched);
    // The creator's settings that the painting reads.
    void TakePaintSettings();
    // The Internet access layer, bound by the start job and released by Stop.
    bool BindBannerInternet();
    void ReleaseBannerInternet();

    std::atomic<AdBannerState> state_{AdBannerState::Idle};
    AdTable ads_;
    int currentIndex_ = -1;
    DWORD currentVisibleTime_ = 0;
    std::atomic<DWORD> lastRotationTick_{0};
    std::atomic<DWORD> lastFetchTick_{0};
    int fetchIndex_ = -1;
    std::atomic<bool> imageFetchPending_{false};
    bool internetBound_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> abortFetch_{false};
    UINT_PTR timerId_ = 0;
    // Set by the jobs: the next tick repaints (they never touch the window).
    std::atomic<bool> repaintWanted_{false};
    AdPaintState paint_;
    AdFrame frame_;

    // Guards the job slots: a job clears its slot under it, and Stop raises
    // a job's priority only while the slot still holds it.
    mutable std::mutex jobsMutex_;
    std::condition_variable jobsDone_;
    CAdBannerThread* startJob_ = nullptr;
    CAdBannerThread* listJob_ = nullptr;
    // Threads of ended jobs: their tail still runs after JobEnded, so Stop
    // waits for them (nothing may outlive the banner, nor race process exit).
    std::vector<HANDLE> endedThreads_;
    CPingLock pingLock_;  // one echo at a time

    std::unique_ptr<CPopupCtrl> popup_;
    DWORD popupShownTick_ = 0;
    std::string shownPopupText_;
    LONG lastMouseX_ = 0;
    LONG lastMouseY_ = 0;
    DWORD lastMouseMoveTick_ = 0;
};
