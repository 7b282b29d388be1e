// What GDI handles stand for on the Qt side.
#pragma once

#include <QFont>
#include <QImage>
#include <QPaintDevice>

#include "platform/ui/gdi.h"

namespace velt::ui {

// The image behind a bitmap handle; null for anything else.
QImage* BitmapImage(HBITMAP bitmap);
HBITMAP NewBitmap(QImage image);
// A bitmap selected into a device context cannot be deleted, as on Windows.
void MarkSelected(HBITMAP bitmap, bool selected);
// The font description behind a font handle; null for anything else.
const LOGFONTA* FontDescription(HFONT font);
// A font description as a Qt font for a device of that resolution (dots per
// inch vertically): heights in LOGFONTA are device units.
QFont QtFont(const LOGFONTA& font, int dpiY);
// A Qt font in device units of that resolution, as a description.
LOGFONTA DescriptionOf(const QFont& font, int dpiY);

// The pixels of bitmap resource id, in 32-bit colour (palette images
// converted); null when there is none.
QImage BitmapResourceImage(int id);

}  // namespace velt::ui
