/*
 * Shows a modeless window whose status line the caller changes between steps of its work; the
 * constructor loads the icon, Create makes the window that OnInitDialog gives it to, and SetStatus
 * needs that window to exist.
 */
#include "app/wait_dlg.h"

#include "platform/system/clock.h"
#include "platform/resource/resource_icons.h"
#include "platform/user/win_app.h"
#include "resources/resource.h"

namespace {
constexpr DWORD kStatusPause = 200;
}  // namespace

BEGIN_MESSAGE_MAP(CVELTWaitDlg, CDialog)
    ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

CVELTWaitDlg::CVELTWaitDlg() {
    CWinApp* app = AfxGetApp();
    icon_ = LoadIconA(app ? app->m_hInstance : nullptr, MAKEINTRESOURCEA(IDI_VELTPAT));
}

BOOL CVELTWaitDlg::Create() { return CDialog::Create(IDD, nullptr); }

BOOL CVELTWaitDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetIcon(icon_, TRUE);
    SetIcon(icon_, FALSE);
    return TRUE;
}

void CVELTWaitDlg::OnOK() {}

// The run cannot be broken off halfway through a patch.
void CVELTWaitDlg::OnCancel() {}

HCURSOR CVELTWaitDlg::OnQueryDragIcon() { return icon_; }

void CVELTWaitDlg::SetStatus(const std::string& text) {
    std::string line = "Status: " + text;
    SetDlgItemText(IDC_WAIT_STATUS, line.c_str());
    RedrawWindow();
    CWnd* target = AfxGetMainWnd();
    if (!target) target = CWnd::GetActiveWindow();
    // With neither window found the handle is null, and the message goes to the calling thread's
    // own queue.
    PostMessageA(target ? target->GetSafeHwnd() : nullptr, WM_PAINT, 0, 0);
    // Blocks the caller, so five status changes cost at least a second.
    Sleep(kStatusPause);
}
