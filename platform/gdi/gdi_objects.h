// What GDI handles stand for on the Qt side.
#pragma once

#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <vector>

#include "platform/gdi/gdi.h"

namespace velt::ui {

// The image behind a bitmap handle; null for anything else.
QImage* BitmapImage(HBITMAP bitmap);
HBITMAP NewBitmap(QImage image);
// A bitmap selected into a device context cannot be deleted, as on Windows.
void MarkSelected(HBITMAP bitmap, bool selected);
struct PenData {
    int style;  // PS_SOLID or PS_NULL
    int width;  // 1 or more
    COLORREF color;
};
struct BrushData {
    bool hollow = false;  // NULL_BRUSH: fills nothing
    COLORREF color = 0;   // solid brushes
    QImage pattern;       // pattern brushes (RGB32); null for solid ones
};
// The data behind a pen, brush or palette handle; null for anything else.
const PenData* PenOf(HPEN pen);
const BrushData* BrushOf(HBRUSH brush);
const std::vector<PALETTEENTRY>* PaletteOf(HPALETTE palette);
enum class GdiKind { None, Bitmap, Font, Pen, Brush, Palette };
GdiKind KindOf(HGDIOBJ object);
// The colour of a palette entry; black for an index beyond it.
COLORREF PaletteColor(HPALETTE palette, UINT index);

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
