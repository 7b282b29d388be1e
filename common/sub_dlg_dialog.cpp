#include "common/sub_dlg_dialog.h"

#include "common/wizard_frame.h"

namespace {

// The focus is on control or on a window inside it.
bool FocusIsOn(const CWnd* control) {
    if (!control) return false;
    for (CWnd* w = CWnd::GetFocus(); w; w = w->GetParent())
        if (w == control) return true;
    return false;
}

}  // namespace

CSubDlgDialog::CSubDlgDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

void CSubDlgDialog::SetTabEnds(CWnd* first, CWnd* last) {
    firstTabStop_ = first;
    lastTabStop_ = last;
}

bool CSubDlgDialog::FocusTabEnd(bool forward) {
    CWnd* end = forward ? firstTabStop_ : lastTabStop_;
    if (!end || !end->GetSafeHwnd()) return false;
    if (!end->IsWindowEnabled() || !end->IsWindowVisible()) return false;
    end->SetFocus();
    return true;
}

CVELTWizardFrame* CSubDlgDialog::GetWizardFrame() const { return dynamic_cast<CVELTWizardFrame*>(GetParent()); }

BOOL CSubDlgDialog::PreTranslateMessage(MSG* msg) {
    // A Tab at the page's end is the frame's: its navigation moves on to the
    // frame's next (or previous) button.
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && GetKeyState(VK_MENU) >= 0) {
        bool backward = GetKeyState(VK_SHIFT) < 0;
        if ((!backward && FocusIsOn(lastTabStop_)) || (backward && FocusIsOn(firstTabStop_))) return FALSE;
    }
    return CDialog::PreTranslateMessage(msg);
}
