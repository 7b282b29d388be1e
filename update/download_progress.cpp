/*
 * Shows an update run on the wizard's download page. The engine decides what happens and calls
 * back through the view methods, which pass its texts, rows and button states on to the controls
 * and to the surrounding frame. In the other direction, the start button, the showing of the page
 * and its destruction are handed to the engine. Lookups of the frame and its buttons may find
 * nothing, and the calls then do nothing.
 */
#include "update/download_progress.h"

#include "common/process_flags.h"
#include "common/utilities.h"
#include "common/wizard_frame.h"
#include "patch/patch_details_dlg.h"
#include "platform/resource/cursor.h"
#include "platform/user/win_app.h"
#include "update/engine_texts.h"

namespace {

// Progress texts reach the screen at most this often; a transfer's last
// one always does.
constexpr auto kProgressInterval = std::chrono::milliseconds(40);

}  // namespace

BEGIN_MESSAGE_MAP(CVELTDownLoadProgress, CSubDlgDialog)
    ON_BN_CLICKED(IDC_DOWNLOAD_START, &CVELTDownLoadProgress::OnStartClicked)
    ON_MESSAGE(WM_SHOWWINDOW, &CVELTDownLoadProgress::OnShowWindowMessage)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CVELTDownLoadProgress::CVELTDownLoadProgress(CWnd* parent) : CSubDlgDialog(IDD, parent), engine_(*this) {}

CVELTDownLoadProgress::~CVELTDownLoadProgress() = default;

BOOL CVELTDownLoadProgress::OnInitDialog() {
    // The base class comes first; the list, the bar and the animation are attached to their dialog
    // items after it and can be used only from then on.
    CSubDlgDialog::OnInitDialog();
    controlsBound_ = list_.SubclassDlgItem(IDC_PRODUCT_LIST, this) && progress_.SubclassDlgItem(IDC_PROGRESS, this) &&
                     animation_.SubclassDlgItem(IDC_DOWNLOAD_ANIMATION, this);
    animation_.ShowWindow(SW_HIDE);
    progress_.ShowWindow(SW_HIDE);
    engine_.ShowInitialStatus();

    // The status column is as wide as its heading and a margin; the
    // product column takes the rest.
    const int statusWidth = list_.GetStringWidth("Status");
    RECT rect{};
    list_.GetWindowRect(&rect);
    const int listWidth = rect.right - rect.left;
    // A list 400 wide with a heading of 40 gives columns of 271 and 125, together 4 less than the
    // list.
    list_.InsertColumn(0, "Produkt", LVCFMT_LEFT, listWidth - statusWidth - 89);
    list_.InsertColumn(1, "Status", LVCFMT_LEFT, statusWidth + 85);
    SetTabEnds(&list_, GetDlgItem(IDC_DOWNLOAD_START));
    return TRUE;
}

LRESULT CVELTDownLoadProgress::OnShowWindowMessage(WPARAM show, LPARAM) {
    // The default handling runs first, and its result is returned whatever the list does.
    const LRESULT result = Default();
    if (show) FillStatusList();  // does nothing while the product list is empty
    return result;
}

void CVELTDownLoadProgress::OnDestroy() {
    CSubDlgDialog::OnDestroy();
    engine_.Reset();
}

// True once the frame has been visible and no longer is. A frame that is still hidden at the start
// does not count as closed, which is what frameSeenShown_ remembers; without a frame window the
// answer is false.
bool CVELTDownLoadProgress::FrameClosed() {
    CWnd* frame = GetParent();
    if (!frame || !frame->GetSafeHwnd()) return false;
    const bool shown = frame->IsWindowVisible() != FALSE;
    if (shown) frameSeenShown_ = true;
    return frameSeenShown_ && !shown;
}

CWnd* CVELTDownLoadProgress::FrameButton(int id) const {
    CWnd* frame = GetParent();
    return frame ? frame->GetDlgItem(id) : nullptr;
}

// --- the page's controls -------------------------------------------------

void CVELTDownLoadProgress::SetStatusLine(const std::string& text) { SetDlgItemText(IDC_DOWNLOAD_STATUS, text.c_str()); }

void CVELTDownLoadProgress::DeleteAllRows() { list_.DeleteAllItems(); }

void CVELTDownLoadProgress::AddRow(const std::string& title, const std::string& status) {
    // New rows go to the end, so that row numbers follow the order of adding. A negative result
    // means that no row was made, and there is no status to set.
    const int row = list_.InsertItem(list_.GetItemCount(), title.c_str());
    if (row >= 0) list_.SetItemText(row, 1, status.c_str());
}

void CVELTDownLoadProgress::SetRowStatus(int row, const std::string& status) {
    list_.SetItemText(row, 1, status.c_str());
}

void CVELTDownLoadProgress::RepaintList() { list_.RedrawWindow(); }

void CVELTDownLoadProgress::ShowProgressBar(bool show) { progress_.ShowWindow(show ? SW_SHOW : SW_HIDE); }

void CVELTDownLoadProgress::SetProgressPosition(int position) { progress_.SetPos(position); }

void CVELTDownLoadProgress::PlayAnimation() {
    animation_.ShowWindow(SW_SHOW);
    animation_.Open(IDR_TRANSFER_CLIP);
    // The -1 values mean up to the last frame and repeat without end, so the clip runs until
    // StopAnimation.
    animation_.Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1));
}

void CVELTDownLoadProgress::StopAnimation(bool hideAndClose) {
    animation_.Stop();
    // With false the clip only halts: it stays open and visible.
    if (!hideAndClose) return;
    animation_.ShowWindow(SW_HIDE);
    animation_.Close();
}

void CVELTDownLoadProgress::SetStartButtonText(const std::string& caption) {
    SetDlgItemText(IDC_DOWNLOAD_START, caption.c_str());
}

void CVELTDownLoadProgress::EnableStartButton(bool enable) {
    if (CWnd* button = GetDlgItem(IDC_DOWNLOAD_START)) button->EnableWindow(enable);
}

void CVELTDownLoadProgress::ShowStartButton(bool show) {
    if (CWnd* button = GetDlgItem(IDC_DOWNLOAD_START)) button->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// --- the frame -----------------------------------------------------------

void CVELTDownLoadProgress::EnableFrameButton(int id, bool enable) {
    if (CWnd* button = FrameButton(id)) button->EnableWindow(enable);
}

void CVELTDownLoadProgress::SetFrameButtonText(int id, const std::string& caption) {
    if (CWnd* button = FrameButton(id)) button->SetWindowText(caption.c_str());
}

void CVELTDownLoadProgress::EnsureBanner() {
    CVELTWizardFrame* frame = GetWizardFrame();
    // Can be called repeatedly: an existing banner is kept.
    if (frame && !frame->HasBanner()) frame->CreateBanner();
}

int CVELTDownLoadProgress::ShowDetails(const std::string& textPath) {
    // Modal: the call returns only when the user has closed the details, with the dialog's result.
    CVELTPatchDetailsDlg details(this);
    details.SetTextPath(textPath);
    return details.DoModal();
}

void CVELTDownLoadProgress::SetSelfUpdated() {
    ::SelfUpdated = true;
}

// --- the rest ------------------------------------------------------------

void CVELTDownLoadProgress::SetBusyCursor(bool busy) {
    SetCursor(LoadCursorA(nullptr, busy ? IDC_APPSTARTING : IDC_ARROW));
}

void CVELTDownLoadProgress::Pump() {
    CWnd* main = AfxGetMainWnd();
    // Without a main window the messages are still pumped, with a null handle.
    PumpMessages(main ? main->GetSafeHwnd() : nullptr);
}

void CVELTDownLoadProgress::PostPaint() {
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_PAINT);
}

void CVELTDownLoadProgress::Repaint() { RedrawWindow(); }

bool CVELTDownLoadProgress::ProgressDue() {
    // Asked once per block: the clock is looked at only now and then.
    std::chrono::steady_clock::time_point now;
    // Step must come first, because now holds a time only when it returns true. After a text at
    // 100 ms, a call at 130 ms is refused and one at 145 ms passes.
    if (!progressStride_.Step(&now) || now - lastProgress_ < kProgressInterval) return false;
    // Moved on only when a text is due; refused calls must not push the next one further away.
    lastProgress_ = now;
    return true;
}
