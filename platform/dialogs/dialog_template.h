// Dialog templates: what a dialog resource says about a dialog and its
// controls. Geometry is in dialog units, which the framework turns into
// pixels from the dialog's font, as Windows does. The controls' order is
// their tab order.
#pragma once

#include <string>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/user/window_styles.h"

namespace velt::ui {

enum class ControlKind {
    StaticText,   // style SS_LEFT, SS_CENTER or SS_RIGHT; '&' marks a mnemonic unless SS_NOPREFIX
    StaticIcon,   // the icon resource `resource`
    StaticImage,  // the bitmap resource `resource`
    EtchedLine,   // a horizontal etched separator
    GroupBox,     // a frame with a caption around other controls
    PushButton,   // BS_DEFPUSHBUTTON makes it the default button
    CheckBox,
    Edit,         // ES_MULTILINE, ES_READONLY
    ListView,     // LVS_REPORT and its kin (list_ctrl.h)
    ProgressBar,
    Animation,    // ACS_CENTER, ACS_TRANSPARENT; `resource` names a clip to open at once
};

struct ControlTemplate {
    int id;  // IDC_STATIC (-1) for none
    ControlKind kind;
    std::string text;  // Windows-1252
    int x, y, cx, cy;  // dialog units, in the dialog's client area
    DWORD style = WS_VISIBLE;
    int resource = 0;  // icon, bitmap or clip id where the kind takes one
};

struct DialogTemplate {
    int id;
    std::string caption;  // Windows-1252
    int x, y, cx, cy;     // dialog units; the size is the client area's
    DWORD style;          // WS_POPUP or WS_CHILD, WS_CAPTION, WS_SYSMENU, DS_CENTER, ...
    std::string fontName = "MS Sans Serif";
    int pointSize = 8;
    std::vector<ControlTemplate> controls;
};

}  // namespace velt::ui
