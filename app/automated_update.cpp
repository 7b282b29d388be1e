#include "app/automated_update.h"

#include <algorithm>
#include <string>

#include "app/about_dlg.h"
#include "app/intro_dlg.h"
#include "app/wizard_banner.h"
#include "common/process_flags.h"
#include "platform/files/files.h"
#include "platform/help/help.h"
#include "platform/user/menu.h"
#include "platform/resource/resource_icons.h"
#include "platform/resource/string_resource.h"
#include "platform/user/win_app.h"
#include "products/found_products_dlg.h"
#include "products/product_list.h"
#include "products/product_search_dlg.h"
#include "resources/resource.h"
#include "update/download_progress.h"

namespace {

constexpr UINT kStartTimerPeriod = 10;

// A control that the frame does not have is skipped.
void Enable(CWnd* frame, int id, bool enable) {
    if (CWnd* c = frame->GetDlgItem(id)) c->EnableWindow(enable);
}

}  // namespace

BEGIN_MESSAGE_MAP(CVELTAutomatedUpdate, CDialog)
    ON_BN_CLICKED(IDC_NEXT, &CVELTAutomatedUpdate::OnNext)
    ON_BN_CLICKED(IDC_BACK, &CVELTAutomatedUpdate::OnBack)
    ON_BN_CLICKED(IDC_HELP_BUTTON, &CVELTAutomatedUpdate::OnHelpButton)
    ON_WM_TIMER()
    ON_WM_SYSCOMMAND()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CVELTAutomatedUpdate::CVELTAutomatedUpdate(CWnd* parent) : CDialog(IDD, parent) {
    CWinApp* app = AfxGetApp();
    icon_ = LoadIconA(app ? app->m_hInstance : nullptr, MAKEINTRESOURCEA(IDI_VELTPAT));
}

CVELTAutomatedUpdate::~CVELTAutomatedUpdate() {
    // WM_DESTROY of this class must run while it still exists.
    if (GetSafeHwnd()) DestroyWindow();
}

// The order is fixed by two other places: OnInitDialog pairs index i with template IDD_INTRO + i,
// and kDownloadPage names index 3.
std::unique_ptr<CSubDlgDialog> CVELTAutomatedUpdate::MakePage(int index) {
    switch (index) {
    case 0: return std::make_unique<CVELTIntroDlg>(this);
    case 1: return std::make_unique<CVELTProductSearchDlg>(this);
    case 2: return std::make_unique<CVELTFoundProductsDlg>(this);
    case 3: return std::make_unique<CVELTDownLoadProgress>(this);
    default: return nullptr;
    }
}

CSubDlgDialog* CVELTAutomatedUpdate::GetPage(int index) const {
    if (index < 0 || index >= kPageCount) return nullptr;
    // Making a page the caller asks for keeps GetPage a question about the
    // frame's pages, not about when they are made. A frame is never const.
    const_cast<CVELTAutomatedUpdate*>(this)->MakePagesUpTo(index);
    return pages_[static_cast<size_t>(index)].get();
}

void CVELTAutomatedUpdate::MakePagesUpTo(int last) {
    if (!GetSafeHwnd() || pagesMade_ > last || pagesMade_ >= kPageCount) return;
    while (pagesMade_ <= last && pagesMade_ < kPageCount) {
        // Counted before it is made: a page that asks for itself while it
        // is being made gets null, as before the frame made it.
        const int i = pagesMade_++;
        auto page = MakePage(i);
        if (!page) continue;
        if (page->Create(static_cast<UINT>(IDD_INTRO + i), this)) {
            page->MoveWindow(&pagePlace_);
            page->ShowWindow(SW_HIDE);
        }
        pages_[static_cast<size_t>(i)] = std::move(page);
    }
}

BOOL CVELTAutomatedUpdate::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterWindow();
    Enable(this, IDC_BACK, false);
    if (SingleProductMode) {
        currentPage_ = kDownloadPage;
        Enable(this, IDC_NEXT, false);
    }

    if (CWnd* locator = GetDlgItem(IDC_LOCATOR)) {
        locator->GetWindowRect(&pagePlace_);
        ScreenToClient(&pagePlace_);
    }
    // Only the pages up to the current one: the others wait for the first
    // tick, so that the frame shows sooner.
    pagesMade_ = 0;
    ShowPage(currentPage_, true);

    AddAboutItemToWindowMenu();
    SetIcon(icon_, TRUE);
    SetIcon(icon_, FALSE);
    // The banner comes with the first tick, once the frame is on screen.
    timer_ = SetTimer(kStartTimer, kStartTimerPeriod);

    // In the single-product mode "&Weiter >" is disabled and cannot hold
    // the focus: the download page's start button takes it, as when the
    // user arrives on that page.
    if (currentPage_ == kDownloadPage) {
        FocusDownloadStart();
    } else if (CWnd* next = GetDlgItem(IDC_NEXT)) {
        next->SetFocus();
    }
    return FALSE;  // the focus is set
}

void CVELTAutomatedUpdate::FocusDownloadStart() {
    if (CSubDlgDialog* page = GetPage(kDownloadPage))
        if (CWnd* start = page->GetDlgItem(IDC_DOWNLOAD_START)) start->SetFocus();
}

void CVELTAutomatedUpdate::AddAboutItemToWindowMenu() {
    std::string text;
    // Without a text the menu stays as it was: no separator is added, and Maximize is not removed
    // either.
    if (!LoadStringResource(IDS_ABOUTBOX, text) || text.empty()) return;
    // FALSE asks for this window's own copy of the menu, which may be changed without touching
    // other windows.
    CMenu* menu = GetSystemMenu(FALSE);
    if (!menu) return;
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, text.c_str());
    menu->DeleteMenu(SC_MAXIMIZE, MF_BYCOMMAND);
}

void CVELTAutomatedUpdate::ShowPage(int index, bool show) {
    if (CSubDlgDialog* page = GetPage(index)) page->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CVELTAutomatedUpdate::OnNext() {
    // A posted "&Weiter >" can arrive on the last page; there is no next.
    if (currentPage_ >= kPageCount - 1) return;
    Enable(this, IDC_BACK, true);
    ShowPage(currentPage_, false);
    ++currentPage_;
    ShowPage(currentPage_, true);

    // The list decides, not the number of visits: coming from page 0 with the list still empty
    // starts the search again, while a filled list leaves "&Weiter >" on.
    if (currentPage_ == 1 && ProductList().GetCount() == 0) {
        Enable(this, IDC_NEXT, false);
        // The first visit starts the search without a click.
        if (CSubDlgDialog* search = GetPage(1)) {
            CWnd* start = search->GetDlgItem(IDC_SEARCH_START);
            // Posted rather than sent, so OnNext returns before the search starts and its long
            // work does not run inside this handler. The message carries the button's id and
            // window, as a real click does.
            search->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_SEARCH_START, BN_CLICKED),
                                reinterpret_cast<LPARAM>(start ? start->GetSafeHwnd() : nullptr));
        }
    }
    if (currentPage_ == kDownloadPage) {
        Enable(this, IDC_NEXT, false);
        FocusDownloadStart();
    }
}

void CVELTAutomatedUpdate::OnBack() {
    if (currentPage_ <= 0) return;
    // No look at the list is needed here: from page 0 the button leads to page 1, where OnNext
    // turns it off again while the list is empty.
    Enable(this, IDC_NEXT, true);
    ShowPage(currentPage_, false);
    --currentPage_;
    ShowPage(currentPage_, true);
    if (currentPage_ == 0) {
        Enable(this, IDC_BACK, false);
        // The button just clicked is now disabled and cannot keep the focus.
        if (CWnd* next = GetDlgItem(IDC_NEXT)) next->SetFocus();
    }
}

void CVELTAutomatedUpdate::OnHelpButton() {
    // The help file lies beside the program, which may have been started
    // from its sub-directory: then the parent directory is the program's.
    char current[MAX_PATH + 1] = {};
    DWORD n = GetCurrentDirectoryA(sizeof current, current);
    // When the buffer is too small the call returns the size it needs, not a length, and the path
    // is then left empty.
    std::string path(current, n < sizeof current ? n : 0);
    // A root such as "C:\" already ends with a backslash; dropping it avoids a double one in
    // "C:\VELTPat.hlp".
    if (!path.empty() && path.back() == '\\') path.pop_back();
    path += "\\VELTPat.hlp";
    // WinHelpA gets the bare file name, so the current directory itself is moved up one level.
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) SetCurrentDirectoryA("..\\");
    WinHelpA(GetSafeHwnd(), "VELTPat.hlp", HELP_CONTENTS, HELP_CONTENTS);
}

BOOL CVELTAutomatedUpdate::HasBanner() const { return banner_ != nullptr; }

std::unique_ptr<CWnd> CVELTAutomatedUpdate::MakeBanner(const RECT& place) { return MakeWizardBanner(this, place); }

void CVELTAutomatedUpdate::CreateBanner() {
    CWnd* header = GetDlgItem(IDC_HEADER);
    if (!header) return;
    RECT place{};
    header->GetWindowRect(&place);
    header->ShowWindow(SW_HIDE);
    ScreenToClient(&place);
    place.right += 4;
    place.bottom += 4;
    // The banner's frame must show whole: never past the client area.
    RECT client{};
    GetClientRect(&client);
    place.right = std::min(place.right, client.right);
    place.bottom = std::min(place.bottom, client.bottom);
    banner_ = MakeBanner(place);
    if (!banner_) DestroyBanner();
}

void CVELTAutomatedUpdate::DestroyBanner() {
    if (banner_) {
        // The order matters: the banner is stopped while its window exists, and the window goes
        // before its object. Calling this without a banner is allowed and leaves the header
        // visible.
        StopWizardBanner(banner_.get());
        banner_->DestroyWindow();
        banner_.reset();
    }
    if (CWnd* header = GetDlgItem(IDC_HEADER)) header->ShowWindow(SW_SHOW);
}

void CVELTAutomatedUpdate::OnTimer(UINT_PTR id) {
    MakePagesUpTo(kPageCount - 1);
    if (!HasBanner()) CreateBanner();
    if (timer_) {
        KillTimer(timer_);
        timer_ = 0;
    }
    CDialog::OnTimer(id);
}

void CVELTAutomatedUpdate::OnSysCommand(UINT id, LPARAM lParam) {
    // The system uses the low four bits of a WM_SYSCOMMAND id for itself, so they are masked off.
    // IDM_ABOUTBOX must therefore have those bits zero to match.
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CVELTAboutDlg about(this);
        about.DoModal();
        return;
    }
    CDialog::OnSysCommand(id, lParam);
}

void CVELTAutomatedUpdate::OnDestroy() {
    if (timer_) {
        KillTimer(timer_);
        timer_ = 0;
    }
    DestroyBanner();
    pagesMade_ = kPageCount;  // none made any more while and after the frame goes
    CDialog::OnDestroy();
    for (auto& page : pages_) {
        if (page && page->GetSafeHwnd()) page->DestroyWindow();
        page.reset();
    }
}

BOOL CVELTAutomatedUpdate::PreTranslateMessage(MSG* msg) {
    // The page is a dialog of its own: a Tab that leaves the frame's last
    // button (or, backwards, its first) goes into the page at its end.
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && GetKeyState(VK_MENU) >= 0) {
        bool backward = GetKeyState(VK_SHIFT) < 0;
        CWnd* focus = GetFocus();
        CWnd* edge = GetDlgItem(backward ? IDC_HELP_BUTTON : IDCANCEL);
        CSubDlgDialog* page = GetPage(currentPage_);
        // Forward enters the page at its first tab stop, backward at its last. When FocusTabEnd
        // returns false, the key goes on to the dialog's usual handling below.
        if (focus && focus == edge && page && page->FocusTabEnd(!backward)) return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}
