/*
 * Shows a window's menu in Qt and sends the choice back as a message. FillSystemMenu writes the
 * items into a CMenu from the state of the Qt window, and BuildQtMenu turns a CMenu into a QMenu.
 * PopUpSystemMenu joins the two ends: it takes the CMenu from CWnd::GetSystemMenu, shows the QMenu
 * made of it and keeps that in g_open, so that opening one menu closes the one before.
 */
#include "platform/user/window_menu.h"

#include <QAction>
#include <QPointer>
#include <QTimer>

#include "platform/gdi/screen_text.h"
#include "platform/user/win_user.h"
#include "platform/user/wnd.h"

namespace velt::ui {

namespace {

// Turns null by itself when the menu deletes itself after closing.
QPointer<QMenu> g_open;

}  // namespace

void FillSystemMenu(CMenu& menu, const QWidget* window) {
    Qt::WindowFlags f = window ? window->windowFlags() : Qt::WindowFlags();
    // A window of fixed size has equal minimum and maximum sizes, which greys the size item.
    bool sizeable = window && window->minimumSize() != window->maximumSize();
    bool minimised = window && window->isMinimized();
    bool maximised = window && window->isMaximized();
    auto grey = [](bool on) { return on ? MF_ENABLED : MF_GRAYED; };
    menu.DestroyMenu();
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING | grey(minimised || maximised), SC_RESTORE, "&Wiederherstellen");
    menu.AppendMenu(MF_STRING | grey(!maximised), SC_MOVE, "&Verschieben");
    menu.AppendMenu(MF_STRING | grey(sizeable && !maximised), SC_SIZE, "&Größe ändern");
    menu.AppendMenu(MF_STRING | grey((f & Qt::WindowMinimizeButtonHint) && !minimised), SC_MINIMIZE, "Mi&nimieren");
    menu.AppendMenu(MF_STRING | grey((f & Qt::WindowMaximizeButtonHint) && !maximised), SC_MAXIMIZE, "Ma&ximieren");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, SC_CLOSE, "&Schließen\tAlt+F4");
}

QMenu* BuildQtMenu(const CMenu& menu, QWidget* parent, std::function<void(UINT_PTR id)> chosen) {
    auto* qmenu = new QMenu(parent);
    for (const auto& item : menu.Items()) {
        if (item.flags & MF_SEPARATOR) {
            qmenu->addSeparator();
            continue;
        }
        QString text = ToScreen(item.text);
        QString shortcut;
        // "&Schließen\tAlt+F4" becomes the label "&Schließen" and the shortcut "Alt+F4".
        if (qsizetype tab = text.indexOf(u'\t'); tab >= 0) {
            shortcut = text.mid(tab + 1);
            text.truncate(tab);
        }
        QAction* action = qmenu->addAction(text);
        if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut));
        action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
        action->setCheckable((item.flags & MF_CHECKED) != 0);
        action->setChecked((item.flags & MF_CHECKED) != 0);
        UINT_PTR id = item.id;
        // Each action holds its own copy of chosen, so the caller's function object need not
        // outlive this call.
        QObject::connect(action, &QAction::triggered, qmenu, [chosen, id] { chosen(id); });
    }
    return qmenu;
}

bool PopUpSystemMenu(CWnd* window, QPoint globalPos) {
    QWidget* w = window ? window->GetWidget() : nullptr;
    if (!w || !w->isWindow() || !(w->windowFlags() & Qt::WindowSystemMenuHint)) return false;
    CMenu* menu = window->GetSystemMenu(FALSE);
    if (!menu || menu->Items().empty()) return false;
    if (g_open) g_open->close();
    // The window may be destroyed between opening the menu and the delayed send, so only a guarded
    // pointer goes into the lambdas.
    QPointer<QWidget> target = w;
    QMenu* qmenu = BuildQtMenu(*menu, w, [target](UINT_PTR id) {
        // Once the menu is gone, as Windows sends it after its menu loop.
        QTimer::singleShot(0, target, [target, id] {
            if (!target) return;
            if (CWnd* wnd = CWnd::FromWidget(target)) wnd->SendMessage(WM_SYSCOMMAND, id, 0);
        });
    });
    // Otherwise each opening would leave one more menu behind as a child of the window.
    qmenu->setAttribute(Qt::WA_DeleteOnClose);
    g_open = qmenu;
    qmenu->popup(globalPos);
    return true;
}

// Deletion on close is delayed to the event loop, so a closed menu can still be non-null for a
// moment; hence the test for visible.
QMenu* OpenSystemMenu() { return g_open && g_open->isVisible() ? g_open.data() : nullptr; }

}  // namespace velt::ui
