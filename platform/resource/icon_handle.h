// Icon handles on the Qt side.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "platform/resource/cursor.h"

namespace velt::ui {

// The icon's image nearest to size pixels (square); null for no icon.
QPixmap IconPixmap(HICON icon, int size);
// A window icon from a large and a small icon, either of which may be null.
QIcon WindowIconOf(HICON bigIcon, HICON smallIcon);

}  // namespace velt::ui
