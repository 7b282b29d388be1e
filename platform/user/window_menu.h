// The window menu on the Qt side.
#pragma once

#include <QMenu>
#include <QPoint>
#include <functional>

#include "platform/user/menu.h"

class CWnd;

namespace velt::ui {

// The window menu of a top-level window, with the items Windows gives it
// for the window's frame (greyed where the frame lacks the box).
void FillSystemMenu(CMenu& menu, const QWidget* window);
// A Qt menu of the items, as a popup of parent (which deletes it when it
// goes); chosen(id) runs when an item is chosen.
QMenu* BuildQtMenu(const CMenu& menu, QWidget* parent, std::function<void(UINT_PTR id)> chosen);
// Opens the window menu of window at the screen point; the choice arrives
// as WM_SYSCOMMAND. FALSE when the window has none (no WS_SYSMENU).
bool PopUpSystemMenu(CWnd* window, QPoint globalPos);
// The menu that PopUpSystemMenu opened last, while it is open.
QMenu* OpenSystemMenu();

}  // namespace velt::ui
