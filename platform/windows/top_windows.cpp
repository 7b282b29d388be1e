#include "platform/windows/top_windows.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/core/root.h"
#include "platform/core/text.h"
#include "platform/windows/x_window.h"

using velt::x11::Lock;

namespace {

// HWND is the X window id.
xcb_window_t Xid(HWND w) { return static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(w)); }
HWND Hwnd(xcb_window_t w) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w)); }

Lock Connection() { return velt::x11::XConnection::Acquire(); }

// Takes one round trip to the server. The connection is tested first because Exists needs one, and
// a missing display is reported as an invalid handle too.
bool Valid(Lock& x, HWND w) {
    if (x && w && velt::x11::Exists(x, Xid(w))) return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

// Copies as GetWindowText does: at most maxCount - 1 characters and a zero.
int CopyOut(const std::string& s, LPSTR out, int maxCount) {
    if (!out || maxCount <= 0) return 0;
    // "Notepad" with maxCount 5 gives n = 4, so "Note" and a zero fill the five bytes and 4 is
    // returned.
    int n = std::min<int>(static_cast<int>(s.size()), maxCount - 1);
    std::memcpy(out, s.data(), static_cast<size_t>(n));
    out[n] = 0;
    return n;
}

void Raise(Lock& x, xcb_window_t w) {
    const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(x.conn(), w, XCB_CONFIG_WINDOW_STACK_MODE, above);
}

// EWMH _NET_WM_STATE change: action 0 removes, 1 adds.
void ChangeNetState(Lock& x, xcb_window_t w, uint32_t action, const char* a, const char* b) {
    // The fourth value is the EWMH source indication, 1 for a normal application. A null b leaves
    // the second property 0, meaning only one state changes.
    const uint32_t data[5] = {action, x.Atom(a), b ? x.Atom(b) : 0, 1, 0};
    velt::x11::SendToRoot(x, w, x.Atom("_NET_WM_STATE"), data);
}

void Map(Lock& x, xcb_window_t w, bool managed) {
    xcb_map_window(x.conn(), w);
    // Overwrites the iconic mark that Minimize leaves, so that a later unmap does not keep the
    // window listed as minimised.
    if (!managed) velt::x11::SetWmState(x, w, velt::x11::kNormalState);
}

// The real unmap comes first. A window that is already iconic is unmapped, so that request raises
// no event and only the synthetic one tells the manager of the withdrawal.
void Withdraw(Lock& x, xcb_window_t w, bool managed) {
    xcb_unmap_window(x.conn(), w);
    if (!managed) return;
    // ICCCM 4.1.4: a synthetic UnmapNotify tells the manager to let go of it.
    xcb_unmap_notify_event_t e;
    std::memset(&e, 0, sizeof e);
    e.response_type = XCB_UNMAP_NOTIFY;
    e.event = x.root();
    e.window = w;
    xcb_send_event(x.conn(), 0, x.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
}

void Minimize(Lock& x, xcb_window_t w, bool managed) {
    if (managed) {
        // ICCCM 4.1.4: WM_CHANGE_STATE to IconicState asks the manager to iconify.
        const uint32_t data[5] = {velt::x11::kIconicState, 0, 0, 0, 0};
        velt::x11::SendToRoot(x, w, x.Atom("WM_CHANGE_STATE"), data);
        return;
    }
    // Nobody else keeps WM_STATE without a manager; marking the window iconic
    // keeps it among the top-level windows, as a minimised window is on Windows.
    xcb_unmap_window(x.conn(), w);
    velt::x11::SetWmState(x, w, velt::x11::kIconicState);
}

void Maximize(Lock& x, xcb_window_t w, bool managed) {
    // Mapping comes first because a hidden or minimised window must be shown as well, and the EWMH
    // state message is meant for a mapped window.
    Map(x, w, managed);
    if (managed) {
        ChangeNetState(x, w, 1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        return;
    }
    const xcb_setup_t* setup = xcb_get_setup(x.conn());
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        if (it.data->root != x.root()) continue;
        // The values must stand in the order of the mask bits: x, y, width, height. On a 1920 by
        // 1080 screen this is 0, 0, 1920, 1080.
        const uint32_t geometry[] = {0, 0, it.data->width_in_pixels, it.data->height_in_pixels};
        xcb_configure_window(x.conn(), w,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             geometry);
    }
}

bool Matches(LPCSTR wanted, const std::string& actual) {
    return !wanted || velt::EqualsNoCase(wanted, actual);
}

// Wine keeps a window's class to itself: the X windows it makes carry the
// program's file name as their class ("game.exe"). On a Wine prefix such a
// window is taken to be of any class, and its title decides.
bool MatchesClass(LPCSTR wanted, const std::string& actual) {
    if (Matches(wanted, actual)) return true;
    constexpr std::string_view exe = ".exe";
    return actual.size() > exe.size() && velt::EqualsNoCase(std::string_view(actual).substr(actual.size() - exe.size()), exe) &&
           !velt::WinePrefixDir().empty();
}

}  // namespace

HWND GetTopWindow(HWND parent) {
    // Child windows of other programs are not ours to walk.
    if (parent) return nullptr;
    Lock x = Connection();
    if (!x) return nullptr;
    auto list = velt::x11::ClientsTopDown(x);
    return list.empty() ? nullptr : Hwnd(list.front());
}

HWND GetWindow(HWND window, UINT command) {
    Lock x = Connection();
    if (!Valid(x, window)) return nullptr;
    auto list = velt::x11::ClientsTopDown(x);
    // A window that exists but is no top-level client, such as a child, is not found. The next and
    // previous commands then give null, while first and last do not depend on it.
    auto it = std::find(list.begin(), list.end(), Xid(window));
    switch (command) {
    case GW_HWNDFIRST:
        return list.empty() ? nullptr : Hwnd(list.front());
    case GW_HWNDLAST:
        return list.empty() ? nullptr : Hwnd(list.back());
    case GW_HWNDNEXT:
        // The list runs from the top down, so in A, B, C the next of A is B, one step lower, and C
        // has none.
        return it == list.end() || it + 1 == list.end() ? nullptr : Hwnd(*(it + 1));
    case GW_HWNDPREV:
        return it == list.end() || it == list.begin() ? nullptr : Hwnd(*(it - 1));
    default:
        return nullptr;
    }
}

int GetClassNameA(HWND window, LPSTR className, int maxCount) {
    Lock x = Connection();
    if (!Valid(x, window)) return 0;
    return CopyOut(velt::x11::ClassName(x, Xid(window)).value_or(""), className, maxCount);
}

int GetWindowTextA(HWND window, LPSTR text, int maxCount) {
    Lock x = Connection();
    if (!Valid(x, window)) {
        // Leaves an empty string for a caller that uses the buffer without looking at the result.
        if (text && maxCount > 0) text[0] = 0;
        return 0;
    }
    return CopyOut(velt::x11::Title(x, Xid(window)), text, maxCount);
}

BOOL IsWindow(HWND window) {
    Lock x = Connection();
    // Does not go through Valid, because asking about a dead handle is a normal question here and
    // should not set the last error.
    return x && window && velt::x11::Exists(x, Xid(window)) ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND window) {
    Lock x = Connection();
    if (!Valid(x, window)) return FALSE;
    xcb_window_t w = Xid(window);
    BOOL result = TRUE;
    if (velt::x11::EwmhManager(x)) {
        // Source 2 (a pager) is what focus-stealing prevention lets through.
        const uint32_t data[5] = {2, XCB_CURRENT_TIME, 0, 0, 0};
        velt::x11::SendToRoot(x, w, x.Atom("_NET_ACTIVE_WINDOW"), data);
        Raise(x, w);
    } else {
        // A manager without EWMH may have put the window in a frame. Raising the window itself
        // would only restack it inside that frame, so the root's child is raised.
        Raise(x, velt::x11::TopLevelAncestor(x, w));
        auto a = velt::x11::GetAttributes(x, w);
        // X refuses the input focus to a window that is not viewable, so that case is reported as
        // failure instead of being sent.
        if (a && a->mapState == XCB_MAP_STATE_VIEWABLE)
            xcb_set_input_focus(x.conn(), XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
        else
            result = FALSE;
    }
    x.Sync();
    return result;
}

BOOL ShowWindow(HWND window, int cmdShow) {
    Lock x = Connection();
    if (!Valid(x, window)) return FALSE;
    xcb_window_t w = Xid(window);
    // Must be read before any change, since the result tells whether the window was visible
    // earlier, not whether the command worked.
    auto before = velt::x11::GetAttributes(x, w);
    bool wasVisible = before && before->mapState == XCB_MAP_STATE_VIEWABLE;
    bool managed = velt::x11::HasWindowManager(x);
    switch (cmdShow) {
    case SW_HIDE:
        Withdraw(x, w, managed);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        Minimize(x, w, managed);
        break;
    case SW_SHOWMAXIMIZED:
        Maximize(x, w, managed);
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        // Mapping an iconic window is how ICCCM restores it.
        Map(x, w, managed);
        if (managed) ChangeNetState(x, w, 0, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        break;
    default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
        Map(x, w, managed);
        break;
    }
    x.Sync();
    return wasVisible ? TRUE : FALSE;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    Lock x = Connection();
    if (!x) return nullptr;
    // Windows compares both without regard to case; null matches anything.
    for (xcb_window_t w : velt::x11::ClientsTopDown(x)) {
        auto cls = velt::x11::ClassName(x, w);
        if (!cls || !MatchesClass(className, *cls)) continue;
        if (Matches(windowName, velt::x11::Title(x, w))) return Hwnd(w);
    }
    return nullptr;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Lock x = Connection();
    if (!Valid(x, window)) return 0;
    if (message != WM_CLOSE) return 0;
    xcb_window_t w = Xid(window);
    if (velt::x11::SupportsProtocol(x, w, "WM_DELETE_WINDOW")) {
        const uint32_t data[5] = {x.Atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME, 0, 0, 0};
        velt::x11::SendToWindow(x, w, x.Atom("WM_PROTOCOLS"), data);
    } else {
        // The window cannot be asked; DefWindowProc would destroy it, and on
        // X that means ending its client's connection.
        xcb_kill_client(x.conn(), w);
    }
    // Waits for the X server only. The window's own program may still be open, or asking its user,
    // when this returns.
    x.Sync();
    return 0;
}
