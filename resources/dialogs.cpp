// The dialog templates of the program, by resource id.
#include <vector>

#include "platform/ui/win_user.h"
#include "resources/resources.h"

namespace velt::res {

namespace {

using velt::ui::ControlKind;
using velt::ui::DialogTemplate;

constexpr DWORD kPopupDialog = DS_MODALFRAME | DS_CENTER | DS_SETFONT | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// 102: the wait dialog of a game-started run.
DialogTemplate WaitDialog() {
    return DialogTemplate{
        102,
        "Internet-Patch-Dienstprogramm",
        0, 0, 196, 64,
        kPopupDialog,
        "MS Sans Serif",
        8,
        {
            {IDC_STATIC, ControlKind::StaticIcon, "", 10, 10, 21, 20, WS_VISIBLE, 129},
            {1001, ControlKind::StaticText, "Bitte warten Sie, bis Ihrem System aktualisiert ist...", 40, 12, 146, 24,
             WS_VISIBLE | SS_LEFT},
            {2, ControlKind::PushButton, "Abbrechen", 73, 42, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
        }};
}

const std::vector<DialogTemplate>& Templates() {
    static const std::vector<DialogTemplate> templates = {WaitDialog()};
    return templates;
}

}  // namespace

const velt::ui::DialogTemplate* FindDialogTemplate(int id) {
    for (const auto& t : Templates())
        if (t.id == id) return &t;
    return nullptr;
}

}  // namespace velt::res
