// The wizard frame: one modal dialog (template 133) that holds the four
// pages, moves between them with "< &Zurück" and "&Weiter >", opens the
// help, offers the about box in its window menu and places the banner over
// its header picture.
//
// Buttons, as OnNext and OnBack leave them:
//   page 0                         "< &Zurück" off, "&Weiter >" on
//   page 1, product list empty     on, off (the search page turns it on)
//   page 1, products found         on, on
//   page 2                         on, on
//   page 3                         on (off in the single-product mode), off
//
// Tab: "&Hilfe", "< &Zurück", "&Weiter >", button 2, then the current
// page from its first to its last tab stop, and round again; a Tab from
// button 2 (Shift+Tab from "&Hilfe") goes to the page's tab end.
#pragma once

#include <array>
#include <memory>

#include "common/sub_dlg_dialog.h"
#include "common/wizard_frame.h"
#include "platform/dialogs/dialog.h"
#include "resources/resource.h"

class CVELTAutomatedUpdate : public CDialog, public CVELTWizardFrame {
public:
    static constexpr UINT IDD = IDD_WIZARD;
    static constexpr int kPageCount = 4;
    static constexpr int kDownloadPage = 3;
    static constexpr UINT_PTR kStartTimer = 1;

    explicit CVELTAutomatedUpdate(CWnd* parent = nullptr);
    ~CVELTAutomatedUpdate() override;

    BOOL HasBanner() const override;
    void CreateBanner() override;
    void DestroyBanner();

    int GetCurrentPage() const { return currentPage_; }
    // The page at index 0 to 3; null outside that range, before the frame
    // is initialised or once it is destroyed. The frame makes the current
    // page (and those before it) when it is initialised, the others with
    // its first tick, once it is on screen, or when one is asked for first.
    CSubDlgDialog* GetPage(int index) const;
    UINT_PTR GetTimerId() const { return timer_; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    // The page at index, not yet created.
    virtual std::unique_ptr<CSubDlgDialog> MakePage(int index);
    // The banner's window over place (frame client coordinates), or null
    // when it cannot be made.
    virtual std::unique_ptr<CWnd> MakeBanner(const RECT& place);

    void OnNext();
    void OnBack();
    void OnHelpButton();
    void OnTimer(UINT_PTR id);
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    void ShowPage(int index, bool show);
    // Makes the pages not yet made up to last, in their order.
    void MakePagesUpTo(int last);
    void AddAboutItemToWindowMenu();
    void FocusDownloadStart();

    std::array<std::unique_ptr<CSubDlgDialog>, kPageCount> pages_;
    int pagesMade_ = 0;  // pages_[0 .. pagesMade_ - 1] have been made (or failed)
    RECT pagePlace_{};   // the placeholder's rectangle, in client coordinates
    int currentPage_ = 0;
    HICON icon_ = nullptr;
    std::unique_ptr<CWnd> banner_;
    UINT_PTR timer_ = 0;
};
