// What a CWnd keeps behind its Qt-free header: the widget, the wrappers of
// its controls, icons, timers and the receiver of posted messages.
#pragma once

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "platform/user/menu.h"
#include "platform/user/wnd.h"

namespace velt::ui {

// What UpdateWindow runs after the repaint: the controls that animate on
// their own (animation clips) catch up there. One hook; null for none.
void SetUpdateWindowHook(void (*hook)());

// A posted message on its way through Qt's queue.
class PostedMessage : public QEvent {
public:
    static QEvent::Type EventType();
    PostedMessage(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam) {}
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Receives posted messages for one CWnd. Deleting it drops the messages
// still queued for it, so a destroyed window gets none.
class MessageSink : public QObject {
public:
    explicit MessageSink(CWnd* owner) : owner_(owner) {}
    bool event(QEvent* e) override;

private:
    CWnd* owner_;
};

// Turns the widget's own events into messages of its CWnd (WM_SIZE).
class WidgetEvents : public QObject {
public:
    explicit WidgetEvents(CWnd* owner) : owner_(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CWnd* owner_;
};

struct WndState {
    explicit WndState(CWnd* owner) : sink(owner), events(owner) {}

    QPointer<QWidget> widget;
    bool ownsWidget = false;
    QMetaObject::Connection destroyedConnection;
    // Wrappers of controls that this window created or was asked for, in
    // creation order (which is the tab order).
    std::vector<std::unique_ptr<CWnd>> controls;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    std::map<UINT_PTR, std::unique_ptr<QTimer>> timers;
    MessageSink sink;
    WidgetEvents events;
    std::unique_ptr<CMenu> systemMenu;
    // The message being handled, for Default().
    UINT currentMessage = 0;
    WPARAM currentWParam = 0;
    LPARAM currentLParam = 0;
};

// The control id that dialog templates give a widget.
int ControlIdOf(const QWidget* widget);
void SetControlId(QWidget* widget, int id);

// Text of a window or control in Windows-1252, and setting it (labels keep
// their raw text, mnemonic marks and all, for GetWindowText).
std::string WidgetText(const QWidget* widget);
void SetWidgetText(QWidget* widget, const std::string& cp1252);

// Installs the filter that hands key messages to PreTranslateMessage.
void EnsureKeyTranslation();
// The virtual key of a Qt key, 0 for keys without one here.
UINT VirtualKeyOf(int qtKey);

}  // namespace velt::ui
