// Menus: popup menus and the window menu (CWnd::GetSystemMenu). Choosing an
// item of the window menu sends WM_SYSCOMMAND with its id to the window;
// of a popup menu, WM_COMMAND to the owner (TrackPopupMenu).
//
// On Linux the window manager owns the title bar and its menu, so the
// framework offers the window menu itself: Alt+Space and a right click on
// the window's own background or on one of its static controls (the
// wizard's header picture, say) open it, with the items appended here.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/user/win_user.h"  // LPCRECT

class CWnd;

constexpr UINT MF_STRING = 0x0000u;
constexpr UINT MF_ENABLED = 0x0000u;
constexpr UINT MF_GRAYED = 0x0001u;
constexpr UINT MF_DISABLED = 0x0002u;
constexpr UINT MF_UNCHECKED = 0x0000u;
constexpr UINT MF_CHECKED = 0x0008u;
constexpr UINT MF_POPUP = 0x0010u;
constexpr UINT MF_BYCOMMAND = 0x0000u;
constexpr UINT MF_BYPOSITION = 0x0400u;
constexpr UINT MF_SEPARATOR = 0x0800u;

constexpr UINT TPM_LEFTALIGN = 0x0000u;
constexpr UINT TPM_RIGHTBUTTON = 0x0002u;
constexpr UINT TPM_NONOTIFY = 0x0080u;
constexpr UINT TPM_RETURNCMD = 0x0100u;

class CMenu {
public:
    struct Item {
        UINT flags;
        UINT_PTR id;
        std::string text;  // Windows-1252; "\t" starts the shortcut's text
    };

    CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    ~CMenu() = default;

    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCSTR text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCSTR text = nullptr);
    // By command id (MF_BYCOMMAND) or by position (MF_BYPOSITION).
    BOOL DeleteMenu(UINT position, UINT flags);
    BOOL RemoveMenu(UINT position, UINT flags) { return DeleteMenu(position, flags); }
    // Returns the item's state before, or (UINT)-1 when there is no such item.
    UINT EnableMenuItem(UINT idOrPosition, UINT enable);
    UINT CheckMenuItem(UINT idOrPosition, UINT check);
    int GetMenuItemCount() const;
    // 0 for a separator, (UINT)-1 for a position that does not exist.
    UINT GetMenuItemID(int position) const;
    int GetMenuString(UINT idOrPosition, std::string& text, UINT flags) const;
    UINT GetMenuState(UINT idOrPosition, UINT flags) const;

    // Shows the menu at the screen point and waits for the choice, which
    // goes to owner as WM_COMMAND, or is returned with TPM_RETURNCMD (0 for
    // none).
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);

    const std::vector<Item>& Items() const { return items_; }

private:
    int Find(UINT idOrPosition, UINT flags) const;
    bool created_ = false;
    std::vector<Item> items_;
};
