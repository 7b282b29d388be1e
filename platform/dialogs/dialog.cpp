/*
 * Builds a dialog's Qt widgets from a template and drives them with window messages. Create and
 * DoModal both go through Build, which makes and attaches the widgets, and then Initialise, which
 * sends WM_INITDIALOG; that leads through DefWindowProc to OnInitDialog and the data exchange.
 * Keys arrive in PreTranslateMessage and the window's close and reject in callbacks; they become
 * WM_COMMAND messages, which the message map hands to OnOK and OnCancel and so to EndDialog. The
 * State object carries the controls, the default id and the modal progress between these steps.
 */
#include "platform/dialogs/dialog.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/user/application.h"
#include "platform/dialogs/dialog_builder.h"
#include "platform/gdi/screen_text.h"
#include "platform/user/wnd_state.h"
#include "platform/resource/resource_tables.h"

using velt::ui::DialogTemplate;

// What Build sets up and the other methods read. The widget pointers are QPointers, which turn
// null when Qt deletes the widget, so each use checks them first.
struct CDialog::State {
    std::optional<DialogTemplate> indirect;  // InitModalIndirect's template
    DWORD style = 0;
    velt::ui::DialogUnits units;
    std::vector<QPointer<QWidget>> controls;  // template order
    UINT defId = 0;
    bool modal = false;
    // True only while exec() runs, the one time when EndDialog has an event loop to leave.
    bool running = false;
    // Set by EndDialog on a modal dialog, also before exec() has started; DoModal then skips the
    // loop.
    bool endRequested = false;
    int result = -1;
    // Set for top-level dialogs only; it stays null for one built as a child widget.
    QPointer<velt::ui::DialogWindow> window;
};

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() : dialogState_(std::make_unique<State>()) {}

CDialog::CDialog(UINT templateId, CWnd* parent)
    : templateId_(templateId), parent_(parent), dialogState_(std::make_unique<State>()) {}

CDialog::~CDialog() {
    // Derived classes are gone by now: only this level's handlers run.
    if (GetWidget()) DestroyWindow();
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    const DialogTemplate* t = velt::ui::FindDialogResource(static_cast<int>(templateId));
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    return CreateIndirect(*t, parent);
}

// Initialise comes before showing, so the controls are filled when the dialog appears. A handler
// may destroy the window meanwhile, hence the second look at GetWidget().
BOOL CDialog::CreateIndirect(const DialogTemplate& dialogTemplate, CWnd* parent) {
    if (!Build(dialogTemplate, parent, false)) return FALSE;
    Initialise();
    if ((dialogTemplate.style & WS_VISIBLE) && GetWidget()) ShowWindow(SW_SHOW);
    return TRUE;
}

// Only stores a copy of the template, so the caller's own may go away; nothing is built until
// DoModal, which prefers this copy to a resource.
BOOL CDialog::InitModalIndirect(const DialogTemplate& dialogTemplate, CWnd* parent) {
    dialogState_->indirect = dialogTemplate;
    templateId_ = static_cast<UINT>(dialogTemplate.id);
    parent_ = parent;
    return TRUE;
}

int CDialog::DoModal() {
    State& st = *dialogState_;
    const DialogTemplate* t =
        st.indirect ? &*st.indirect : velt::ui::FindDialogResource(static_cast<int>(templateId_));
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    if (!Build(*t, parent_, true)) return -1;
    // Must be set before Initialise: an EndDialog called from OnInitDialog would otherwise take
    // the modeless path and merely hide the window. The reset flag and result clear what an
    // earlier run left.
    st.modal = true;
    st.endRequested = false;
    st.result = -1;
    Initialise();
    if (!st.endRequested && st.window) {
        st.running = true;
        st.window->setWindowModality(Qt::ApplicationModal);
        st.window->exec();
        st.running = false;
    }
    // Read before DestroyWindow, whose handlers could call EndDialog again. The value of exec() is
    // not used: a loop that ends without EndDialog yields -1.
    int result = st.result;
    if (GetWidget()) DestroyWindow();
    st.modal = false;
    return result;
}

void CDialog::EndDialog(int result) {
    State& st = *dialogState_;
    st.result = result;
    if (!st.modal) {
        ShowWindow(SW_HIDE);
        return;
    }
    // Before exec() starts, the flag alone is enough; during it, done() also makes the loop
    // return. DoModal, not this method, destroys the window.
    st.endRequested = true;
    if (st.running && st.window) st.window->done(result);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// FALSE only means that there is no window yet. DoDataExchange returns nothing, so TRUE says that
// the exchange ran, not that the values were acceptable.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (!GetWidget()) return FALSE;
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // DoDataExchange runs again on each UpdateData, in both directions; a control that already has
    // its window is left alone, so binding happens once.
    if (!dx || control.GetSafeHwnd()) return;
    control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

void DDX_Text(CDataExchange* dx, int id, std::string& text) {
    if (!dx || !dx->m_pDlgWnd) return;
    if (dx->m_bSaveAndValidate)
        dx->m_pDlgWnd->GetDlgItemText(id, text);
    else
        dx->m_pDlgWnd->SetDlgItemText(id, text.c_str());
}
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::Build(const DialogTemplate& t, CWnd* parent, bool modal) {
    // One object holds one window at a time: it has to be destroyed before the object can build
    // another.
    if (GetWidget()) return FALSE;
    if (!velt::ui::EnsureApplication()) return FALSE;
    State& st = *dialogState_;
    QWidget* parentWidget = parent ? parent->GetWidget() : nullptr;
    // WS_CHILD counts only with a parent widget and outside DoModal; otherwise the same template
    // becomes a top-level window.
    bool child = (t.style & WS_CHILD) && parentWidget && !modal;

    QFont font = velt::ui::DialogFont(t);
    // Dialog units depend on the font, so they are measured before any coordinate of the template
    // is mapped.
    st.units = velt::ui::DialogUnitsOf(font);
    st.style = t.style;
    st.controls.clear();
    st.defId = 0;

    QWidget* w;
    if (child) {
        w = new QWidget(parentWidget);
    } else {
        auto* d = new velt::ui::DialogWindow(parentWidget ? parentWidget->window() : nullptr,
                                             velt::ui::DialogWindowFlags(t.style));
        d->onClose = [this] { SendMessage(WM_CLOSE); };
        // As the dialog manager does with Escape: the cancel command.
        d->onReject = [this] {
            CWnd* cancel = GetDlgItem(IDCANCEL);
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(cancel ? cancel->GetSafeHwnd() : nullptr));
        };
        st.window = d;
        w = d;
    }
    w->setFont(font);
    w->setWindowTitle(velt::ui::ToScreen(t.caption));
    QSize client(st.units.MapX(t.cx), st.units.MapY(t.cy));
    if (child) {
        w->setGeometry(QRect(QPoint(st.units.MapX(t.x), st.units.MapY(t.y)), client));
    } else if (t.style & WS_THICKFRAME) {
        w->resize(client);
    } else {
        w->setFixedSize(client);
    }

    // Packs a control's event as WM_COMMAND: the id in the low word, the notification code in the
    // high word, and the control's handle, or null without a window object, in lParam.
    auto notify = [this](QWidget* control, WORD code) {
        CWnd* c = FromWidget(control);
        SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(velt::ui::ControlIdOf(control)), code),
                    reinterpret_cast<LPARAM>(c ? c->GetSafeHwnd() : nullptr));
    };
    QWidget* previous = nullptr;
    for (const auto& c : t.controls) {
        QWidget* cw = velt::ui::BuildControl(c, w, st.units, notify);
        // Each control goes under the ones before it: the first of the
        // template is on top where controls overlap, as on Windows.
        cw->lower();
        st.controls.emplace_back(cw);
        // The first default push button of the template wins; later ones do not replace it.
        if (c.kind == velt::ui::ControlKind::PushButton && (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && !st.defId)
            st.defId = static_cast<UINT>(c.id);
        // Links each focusable control to the last focusable one before it, so labels and the like
        // do not break the chain.
        if (previous && cw->focusPolicy() != Qt::NoFocus) QWidget::setTabOrder(previous, cw);
        if (cw->focusPolicy() != Qt::NoFocus) previous = cw;
    }

    // Until Attach succeeds nothing else owns the widget. Deleting it takes the controls with it,
    // and their QPointers turn null.
    if (!Attach(w, true)) {
        delete w;
        return FALSE;
    }
    // The controls are adopted only once the dialog itself is attached.
    for (auto& cw : st.controls) AdoptControl(cw);

    if (!child && !(t.style & DS_CENTER)) {
        // Template coordinates count from the owner's client area, or from
        // the screen's corner without one. DS_CENTER is left to the dialog
        // window, which centres itself over its owner or the screen.
        QPoint origin = parentWidget ? parentWidget->window()->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
        w->move(origin + QPoint(st.units.MapX(t.x), st.units.MapY(t.y)));
    }
    if (t.style & WS_DISABLED) w->setEnabled(false);
    // Qt shows child widgets along with their parent unless they were hidden explicitly, so
    // without this an invisible page would appear with its parent.
    if (child && !(t.style & WS_VISIBLE)) w->hide();
    templateId_ = static_cast<UINT>(t.id);
    parent_ = parent;
    return TRUE;
}

void CDialog::Initialise() {
    // FALSE from the handler means that it has placed the focus itself. The handler may also have
    // ended the dialog's window, so that is checked before any control is used.
    BOOL focusFirst = static_cast<BOOL>(SendMessage(WM_INITDIALOG, 0, 0));
    if (!focusFirst || !GetWidget()) return;
    // As the dialog manager does: a control dialog (a page) made hidden
    // leaves the focus where it is.
    if ((dialogState_->style & DS_CONTROL) && !(dialogState_->style & WS_VISIBLE)) return;
    for (auto& cw : dialogState_->controls) {
        if (!cw || !(velt::ui::ControlStyleOf(cw) & WS_TABSTOP)) continue;
        // Asks isHidden, not isVisible: the dialog is normally not shown yet, and until then none
        // of its controls counts as visible. Qt remembers the focus set here for when the window
        // becomes active.
        if (!cw->isEnabled() || cw->isHidden() || cw->focusPolicy() == Qt::NoFocus) continue;
        cw->setFocus(Qt::TabFocusReason);
        break;
    }
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_CLOSE: {
        // As the dialog manager does: the close box is the cancel button,
        // unless that button is disabled.
        CWnd* cancel = GetDlgItem(IDCANCEL);
        if (cancel && !cancel->IsWindowEnabled()) return 0;
        // Posted, not sent, so the cancel command runs after the WM_CLOSE handling has returned.
        // Without a cancel button it is posted all the same, with a null handle.
        PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                    reinterpret_cast<LPARAM>(cancel ? cancel->GetSafeHwnd() : nullptr));
        return 0;
    }
    case DM_GETDEFID:
        return GetDefID();
    case DM_SETDEFID:
        SetDefID(static_cast<UINT>(wParam));
        return TRUE;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// The base class has first claim on the message. Only the key messages from WM_KEYDOWN to
// WM_SYSKEYUP go on to the dialog keys.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (CWnd::PreTranslateMessage(msg)) return TRUE;
    if (msg->message < WM_KEYDOWN || msg->message > WM_SYSKEYUP) return FALSE;
    return IsDialogMessage(msg);
}

// Climbs from a child dialog to the one that answers Escape and Enter: from a page inside a page
// to the outermost dialog. It stops at the first one without WS_CHILD, or whose direct parent is
// not a CDialog.
CDialog* CDialog::KeyTarget() {
    CDialog* d = this;
    while (d->dialogState_->style & WS_CHILD) {
        auto* parent = dynamic_cast<CDialog*>(d->GetParent());
        if (!parent) break;
        d = parent;
    }
    return d;
}

BOOL CDialog::IsDialogMessage(MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN || !GetWidget()) return FALSE;
    QWidget* focus = QApplication::focusWidget();
    switch (msg->wParam) {
    case VK_TAB:
        // Ctrl+Tab is not used here and stays available to others. A negative key state means that
        // the key is held down.
        if (GetKeyState(VK_CONTROL) < 0) return FALSE;
        // Uses this dialog, not KeyTarget(): Tab stays among the controls of the dialog that got
        // the key.
        MoveFocus(GetKeyState(VK_SHIFT) >= 0);
        return TRUE;
    case VK_ESCAPE: {
        CDialog* target = KeyTarget();
        CWnd* cancel = target->GetDlgItem(IDCANCEL);
        target->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                            reinterpret_cast<LPARAM>(cancel ? cancel->GetSafeHwnd() : nullptr));
        return TRUE;
    }
    case VK_RETURN: {
        // Such an edit takes Enter as a new line, so the message is passed on.
        if (auto* edit = qobject_cast<QPlainTextEdit*>(focus);
            edit && (velt::ui::ControlStyleOf(edit) & ES_WANTRETURN))
            return FALSE;
        // A focused push button is the default button while it has the focus.
        if (velt::ui::IsPushButton(focus)) {
            // A disabled button is not clicked, but Enter still counts as used and does not fall
            // through to the default button.
            if (auto* button = qobject_cast<QPushButton*>(focus); button && button->isEnabled()) button->click();
            return TRUE;
        }
        CDialog* target = KeyTarget();
        DWORD def = target->GetDefID();
        // GetDefID gives 0 without a default button, which leads to IDOK below. A default that is
        // missing or disabled sends nothing, though the key is still used up.
        if (HIWORD(def) == DC_HASDEFID) {
            CWnd* c = target->GetDlgItem(LOWORD(def));
            if (c && c->IsWindowEnabled())
                target->SendMessage(WM_COMMAND, MAKEWPARAM(LOWORD(def), BN_CLICKED),
                                    reinterpret_cast<LPARAM>(c->GetSafeHwnd()));
        } else {
            CWnd* f = GetFocus();
            target->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                reinterpret_cast<LPARAM>(f ? f->GetSafeHwnd() : nullptr));
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void CDialog::MoveFocus(bool forward) {
    QWidget* w = GetWidget();
    if (!w) return;
    QWidget* focus = QApplication::focusWidget();
    // The template's controls in template order (their stacking differs),
    // then the other child windows (pages, for one) as they were added.
    std::vector<QWidget*> kids;
    for (auto& c : dialogState_->controls)
        if (c) kids.push_back(c);
    for (QObject* o : w->children())
        if (auto* k = qobject_cast<QWidget*>(o); k && !k->isWindow() && std::find(kids.begin(), kids.end(), k) == kids.end())
            kids.push_back(k);
    int n = static_cast<int>(kids.size());
    int current = -1;
    // The focus may sit on a widget inside a control, so the control that contains it counts as
    // the current one. If none does, current stays -1.
    for (int i = 0; i < n; ++i)
        if (focus && (kids[i] == focus || kids[i]->isAncestorOf(focus))) current = i;
    // isVisibleTo(w) asks whether the control would show if the dialog did, so a dialog that is
    // still hidden can be navigated too.
    auto eligible = [w](QWidget* k) {
        return (velt::ui::ControlStyleOf(k) & WS_TABSTOP) && k->isEnabled() && k->isVisibleTo(w) &&
               k->focusPolicy() != Qt::NoFocus;
    };
    for (int step = 1; step <= n; ++step) {
        // Wraps at both ends. With n = 5, forward from 4 gives 5 % 5 = 0; backward from 0 gives
        // -1, which adding 5 turns into 4. Without a current control the search starts at 0 going
        // forward and at 4 going back.
        int i = current < 0 ? (forward ? step - 1 : n - step) : ((current + (forward ? step : -step)) % n + n) % n;
        // A full round has found no other stop, so the focus stays where it is.
        if (i == current) break;
        if (eligible(kids[i])) {
            kids[i]->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void CDialog::NextDlgCtrl() { MoveFocus(true); }
void CDialog::PrevDlgCtrl() { MoveFocus(false); }

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control) control->SetFocus();
}

// Maps the four edges as positions in place: right and bottom are edges, not a width and height.
void CDialog::MapDialogRect(LPRECT rect) const {
    if (!rect) return;
    const auto& u = dialogState_->units;
    *rect = RECT{u.MapX(rect->left), u.MapY(rect->top), u.MapX(rect->right), u.MapY(rect->bottom)};
}

DWORD CDialog::GetDefID() const {
    UINT id = dialogState_->defId;
    // The high word marks that the low word holds an id, so a caller can tell a default button
    // from none. Ids are cut to 16 bits.
    return id ? (static_cast<DWORD>(id & 0xFFFF) | (static_cast<DWORD>(DC_HASDEFID) << 16)) : 0;
}

// Moves Qt's own default mark along with the id, clearing it on the other push buttons. An id that
// no control has is kept as well, and Enter then sends no command unless a button has the focus.
void CDialog::SetDefID(UINT id) {
    dialogState_->defId = id;
    for (auto& cw : dialogState_->controls)
        if (auto* b = qobject_cast<QPushButton*>(cw.data()))
            b->setDefault(velt::ui::ControlIdOf(b) == static_cast<int>(id));
}
