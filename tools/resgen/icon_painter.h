// The program's icons, drawn at any size.
#pragma once

#include <QImage>

namespace velt::resgen {

// Icon 128, the utility's own: a product box with an arrow coming down
// into it. Icon 129, the wait dialog's: an hourglass.
QImage PaintIcon(int id, int size);

}  // namespace velt::resgen
