// Control ids, window texts and the key pre-translation of CWnd.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include "platform/gdi/screen_text.h"
#include "platform/user/window_menu.h"
#include "platform/user/wnd_state.h"

namespace velt::ui {

namespace {

constexpr const char* kIdProperty = "veltControlId";
constexpr const char* kRawTextProperty = "veltRawText";

// A static control shows "&x" as an underlined x and "&&" as "&".
QString WithoutMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        else if (text[i] == u'&') continue;
        out += text[i];
    }
    return out;
}

// Where the last mouse message happened, on the screen, and whether the
// pointer is still on one of our windows since.
bool g_haveMousePos = false;
bool g_pointerOnOurWindows = false;
QPoint g_lastMousePos;

// A right click on a window's own background or on one of its static
// controls opens its window menu, whose title bar the window manager owns.
bool OpenWindowMenu(QObject* object, QContextMenuEvent* event) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w || event->reason() != QContextMenuEvent::Mouse) return false;
    QWidget* top = w->window();
    auto isStatic = [top](QWidget* c) {
        return (qobject_cast<QLabel*>(c) || (qobject_cast<QFrame*>(c) && !qobject_cast<QAbstractScrollArea*>(c))) &&
               c->parentWidget() == top;
    };
    if (w == top) {
        // A click that other controls passed up to the window is theirs.
        QWidget* under = top->childAt(event->pos());
        if (under && !isStatic(under)) return false;
    } else if (!isStatic(w)) {
        return false;
    }
    CWnd* wnd = CWnd::FromWidget(top);
    return wnd && PopUpSystemMenu(wnd, event->globalPos());
}

class KeyTranslator : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            g_lastMousePos = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            g_haveMousePos = g_pointerOnOurWindows = true;
            return false;
        case QEvent::Enter:
            // A window shown under a resting pointer gets only this, no move.
            if (auto* enter = dynamic_cast<QEnterEvent*>(event)) {
                g_lastMousePos = enter->globalPosition().toPoint();
                g_haveMousePos = g_pointerOnOurWindows = true;
            }
            return false;
        case QEvent::Leave:
            if (auto* w = qobject_cast<QWidget*>(object); w && w->isWindow()) g_pointerOnOurWindows = false;
            return false;
        case QEvent::ContextMenu:
            return OpenWindowMenu(object, static_cast<QContextMenuEvent*>(event));
        default:
            break;
        }
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        auto* target = qobject_cast<QWidget*>(object);
        if (!target) return false;
        // Only the first delivery: a key the focus widget ignores travels on
        // to its parents, and the chain below has seen it already.
        QWidget* focus = QApplication::focusWidget();
        if (focus ? target != focus : !target->isWindow()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        UINT vk = VirtualKeyOf(key->key());
        if (!vk) return false;
        if (event->type() == QEvent::KeyPress && vk == VK_SPACE &&
            (key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier)) == Qt::AltModifier) {
            // Alt+Space: the window menu, as DefWindowProc opens it.
            if (CWnd* top = CWnd::FromWidget(target->window()); top && (target->window()->windowFlags() & Qt::WindowSystemMenuHint)) {
                top->SendMessage(WM_SYSCOMMAND, SC_KEYMENU, ' ');
                return true;
            }
        }

        bool alt = key->modifiers() & Qt::AltModifier;
        MSG msg{};
        msg.message = event->type() == QEvent::KeyPress ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                                        : (alt ? WM_SYSKEYUP : WM_KEYUP);
        msg.wParam = vk;
        msg.lParam = key->isAutoRepeat() ? (1 << 30) : 0;
        QPointer<QWidget> w = target;
        for (QWidget* p = target; p; p = p->parentWidget())
            if (CWnd* c = CWnd::FromWidget(p)) {
                msg.hwnd = c->GetSafeHwnd();
                break;
            }
        if (!msg.hwnd) return false;
        for (QPointer<QWidget> p = target; p;) {
            CWnd* c = CWnd::FromWidget(p);
            if (c && c->PreTranslateMessage(&msg)) return true;
            if (!p || p->isWindow()) break;
            p = p->parentWidget();
        }
        return false;
    }
};

QPointer<QCoreApplication> g_filteredApp;

}  // namespace

int ControlIdOf(const QWidget* widget) {
    QVariant v = widget ? widget->property(kIdProperty) : QVariant();
    return v.isValid() ? v.toInt() : 0;
}

void SetControlId(QWidget* widget, int id) { widget->setProperty(kIdProperty, id); }

std::string WidgetText(const QWidget* widget) {
    if (!widget) return {};
    QVariant raw = widget->property(kRawTextProperty);
    if (raw.isValid()) return raw.toByteArray().toStdString();
    if (auto* b = qobject_cast<const QAbstractButton*>(widget)) return FromScreen(b->text());
    if (auto* e = qobject_cast<const QLineEdit*>(widget)) return FromScreen(e->text());
    if (auto* e = qobject_cast<const QPlainTextEdit*>(widget)) {
        // An edit control keeps its line breaks as CR LF.
        return FromScreen(e->toPlainText().replace(u'\n', QStringLiteral("\r\n")));
    }
    if (auto* l = qobject_cast<const QLabel*>(widget)) return FromScreen(l->text());
    if (auto* g = qobject_cast<const QGroupBox*>(widget)) return FromScreen(g->title());
    return FromScreen(widget->windowTitle());
}

void SetWidgetText(QWidget* widget, const std::string& cp1252) {
    if (!widget) return;
    QString text = ToScreen(cp1252);
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
        b->setText(text);  // buttons read '&' as Windows does
    } else if (auto* e = qobject_cast<QLineEdit*>(widget)) {
        e->setText(text);
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(widget)) {
        e->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    } else if (auto* l = qobject_cast<QLabel*>(widget)) {
        widget->setProperty(kRawTextProperty, QByteArray::fromStdString(cp1252));
        bool noPrefix = l->property("veltNoPrefix").toBool();
        l->setText(noPrefix ? text : WithoutMnemonics(text));
    } else if (auto* g = qobject_cast<QGroupBox*>(widget)) {
        g->setTitle(text);
    } else {
        widget->setWindowTitle(text);
    }
}

UINT VirtualKeyOf(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;  // Shift+Tab: VK_TAB with Shift held
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    default: return 0;
    }
}

void EnsureKeyTranslation() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || g_filteredApp == app) return;
    app->installEventFilter(new KeyTranslator(app));
    g_filteredApp = app;
}

}  // namespace velt::ui

BOOL GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    QPoint p;
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    // While the pointer is on our windows their mouse messages tell where it
    // is. Once it is off them none does, and a window system with a real
    // pointer is asked (a round trip to the X server, so not on every call:
    // the banner asks ten times a second). Without one, the last mouse
    // message is all there is.
    const QString platform = gui ? QGuiApplication::platformName() : QString();
    const bool realPointer = gui && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    if (realPointer && !velt::ui::g_pointerOnOurWindows)
        p = QCursor::pos();
    else if (velt::ui::g_haveMousePos)
        p = velt::ui::g_lastMousePos;
    else if (gui)
        p = QCursor::pos();
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

DWORD GetMessagePos() {
    POINT p{};
    GetCursorPos(&p);
    return static_cast<DWORD>(static_cast<WORD>(p.x)) | (static_cast<DWORD>(static_cast<WORD>(p.y)) << 16);
}

short GetKeyState(int virtualKey) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
    Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
    bool down = false;
    switch (static_cast<UINT>(virtualKey)) {
    case VK_SHIFT: down = m & Qt::ShiftModifier; break;
    case VK_CONTROL: down = m & Qt::ControlModifier; break;
    case VK_MENU: down = m & Qt::AltModifier; break;
    default: break;
    }
    return down ? static_cast<short>(0x8000) : 0;
}
