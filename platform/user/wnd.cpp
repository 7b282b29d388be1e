/*
 * Ties a CWnd to a Qt widget and gives it the behaviour of a Win32 window. Attach and Detach keep
 * two process-wide tables, by handle and by widget, in which FromHandle and FromWidget look.
 * SendMessage runs WindowProc, which tries the message maps in OnWndMsg and then DefWindowProc;
 * posted messages come through the Qt event queue and end in the same call. Create attaches the
 * widget before it sends WM_CREATE, and DestroyWindow sends WM_DESTROY before it detaches. The
 * tables have no lock, so they must be used from one thread.
 */
#include "platform/user/wnd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

#include "platform/core/last_error.h"
#include "platform/system/clock.h"
#include "platform/resource/resource_icons.h"
#include "platform/resource/icon_handle.h"
#include "platform/user/paint_dc.h"
#include "platform/user/window_styles.h"
#include "platform/user/window_surface.h"
#include "platform/user/win_app.h"
#include "platform/user/window_menu.h"
#include "platform/user/wnd_state.h"

using velt::ui::WndState;

namespace {

// Owns nothing: Attach adds the entry, Detach or WidgetGone removes it. Built on first use, so it
// is ready even for a CWnd made before main runs.
std::unordered_map<HWND, CWnd*>& Handles() {
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

std::unordered_map<const QWidget*, CWnd*>& Widgets() {
    static std::unordered_map<const QWidget*, CWnd*> map;
    return map;
}

// X resource ids have their top three bits clear, so handles from here on
// never meet an X window id.
std::uintptr_t g_nextChildHandle = 0x40000000u;

HWND HandleFor(QWidget* widget) {
    // Asking a child widget for winId() would force a native window on it, so children get a
    // number from the counter instead.
    if (widget->isWindow()) return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(widget->winId()));
    return reinterpret_cast<HWND>(g_nextChildHandle++);
}

// The nearest widget up the parent chain that a CWnd carries.
CWnd* NearestWnd(QWidget* w) {
    // Starts with w itself; a null w gives null.
    for (; w; w = w->parentWidget())
        if (CWnd* c = CWnd::FromWidget(w)) return c;
    return nullptr;
}

// Adds the width to the left edge, because QRect::right() is one less than the exclusive right
// edge of a RECT.
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// A window that was just shown reaches the screen through events of the
// window system; paint before that and the paint is lost.
void AwaitFirstExposure(QWidget* top) {
    QWindow* handle = top->windowHandle();
    if (!handle || handle->isExposed()) return;
    QElapsedTimer timer;
    timer.start();
    // Gives up after a second, since a window may stay unexposed, for instance while it is covered
    // or minimised. User input is held back, but other events run here and may change or delete
    // windows.
    while (!handle->isExposed() && timer.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!handle->isExposed()) QThread::msleep(5);
    }
}

// Atomic, so the hook can be set from a thread other than the one that updates windows.
std::atomic<void (*)()>& UpdateWindowHook() {
    static std::atomic<void (*)()> hook{nullptr};
    return hook;
}

}  // namespace

namespace velt::ui {

void SetUpdateWindowHook(void (*hook)()) { UpdateWindowHook().store(hook); }

QEvent::Type PostedMessage::EventType() {
    // Registered once, so that the posting and the receiving side compare the same number.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool MessageSink::event(QEvent* e) {
    if (e->type() != PostedMessage::EventType()) return QObject::event(e);
    auto* m = static_cast<PostedMessage*>(e);
    // A window destroyed since the message was posted gets nothing.
    if (owner_->GetWidget()) owner_->SendMessage(m->message, m->wParam, m->lParam);
    return true;
}

bool WidgetEvents::eventFilter(QObject* watched, QEvent* e) {
    // Filters run before the widget's own resizeEvent. The widget already has its new size, so a
    // WM_SIZE handler that asks for the client area gets the new one.
    if (e->type() == QEvent::Resize && watched == owner_->GetWidget()) {
        auto* widget = static_cast<QWidget*>(watched);
        WPARAM type = widget->isMinimized() ? SIZE_MINIMIZED : widget->isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
        owner_->SendMessage(WM_SIZE, type, MAKELPARAM(static_cast<WORD>(widget->width()),
                                                      static_cast<WORD>(widget->height())));
    }
    // Lets the event go on to the widget, which still has to handle its resize.
    return false;
}

}  // namespace velt::ui

CWnd::CWnd() : state_(std::make_unique<WndState>(this)) {}

CWnd::~CWnd() {
    // Timers go first, so that none fires into a half-destroyed object; then the wrappers of the
    // controls, while their widgets still exist. No WM_DESTROY is sent from here.
    state_->timers.clear();
    state_->controls.clear();
    if (!state_->widget) return;
    QWidget* w = state_->widget;
    // Read before Detach, which resets it.
    bool owned = state_->ownsWidget;
    Detach();
    if (owned) delete w;
}

CWnd* CWnd::FromHandle(HWND window) {
    auto it = Handles().find(window);
    return it == Handles().end() ? nullptr : it->second;
}

CWnd* CWnd::FromWidget(const QWidget* widget) {
    auto it = Widgets().find(widget);
    return it == Widgets().end() ? nullptr : it->second;
}

QWidget* CWnd::GetWidget() const { return state_->widget; }

BOOL CWnd::Attach(QWidget* widget, bool owned) {
    // The tie is one to one: an object that has a widget and a widget that has an object are both
    // refused.
    if (!widget || state_->widget || FromWidget(widget)) return FALSE;
    state_->widget = widget;
    state_->ownsWidget = owned;
    m_hWnd = HandleFor(widget);
    Handles()[m_hWnd] = this;
    Widgets()[widget] = this;
    // Qt deletes children with their parent, without asking the CWnd; this is how it learns of
    // that. Detach cuts the connection, so the lambda can't run on a dead object.
    state_->destroyedConnection = QObject::connect(widget, &QObject::destroyed, [this] { WidgetGone(); });
    widget->installEventFilter(&state_->events);
    velt::ui::EnsureKeyTranslation();
    return TRUE;
}

// Leaves the widget alive and hands it back, so deleting it is up to the caller. Timers keep
// running; the code that ends a window clears them itself.
QWidget* CWnd::Detach() {
    QWidget* w = state_->widget;
    if (!w) return nullptr;
    QObject::disconnect(state_->destroyedConnection);
    w->removeEventFilter(&state_->events);
    Widgets().erase(w);
    Handles().erase(m_hWnd);
    m_hWnd = nullptr;
    state_->widget = nullptr;
    state_->ownsWidget = false;
    return w;
}

// No WM_DESTROY is sent on this way out, because the widget is already being destroyed. Wrappers
// of its controls stay in the list and lose their widgets through their own signals.
void CWnd::WidgetGone() {
    // The widget went with its parent: nothing of it may be touched now.
    state_->timers.clear();
    // The pointer is already cleared here, so the entry is found by its value.
    for (auto it = Widgets().begin(); it != Widgets().end();) {
        if (it->second == this)
            it = Widgets().erase(it);
        else
            ++it;
    }
    Handles().erase(m_hWnd);
    m_hWnd = nullptr;
    state_->widget = nullptr;
    state_->ownsWidget = false;
}

CWnd* CWnd::AdoptControl(QWidget* control) {
    // The same control gives the same object each time, so a pointer from GetDlgItem keeps its
    // meaning while the wrapper lives.
    if (CWnd* existing = FromWidget(control)) return existing;
    auto wrapper = std::make_unique<CWnd>();
    if (!wrapper->Attach(control)) return nullptr;
    state_->controls.push_back(std::move(wrapper));
    return state_->controls.back().get();
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (!parent || state_->widget) return FALSE;
    CWnd* current = parent->GetDlgItem(static_cast<int>(id));
    if (!current) return FALSE;
    QWidget* control = current->GetWidget();
    auto& list = parent->state_->controls;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == current; });
    if (it == list.end()) return FALSE;  // carried by an object of someone else's
    // Destroys the wrapper, which lets go of the control. It must come before Attach, which
    // refuses a widget that is still carried. Pointers to the old wrapper are invalid from here
    // on.
    list.erase(it);
    return Attach(control);
}

// --- the window --------------------------------------------------------

BOOL CWnd::ShowWindow(int cmdShow) {
    QWidget* w = state_->widget;
    if (!w) return FALSE;
    BOOL wasVisible = w->isVisible() ? TRUE : FALSE;
    // Windows tells the window when it is about to appear or go.
    bool show = cmdShow != SW_HIDE;
    // True just when the state will change: showing a hidden window, or hiding one that is not
    // hidden (false == false). isHidden looks at the widget's own state, so a child already shown
    // inside a hidden parent gets no second message.
    if (show == w->isHidden()) {
        QPointer<QWidget> guard(w);
        SendMessage(WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        // The handler may have destroyed the window.
        if (!guard) return wasVisible;
    }
    switch (cmdShow) {
    case SW_HIDE:
        w->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        // Minimising and maximising make sense for top-level windows; a child is just shown.
        if (w->isWindow()) w->showMinimized();
        else w->show();
        break;
    case SW_SHOWMAXIMIZED:
        if (w->isWindow()) w->showMaximized();
        else w->show();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        if (w->isWindow()) w->showNormal();
        else w->show();
        break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
        // Set around this one show, so that later ones activate the window again.
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        w->show();
        w->setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
    default:
        w->show();
        break;
    }
    // As in Windows, the result is the earlier visibility, not success.
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return state_->widget && state_->widget->isVisible() ? TRUE : FALSE; }

void CWnd::UpdateWindow() {
    QWidget* w = state_->widget;
    // Hidden windows are left alone; their areas stay invalid until they are shown.
    if (!w || !w->isVisible()) return;
    QPointer<QWidget> guard(w);
    AwaitFirstExposure(w->window());
    // The wait above runs events, which may have deleted the widget. repaint() paints before it
    // returns, so WM_PAINT has been handled when this call ends.
    if (guard) guard->repaint();
    if (auto hook = UpdateWindowHook().load()) hook();
}

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }

// The class name is not used. The object must have no widget yet.
BOOL CWnd::Create(LPCSTR, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, void* context) {
    if (state_->widget) return FALSE;
    QWidget* parentWidget = parent ? parent->GetWidget() : nullptr;
    if ((style & WS_CHILD) && !parentWidget) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An owned popup (WS_POPUP with a parent) stays above its owner, has no
    // frame and never takes the focus: a tooltip-like window.
    const bool ownedPopup = (style & WS_POPUP) && !(style & WS_CHILD) && parentWidget;
    // A child goes into the parent's widget and an owned popup belongs to the parent's top-level
    // window. Other windows get no Qt parent even when one was passed, so GetParent gives null for
    // them.
    auto* widget = new velt::ui::SurfaceWidget((style & WS_CHILD) ? parentWidget
                                               : ownedPopup         ? parentWidget->window()
                                                                    : nullptr);
    if (ownedPopup) {
        // These flags make the widget a window of its own. They have to be set before Attach,
        // where HandleFor picks the kind of handle by isWindow().
        widget->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
        widget->setFocusPolicy(Qt::NoFocus);
    }
    // A rectangle with its edges swapped gives size 0: left 50 and right 20 would otherwise be a
    // width of -30.
    widget->setGeometry(rect.left, rect.top, std::max<LONG>(0, rect.right - rect.left),
                        std::max<LONG>(0, rect.bottom - rect.top));
    // Id and text are set before WM_CREATE goes out, so that its handler can already read them.
    velt::ui::SetControlId(widget, static_cast<int>(id));
    if (windowName) velt::ui::SetWidgetText(widget, windowName);
    if (!Attach(widget, true)) {
        delete widget;
        return FALSE;
    }
    // Height comes before width and y before x in this structure. context reaches the handler as
    // its first field; the structure lives only until the message returns.
    CREATESTRUCTA cs{context, nullptr, nullptr, parent ? parent->m_hWnd : nullptr,
                     static_cast<int>(rect.bottom - rect.top), static_cast<int>(rect.right - rect.left),
                     static_cast<int>(rect.top), static_cast<int>(rect.left), static_cast<LONG>(style), windowName,
                     nullptr, 0};
    // -1 from the handler refuses the window. The widget was attached as owned, so DestroyWindow
    // deletes it.
    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow();
        return FALSE;
    }
    // The handler may have destroyed the window without returning -1, so the widget is checked
    // again, here and for the result.
    if ((style & WS_VISIBLE) && state_->widget) state_->widget->show();
    return state_->widget ? TRUE : FALSE;
}

// The extended style is dropped; everything else goes to Create.
BOOL CWnd::CreateEx(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, void* context) {
    return Create(className, windowName, style, rect, parent, id, context);
}

BOOL CWnd::RedrawWindow() {
    if (!state_->widget) return FALSE;
    // The area has to be marked first, as UpdateWindow sends WM_PAINT only for what is invalid.
    Invalidate();
    UpdateWindow();
    return TRUE;
}

BOOL CWnd::SetForegroundWindow() {
    if (!state_->widget) return FALSE;
    QWidget* top = state_->widget->window();
    top->raise();
    top->activateWindow();
    return TRUE;
}

void CWnd::BringWindowToTop() {
    if (state_->widget) state_->widget->window()->raise();
}

BOOL CWnd::EnableWindow(BOOL enable) {
    QWidget* w = state_->widget;
    if (!w) return FALSE;
    // The result tells whether the window was disabled before. That is also so when only its
    // parent was, since isEnabled() takes in the ancestors.
    BOOL wasDisabled = w->isEnabled() ? FALSE : TRUE;
    w->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return state_->widget && state_->widget->isEnabled() ? TRUE : FALSE; }

CWnd* CWnd::SetFocus() {
    // Read before the focus moves, or the window would report itself.
    CWnd* previous = GetFocus();
    if (state_->widget) state_->widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

// The focus may sit on an inner part of a control that has no CWnd, so the search goes up to the
// first widget that has one.
CWnd* CWnd::GetFocus() { return NearestWnd(QApplication::focusWidget()); }

CWnd* CWnd::GetActiveWindow() { return NearestWnd(QApplication::activeWindow()); }

CWnd* CWnd::GetParent() const {
    // Containers without a CWnd are skipped, so this can be a widget further up than the direct Qt
    // parent.
    return state_->widget ? NearestWnd(state_->widget->parentWidget()) : nullptr;
}

void CWnd::SetWindowText(LPCSTR text) {
    if (state_->widget) velt::ui::SetWidgetText(state_->widget, text ? text : "");
}

void CWnd::GetWindowText(std::string& text) const {
    text = state_->widget ? velt::ui::WidgetText(state_->widget) : std::string();
}

int CWnd::GetWindowText(LPSTR text, int maxCount) const {
    if (!text || maxCount <= 0) return 0;
    std::string s;
    GetWindowText(s);
    // maxCount includes the closing zero: with 5, "Window" is cut to "Wind" and 4 is returned.
    int n = std::min<int>(static_cast<int>(s.size()), maxCount - 1);
    std::memcpy(text, s.data(), static_cast<size_t>(n));
    text[n] = 0;
    return n;
}

int CWnd::GetWindowTextLength() const {
    std::string s;
    GetWindowText(s);
    return static_cast<int>(s.size());
}

CWnd* CWnd::GetDlgItem(int id) const {
    QWidget* w = state_->widget;
    if (!w) return nullptr;
    // Looks at direct children only, and leaves out windows of their own such as owned popups.
    // With duplicate ids the first child wins.
    for (QObject* child : w->children()) {
        auto* cw = qobject_cast<QWidget*>(child);
        if (!cw || cw->isWindow() || velt::ui::ControlIdOf(cw) != id) continue;
        // Adopting adds to the list of wrappers, hence the cast in a const method.
        return const_cast<CWnd*>(this)->AdoptControl(cw);
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID() const { return state_->widget ? velt::ui::ControlIdOf(state_->widget) : 0; }

void CWnd::SetDlgItemText(int id, LPCSTR text) {
    if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, std::string& text) const {
    text.clear();
    if (CWnd* c = GetDlgItem(id)) c->GetWindowText(text);
    return static_cast<int>(text.size());
}

UINT CWnd::GetDlgItemText(int id, LPSTR text, int maxCount) const {
    CWnd* c = GetDlgItem(id);
    if (!c) {
        // A missing control gives an empty string, so the caller's buffer does not keep old text.
        if (text && maxCount > 0) text[0] = 0;
        return 0;
    }
    return static_cast<UINT>(c->GetWindowText(text, maxCount));
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    HICON& slot = bigIcon ? state_->bigIcon : state_->smallIcon;
    HICON previous = slot;
    slot = icon;
    // Qt takes a single icon, so it is built again from both handles whichever one changed.
    // Without a widget the handle is just kept.
    if (state_->widget)
        state_->widget->setWindowIcon(velt::ui::WindowIconOf(state_->bigIcon, state_->smallIcon));
    return previous;
}

HICON CWnd::GetIcon(BOOL bigIcon) const { return bigIcon ? state_->bigIcon : state_->smallIcon; }

CMenu* CWnd::GetSystemMenu(BOOL revert) {
    QWidget* w = state_->widget;
    if (!w || !w->isWindow()) return nullptr;
    // TRUE throws the menu away and returns null; the next call with FALSE builds the default one
    // again.
    if (revert) {
        state_->systemMenu.reset();
        return nullptr;
    }
    // Built once and then kept, so items that the program adds or removes last until a revert.
    if (!state_->systemMenu) {
        state_->systemMenu = std::make_unique<CMenu>();
        velt::ui::FillSystemMenu(*state_->systemMenu, w);
    }
    return state_->systemMenu.get();
}

void CWnd::GetWindowRect(LPRECT rect) const {
    if (!rect) return;
    QWidget* w = state_->widget;
    if (!w) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    // A top-level window counts with its frame, a child as its bare widget moved to screen
    // coordinates.
    if (w->isWindow()) {
        *rect = ToRect(w->frameGeometry());
        return;
    }
    *rect = ToRect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
}

void CWnd::GetClientRect(LPRECT rect) const {
    if (!rect) return;
    QWidget* w = state_->widget;
    *rect = w ? RECT{0, 0, w->width(), w->height()} : RECT{0, 0, 0, 0};
}

void CWnd::ScreenToClient(LPPOINT point) const {
    if (!point || !state_->widget) return;
    QPoint p = state_->widget->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
}

void CWnd::ScreenToClient(LPRECT rect) const {
    if (!rect) return;
    // The two corners are converted one by one. Without a widget they come back unchanged, and so
    // does the rectangle.
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ClientToScreen(LPPOINT point) const {
    if (!point || !state_->widget) return;
    QPoint p = state_->widget->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
}

void CWnd::ClientToScreen(LPRECT rect) const {
    if (!rect) return;
    POINT a{rect->left, rect->top}, b{rect->right, rect->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    QWidget* w = state_->widget;
    if (!w) return;
    if (w->isWindow()) {
        // For a top-level window move() places the corner of the frame, where setGeometry() would
        // place the area inside it.
        w->move(x, y);
        w->resize(width, height);
    } else {
        w->setGeometry(x, y, width, height);
    }
    if (repaint) w->update();
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
    if (rect) MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    QWidget* w = state_->widget;
    if (!w) return;
    CWnd* owner = alternateOwner ? alternateOwner : GetParent();
    if (!w->isWindow()) {
        // A child is centred in its Qt parent whatever owner was passed: a width of 100 in 400
        // starts at 150.
        if (QWidget* p = w->parentWidget())
            w->move((p->width() - w->width()) / 2, (p->height() - w->height()) / 2);
        return;
    }
    QRect area;
    // A hidden owner does not count; the window then goes to the middle of the screen's free area,
    // without taskbars.
    if (owner && owner->GetWidget() && owner->GetWidget()->isVisible()) {
        area = owner->GetWidget()->window()->frameGeometry();
    } else {
        QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        area = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
    }
    QRect frame = w->frameGeometry();
    // With an area of 800 by 600 at the origin the centre is (399, 299), so a frame of 200 by 100
    // goes to (299, 249).
    w->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
    if (!state_->widget) return 0;
    auto timer = std::make_unique<QTimer>();
    std::int64_t ms = velt::ScaledMilliseconds(elapse);
    // At least 1 ms, because a QTimer at 0 would fire on every turn of the event loop, and at most
    // what an int holds.
    timer->setInterval(static_cast<int>(std::clamp<std::int64_t>(ms, 1, 0x7FFFFFFF)));
    QObject::connect(timer.get(), &QTimer::timeout, [this, id] { SendMessage(WM_TIMER, id, 0); });
    timer->start();
    // A second timer with the same id replaces the first, which stops as it is destroyed.
    state_->timers[id] = std::move(timer);
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) { return state_->timers.erase(id) ? TRUE : FALSE; }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!state_->widget || !QCoreApplication::instance()) return FALSE;
    // Qt owns the event from here and deletes it after delivery. The receiver is the sink, which
    // belongs to this object, so messages still waiting are dropped when the object dies.
    QCoreApplication::postEvent(&state_->sink, new velt::ui::PostedMessage(message, wParam, lParam));
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    QPointer<QWidget> w = state_->widget;
    if (!w) return FALSE;
    // Sent while the widget is attached, so the handler can still read controls and text. It may
    // delete the widget, which the guarded pointer then shows.
    SendMessage(WM_DESTROY);
    // Windows tells the children after the parent.
    if (w) {
        // Goes through all levels of descendants. FromWidget only compares addresses, so a carried
        // child that an earlier handler deleted is simply not found.
        for (QWidget* child : w->findChildren<QWidget*>()) {
            CWnd* c = FromWidget(child);
            if (c && c != this) c->SendMessage(WM_DESTROY);
        }
    }
    bool owned = state_->ownsWidget;
    state_->timers.clear();
    // Before the delete below, so that WidgetGone does not run for a widget this object ends
    // itself. Ownership was read above because Detach clears it.
    Detach();
    state_->controls.clear();
    if (w) {
        if (owned)
            delete w.data();
        else
            w->hide();
    }
    // Comes last because an override may delete this object; no member is used after it.
    PostNcDestroy();
    return TRUE;
}

// --- messages ----------------------------------------------------------

const velt::ui::MsgMap* CWnd::GetThisMessageMap() {
    // The end of each chain of maps: no entries and no base, which is where the search loops stop.
    static const velt::ui::MsgMapEntry entries[] = {{0, 0, 0, 0, velt::ui::MsgSig::End, {.plain = nullptr}}};
    static const velt::ui::MsgMap map = {nullptr, entries};
    return &map;
}

const velt::ui::MsgMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages nest: a WM_PAINT handler can cause WM_ERASEBKGND. The outer message is put back
    // afterwards, so that Default() in the outer handler still means WM_PAINT.
    UINT oldMessage = state_->currentMessage;
    WPARAM oldW = state_->currentWParam;
    LPARAM oldL = state_->currentLParam;
    state_->currentMessage = message;
    state_->currentWParam = wParam;
    state_->currentLParam = lParam;
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    state_->currentMessage = oldMessage;
    state_->currentWParam = oldW;
    state_->currentLParam = oldL;
    return result;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    using velt::ui::MsgSig;
    // Commands carry id and code inside wParam, so OnCommand matches them by its own rule. One
    // without a handler goes on to DefWindowProc.
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        *result = 0;
        return TRUE;
    }
    // Starts with the map of the most derived class and goes to the bases, so the first match
    // overrides those below it.
    for (const velt::ui::MsgMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const velt::ui::MsgMapEntry* e = map->entries; e->sig != MsgSig::End; ++e) {
            if (e->message != message || e->sig == MsgSig::Command) continue;
            if (e->sig == MsgSig::Notify) {
                auto* header = reinterpret_cast<NMHDR*>(lParam);
                // Code and id range must both fit; otherwise the search goes on, as several
                // entries share the same message.
                if (!header || header->code != e->code || header->idFrom < e->id || header->idFrom > e->lastId)
                    continue;
                *result = 0;
                (this->*(e->fn.notify))(header, result);
                return TRUE;
            }
            *result = 0;
            // sig tells which member of the union holds the handler, so it must agree with the
            // type stored in the entry.
            switch (e->sig) {
            case MsgSig::Void:
                (this->*(e->fn.plain))();
                break;
            case MsgSig::Timer:
                (this->*(e->fn.timer))(static_cast<UINT_PTR>(wParam));
                break;
            case MsgSig::SysCommand:
                (this->*(e->fn.sysCommand))(static_cast<UINT>(wParam), lParam);
                break;
            case MsgSig::QueryIcon:
                *result = reinterpret_cast<LRESULT>((this->*(e->fn.queryIcon))());
                break;
            case MsgSig::Generic:
                *result = (this->*(e->fn.generic))(wParam, lParam);
                break;
            case MsgSig::ShowWindow:
                (this->*(e->fn.showWindow))(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
                break;
            case MsgSig::Create:
                *result = (this->*(e->fn.create))(reinterpret_cast<LPCREATESTRUCTA>(lParam));
                break;
            case MsgSig::Size:
                (this->*(e->fn.size))(static_cast<UINT>(wParam), LOWORD(static_cast<DWORD_PTR>(lParam)),
                                      HIWORD(static_cast<DWORD_PTR>(lParam)));
                break;
            // An entry with a signature not listed here still counts as handled, with result 0.
            default:
                break;
            }
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
    // The id is in the low word and the code in the high one: 0x00010064 is code 1 from id 100.
    UINT id = LOWORD(wParam);
    UINT code = HIWORD(wParam);
    for (const velt::ui::MsgMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const velt::ui::MsgMapEntry* e = map->entries; e->sig != velt::ui::MsgSig::End; ++e) {
            if (e->message != WM_COMMAND || e->sig != velt::ui::MsgSig::Command) continue;
            // Both ends of the range belong to it. The handler gets no argument, so one that
            // serves a range is not told the id here.
            if (e->code != code || id < e->id || id > e->lastId) continue;
            (this->*(e->fn.plain))();
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_PAINT:
        if (dynamic_cast<velt::ui::SurfaceWidget*>(state_->widget.data())) {
            // Painting nothing still counts as painted.
            PAINTSTRUCT ps;
            // BeginPaint takes the invalid area, which also gives WM_ERASEBKGND its chance.
            if (BeginPaint(m_hWnd, &ps)) EndPaint(m_hWnd, &ps);
        } else if (state_->widget && state_->widget->isVisible()) {
            state_->widget->repaint();
        }
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits itself: 0xF063 still means SC_CLOSE (0xF060).
        switch (wParam & 0xFFF0) {
        // Goes through WM_CLOSE, so that a handler for it can keep the window open.
        case SC_CLOSE: SendMessage(WM_CLOSE); break;
        case SC_MINIMIZE: ShowWindow(SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(SW_SHOWMAXIMIZED); break;
        case SC_RESTORE: ShowWindow(SW_RESTORE); break;
        case SC_KEYMENU:
            // Alt+Space: the window menu below the window's top left corner.
            if (lParam == ' ' && state_->widget) {
                QWidget* top = state_->widget->window();
                velt::ui::PopUpSystemMenu(FromWidget(top), top->mapToGlobal(QPoint(0, 0)));
            }
            break;
        default: break;
        }
        return 0;
    case WM_SETTEXT:
        SetWindowText(reinterpret_cast<LPCSTR>(lParam));
        return TRUE;
    case WM_GETTEXT:
        // wParam is the buffer size with the closing zero, as GetWindowText expects.
        return GetWindowText(reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_SETICON:
        return reinterpret_cast<LRESULT>(SetIcon(reinterpret_cast<HICON>(lParam), wParam == ICON_BIG));
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(GetIcon(wParam == ICON_BIG));
    default:
        return 0;
    }
}

LRESULT CWnd::Default() {
    // Uses the parameters the message came with, not values the handler has changed since. It is
    // meant to be called while a message is being handled.
    return DefWindowProc(state_->currentMessage, state_->currentWParam, state_->currentLParam);
}

// An override calls these base versions for the standard behaviour. They ignore their arguments,
// as Default() takes the stored ones.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
// The default result is 0, which lets Create carry on.
int CWnd::OnCreate(LPCREATESTRUCTA) { return static_cast<int>(Default()); }

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window) return TRUE;  // the thread's queue: nobody reads it here
    CWnd* w = CWnd::FromHandle(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Returns once the message is queued; its handler runs later from the event loop.
    return w->PostMessage(message, wParam, lParam);
}
