/*
 * Keeps a list of texts keyed by window handle and id, and shows them by setting Qt's own tooltip
 * on each window. Create must come before AddTool. The control starts inactive, so texts added
 * before Activate are stored but not shown; Activate then goes through the whole list.
 */
#include "platform/controls/tool_tip_ctrl.h"

#include <QWidget>
#include <algorithm>

#include "platform/gdi/screen_text.h"

CToolTipCtrl::~CToolTipCtrl() { DestroyWindow(); }

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD) {
    QWidget* p = parent ? parent->GetWidget() : nullptr;
    // A second Create fails while the control still has its widget.
    if (!p || GetWidget()) return FALSE;
    auto* carrier = new QWidget(p);
    carrier->hide();
    carrier->setFocusPolicy(Qt::NoFocus);
    // Owned by the parent too: it goes with the parent's window.
    return Attach(carrier, true);
}

void CToolTipCtrl::Apply(const Tool& tool, bool show) const {
    // The tool holds a handle, not a pointer, so the window is looked up on each use and skipped
    // when it has no widget.
    CWnd* w = CWnd::FromHandle(tool.window);
    if (!w || !w->GetWidget()) return;
    w->GetWidget()->setToolTip(show ? velt::ui::ToScreen(tool.text) : QString());
}

std::vector<CToolTipCtrl::Tool>::iterator CToolTipCtrl::Find(CWnd* window, UINT_PTR id) {
    HWND h = window ? window->GetSafeHwnd() : nullptr;
    return std::find_if(tools_.begin(), tools_.end(), [&](const Tool& t) { return t.window == h && t.id == id; });
}

BOOL CToolTipCtrl::AddTool(CWnd* window, LPCSTR text, LPCRECT, UINT_PTR id) {
    if (!GetWidget() || !window || !window->GetWidget()) return FALSE;
    auto it = Find(window, id);
    if (it == tools_.end()) {
        tools_.push_back(Tool{window->GetSafeHwnd(), id, text ? text : ""});
        // push_back may have moved the storage, which makes the old iterator invalid.
        it = tools_.end() - 1;
    } else {
        // Adding the same window and id again replaces the text; the count stays.
        it->text = text ? text : "";
    }
    Apply(*it, active_);
    return TRUE;
}

void CToolTipCtrl::DelTool(CWnd* window, UINT_PTR id) {
    auto it = Find(window, id);
    if (it == tools_.end()) return;
    // Must precede the erase, which ends the tool that it refers to.
    Apply(*it, false);
    tools_.erase(it);
}

void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* window, UINT_PTR id) {
    auto it = Find(window, id);
    if (it == tools_.end()) return;
    it->text = text ? text : "";
    Apply(*it, active_);
}

void CToolTipCtrl::GetText(std::string& text, CWnd* window, UINT_PTR id) const {
    auto it = const_cast<CToolTipCtrl*>(this)->Find(window, id);
    text = it == tools_.end() ? std::string() : it->text;
}

void CToolTipCtrl::Activate(BOOL activate) {
    active_ = activate != FALSE;
    for (const auto& t : tools_) Apply(t, active_);
}

void CToolTipCtrl::RelayEvent(LPMSG) {}

BOOL CToolTipCtrl::DestroyWindow() {
    for (const auto& t : tools_) Apply(t, false);
    // With the list empty, a later call, such as the destructor's, touches no window's tooltip.
    tools_.clear();
    return GetWidget() ? CWnd::DestroyWindow() : FALSE;
}
