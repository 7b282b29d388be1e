// The framework's window class. A CWnd carries one window of this program
// (a Qt widget behind the scenes): dialogs, their controls and child
// windows. Messages reach it through WindowProc, which looks them up in the
// class's message map (message_map.h) and falls back to DefWindowProc.
//
// Window handles: a top-level window's HWND is its native window id (the X
// window id under X11), so the window services of platform/windows see our
// own windows as Windows' would; controls and child windows get handles of
// their own from a range that no X window id uses.
#pragma once

#include <memory>
#include <string>

#include "platform/core/wintypes.h"
#include "platform/user/message_map.h"
#include "platform/user/win_user.h"

class QWidget;
class CMenu;

namespace velt::ui {
struct WndState;
}

class CWnd {
public:
    CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    // Destroys the window if it still exists (without WM_DESTROY handlers of
    // derived classes, which are gone by then; call DestroyWindow first).
    virtual ~CWnd();

    HWND GetSafeHwnd() const { return m_hWnd; }
    HWND m_hWnd = nullptr;

    // Own windows only; null for other programs' windows and unknown handles.
    static CWnd* FromHandle(HWND window);
    static CWnd* FromWidget(const QWidget* widget);
    // The widget behind the window; null before it is created and after it
    // is destroyed.
    QWidget* GetWidget() const;

    // Binds this object to a widget that nobody else's CWnd carries. The
    // widget is not owned: DestroyWindow leaves it alone unless owned is set.
    BOOL Attach(QWidget* widget, bool owned = false);
    QWidget* Detach();
    // Carries the control `id` of parent from now on, in place of the
    // object that GetDlgItem gave so far (for typed control classes).
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    // A window of the framework's own, painted through WM_PAINT (see
    // paint_dc.h): a child of parent at rect (its client coordinates) with
    // WS_CHILD, a top-level window without. The class name is not used: every
    // such window has the framework's default class (no background, no class
    // cursor). WM_CREATE comes before Create returns; a handler that returns
    // -1 fails the creation.
    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        void* context = nullptr);
    // Create with an extended style, which changes nothing here. WS_POPUP
    // with a parent makes a window owned by the parent's top-level window
    // that has no frame and never takes the focus.
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id, void* context = nullptr);

    // --- the window ---------------------------------------------------
    // Returns whether the window was visible before. Sends WM_SHOWWINDOW
    // (wParam TRUE or FALSE) first when the visibility changes.
    BOOL ShowWindow(int cmdShow);
    BOOL IsWindowVisible() const;
    // Paints what is pending at once. A top-level window that was just shown
    // is first given a moment to reach the screen (its first exposure), so
    // that the paint is not lost; no input is handled meanwhile.
    void UpdateWindow();
    // Safe from any thread (InvalidateRect).
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    // Invalidate, then UpdateWindow: the whole window, children included.
    BOOL RedrawWindow();
    BOOL SetForegroundWindow();
    void BringWindowToTop();
    // Returns whether the window was disabled before.
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    // The active top-level window of this program, or null.
    static CWnd* GetActiveWindow();
    CWnd* GetParent() const;

    void SetWindowText(LPCSTR text);
    void GetWindowText(std::string& text) const;
    int GetWindowText(LPSTR text, int maxCount) const;
    int GetWindowTextLength() const;

    // Controls by id: the first child with that id, in tab order.
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    void SetDlgItemText(int id, LPCSTR text);
    int GetDlgItemText(int id, std::string& text) const;
    UINT GetDlgItemText(int id, LPSTR text, int maxCount) const;

    // The large (bigIcon) or small icon of the title bar and task list.
    // Returns the one set before.
    HICON SetIcon(HICON icon, BOOL bigIcon);
    HICON GetIcon(BOOL bigIcon) const;

    // The window menu: Windows' items for the window's frame at first;
    // revert TRUE restores them and returns null. Choosing an item sends
    // WM_SYSCOMMAND (see menu.h for where the menu opens on Linux).
    CMenu* GetSystemMenu(BOOL revert);

    // Rectangles in pixels: the window's on the screen, the client area's
    // from (0, 0).
    void GetWindowRect(LPRECT rect) const;
    void GetClientRect(LPRECT rect) const;
    void ScreenToClient(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const;
    // Child windows: in the parent's client coordinates; top-level windows:
    // on the screen. The size is the whole window's (the client area's
    // here, as the frame belongs to the window manager).
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    // Over the owner, or over the screen when there is none.
    void CenterWindow(CWnd* alternateOwner = nullptr);

    // WM_TIMER with the id every elapse milliseconds (personality time).
    // The same id again restarts that timer. Returns the id, 0 on failure.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);

    // WM_SIZE (SIZE_RESTORED, MAKELPARAM(cx, cy)) reaches the window
    // whenever its size changes.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Delivered when the program next handles its messages.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Sends WM_DESTROY, destroys the children and then the window.
    virtual BOOL DestroyWindow();

    // --- messages -----------------------------------------------------
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Key messages pass this on their way to the focus window, from the
    // focus window up to its top-level window; TRUE stops the message.
    virtual BOOL PreTranslateMessage(MSG* msg);

protected:
    static const velt::ui::MsgMap* GetThisMessageMap();
    virtual const velt::ui::MsgMap* GetMessageMap() const;
    // Looks the message up in the message maps; TRUE when a handler ran.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // WM_COMMAND: the map's entries for the notification code and id.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // DefWindowProc of the message being handled.
    LRESULT Default();
    // After the window is gone, as the last thing DestroyWindow does.
    virtual void PostNcDestroy() {}

    // The handlers that ON_WM_* entries name, doing the default handling.
    void OnDestroy();
    void OnPaint();
    void OnClose();
    void OnTimer(UINT_PTR id);
    void OnSysCommand(UINT id, LPARAM lParam);
    HCURSOR OnQueryDragIcon();
    void OnShowWindow(BOOL show, UINT status);
    void OnSize(UINT type, int cx, int cy);
    int OnCreate(LPCREATESTRUCTA create);

    // For CDialog: the wrappers of the controls it creates.
    CWnd* AdoptControl(QWidget* control);

private:
    friend struct velt::ui::WndState;
    void WidgetGone();

    std::unique_ptr<velt::ui::WndState> state_;
};

// The application's main window, or null.
CWnd* AfxGetMainWnd();
