// The download page, the wizard's last page (template 503): the selected
// products with a status word each, a status line, a progress bar and an
// animation during transfers, and the one button (1018) that starts the
// update run, stops it, and finally applies what it fetched. The run itself
// is CVELTUpdateEngine's; the page is its view over the widgets and the
// session's owner through it.
#pragma once

#include <chrono>
#include <string>

#include "common/sub_dlg_dialog.h"
#include "platform/system/clock_stride.h"
#include "platform/controls/animate_ctrl.h"
#include "platform/controls/list_ctrl.h"
#include "platform/controls/progress_ctrl.h"
#include "resources/resource.h"
#include "update/download_view.h"
#include "update/update_engine.h"

class CVELTDownLoadProgress : public CSubDlgDialog, public CVELTDownloadView {
public:
    static constexpr UINT IDD = IDD_DOWNLOAD;

    explicit CVELTDownLoadProgress(CWnd* parent);
    ~CVELTDownLoadProgress() override;

    // The engine's operations, on this page.
    void OnStartButton() { engine_.OnStartButton(); }
    void RunUpdate() { engine_.RunUpdate(); }
    void ApplyUpdates() { engine_.ApplyUpdates(); }
    void FillStatusList() { engine_.FillStatusList(); }
    void ShowStatus(const std::string& text) { engine_.ShowStatus(text); }
    void TransferStarted() { engine_.TransferStarted(); }
    void TransferProgress(DWORD received) { engine_.TransferProgress(received); }
    void TransferEnded() { engine_.TransferEnded(); }

    // Cancelled, Fetched, ButtonState, ExpectedSize and the statistics.
    CVELTUpdateEngine& Engine() { return engine_; }
    const CVELTUpdateEngine& Engine() const { return engine_; }

    // --- CVELTDownloadView ---------------------------------------------
    void SetStatusLine(const std::string& text) override;
    void DeleteAllRows() override;
    void AddRow(const std::string& title, const std::string& status) override;
    void SetRowStatus(int row, const std::string& status) override;
    void RepaintList() override;
    void ShowProgressBar(bool show) override;
    void SetProgressPosition(int position) override;
    void PlayAnimation() override;
    void StopAnimation(bool hideAndClose) override;
    void SetStartButtonText(const std::string& caption) override;
    void EnableStartButton(bool enable) override;
    void ShowStartButton(bool show) override;
    void EnableFrameButton(int id, bool enable) override;
    void SetFrameButtonText(int id, const std::string& caption) override;
    void EnsureBanner() override;
    int ShowDetails(const std::string& textPath) override;
    void SetBusyCursor(bool busy) override;
    void Pump() override;
    void PostPaint() override;
    void Repaint() override;
    bool ProgressDue() override;
    HWND Window() const override { return m_hWnd; }
    void SetSelfUpdated() override;
    bool FrameClosed() override;

protected:
    BOOL OnInitDialog() override;
    LRESULT OnShowWindowMessage(WPARAM show, LPARAM status);
    void OnDestroy();
    void OnStartClicked() { OnStartButton(); }

    DECLARE_MESSAGE_MAP()

private:
    CWnd* FrameButton(int id) const;

    CVELTUpdateEngine engine_;
    CListCtrl list_;
    CProgressCtrl progress_;
    CAnimateCtrl animation_;
    bool controlsBound_ = false;
    bool frameSeenShown_ = false;
    std::chrono::steady_clock::time_point lastProgress_{};
    velt::ClockStride progressStride_{std::chrono::milliseconds(1), std::chrono::milliseconds(4)};
};
