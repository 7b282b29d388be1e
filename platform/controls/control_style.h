// The style bits a control was made with, kept on its widget, and what a
// static control's style does to its picture.
#pragma once

#include "platform/core/wintypes.h"

class QLabel;
class QPixmap;
class QWidget;

namespace velt::ui {

void SetControlStyle(QWidget* widget, DWORD style);
// The style a control was made with (0 for a widget made without one).
DWORD ControlStyleOf(const QWidget* widget);

// A picture in a static control, placed as the control's style says.
void ShowPicture(QLabel* label, const QPixmap& picture);

}  // namespace velt::ui
