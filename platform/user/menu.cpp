#include "platform/user/menu.h"

#include <QApplication>
#include <QPointer>

#include "platform/user/window_menu.h"
#include "platform/user/wnd.h"

BOOL CMenu::CreatePopupMenu() {
    if (created_) return FALSE;
    created_ = true;
    items_.clear();
    return TRUE;
}

BOOL CMenu::DestroyMenu() {
    if (!created_) return FALSE;
    created_ = false;
    items_.clear();
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCSTR text) {
    return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, id, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    created_ = true;
    Item item{flags & ~MF_BYPOSITION, (flags & MF_SEPARATOR) ? 0 : id, text && !(flags & MF_SEPARATOR) ? text : ""};
    int at = static_cast<int>(items_.size());
    if (position != static_cast<UINT>(-1)) {
        int found = Find(position, flags);
        if (found >= 0) at = found;
    }
    items_.insert(items_.begin() + at, std::move(item));
    return TRUE;
}

int CMenu::Find(UINT idOrPosition, UINT flags) const {
    if (flags & MF_BYPOSITION) return idOrPosition < items_.size() ? static_cast<int>(idOrPosition) : -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!(items_[i].flags & MF_SEPARATOR) && items_[i].id == idOrPosition) return static_cast<int>(i);
    return -1;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
    int i = Find(position, flags);
    if (i < 0) return FALSE;
    items_.erase(items_.begin() + i);
    return TRUE;
}

UINT CMenu::EnableMenuItem(UINT idOrPosition, UINT enable) {
    int i = Find(idOrPosition, enable);
    if (i < 0) return static_cast<UINT>(-1);
    Item& item = items_[static_cast<std::size_t>(i)];
    UINT before = item.flags & (MF_GRAYED | MF_DISABLED);
    item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return before;
}

UINT CMenu::CheckMenuItem(UINT idOrPosition, UINT check) {
    int i = Find(idOrPosition, check);
    if (i < 0) return static_cast<UINT>(-1);
    Item& item = items_[static_cast<std::size_t>(i)];
    UINT before = item.flags & MF_CHECKED;
    item.flags = (item.flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return before;
}

int CMenu::GetMenuItemCount() const { return created_ ? static_cast<int>(items_.size()) : -1; }

UINT CMenu::GetMenuItemID(int position) const {
    if (position < 0 || position >= static_cast<int>(items_.size())) return static_cast<UINT>(-1);
    return static_cast<UINT>(items_[static_cast<std::size_t>(position)].id);
}

int CMenu::GetMenuString(UINT idOrPosition, std::string& text, UINT flags) const {
    int i = Find(idOrPosition, flags);
    text = i < 0 ? std::string() : items_[static_cast<std::size_t>(i)].text;
    return static_cast<int>(text.size());
}

UINT CMenu::GetMenuState(UINT idOrPosition, UINT flags) const {
    int i = Find(idOrPosition, flags);
    return i < 0 ? static_cast<UINT>(-1) : items_[static_cast<std::size_t>(i)].flags;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT) {
    QWidget* parent = owner ? owner->GetWidget() : nullptr;
    if (!parent || items_.empty()) return FALSE;
    UINT_PTR chosen = 0;
    QPointer<QMenu> menu = velt::ui::BuildQtMenu(*this, parent, [&chosen](UINT_PTR id) { chosen = id; });
    menu->exec(QPoint(x, y));
    if (menu) menu->deleteLater();
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen && !(flags & TPM_NONOTIFY)) owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    return TRUE;
}
