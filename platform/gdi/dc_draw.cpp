// Lines, rectangles, fills, raster operations and palettes on the pixels of
// a device context, with Windows' pixel rules.
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_device.h"
#include "platform/gdi/dc_pixels.h"
#include "platform/gdi/gdi_objects.h"

namespace velt::ui {

namespace {

// Draws lines, rectangles, brush fills and block transfers straight into the 32-bit pixels of a
// device context, and keeps the pen position, palette and stretch mode in its DcDevice. A drawing
// call turns its handle into the device, looks up the pen or brush it needs and builds a
// PixelTarget. That target supplies the image and the drawable area and, when it goes out of
// scope, tells the device which pixels changed. Raster operations go through CombineRop pixel by
// pixel, apart from plain copies. The CDC methods at the end forward to the global calls and
// remember the wrapper objects selected through them, so that they can hand them back.
QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

// Borrows the device's image for the life of the target. Asking for the pixels ends the device's
// painter, so a painter obtained earlier must not be used afterwards. Without an image the area
// stays empty and the target tests as false.
PixelTarget::PixelTarget(DcDevice* device) : device_(device) {
    image_ = device ? device->Pixels() : nullptr;
    if (!image_) return;
    area_ = image_->rect();
    // A null clip means no clipping, so it must not be intersected: that would leave an empty
    // area.
    QRect clip = device->Clip();
    if (!clip.isNull()) area_ &= clip;
}

// Reports once, with the bounding rectangle of everything drawn, so the device hears of the change
// only when the target is destroyed.
PixelTarget::~PixelTarget() {
    if (device_ && image_ && !drawn_.isNull()) device_->Drawn(drawn_);
}

void PixelTarget::Fill(const QRect& r, QRgb color) {
    QRect a = r & area_;
    if (a.isEmpty()) return;
    for (int y = a.top(); y <= a.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_->scanLine(y));
        // QRect's right() is the last pixel inside, while std::fill wants the one after it, hence
        // the + 1. The top byte is forced to 0xFF because the image is RGB32.
        std::fill(line + a.left(), line + a.right() + 1, color | 0xFF000000u);
    }
    drawn_ |= a;
}

// A hollow brush draws nothing, a plain one becomes a Fill, and a pattern is tiled over the
// clipped rectangle.
void PixelTarget::FillBrush(const QRect& r, const BrushData& brush) {
    if (brush.hollow) return;
    if (brush.pattern.isNull()) return Fill(r, Rgb(brush.color));
    QRect a = r & area_;
    if (a.isEmpty()) return;
    // Patterns are aligned to the device's origin.
    int pw = brush.pattern.width(), ph = brush.pattern.height();
    for (int y = a.top(); y <= a.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image_->scanLine(y));
        // The row is taken from the device's y, not from the top of the rectangle, so neighbouring
        // fills join without a seam. With a pattern 8 high, device row 10 uses pattern row 2. The
        // area lies within the image, so y and x are not negative here.
        auto* row = reinterpret_cast<const QRgb*>(brush.pattern.constScanLine(y % ph));
        for (int x = a.left(); x <= a.right(); ++x) line[x] = row[x % pw] | 0xFF000000u;
    }
    drawn_ |= a;
}

QRgb BrushPixel(const BrushData* brush, int x, int y) {
    if (!brush || brush->hollow) return qRgb(0, 0, 0);
    if (brush->pattern.isNull()) return Rgb(brush->color);
    int pw = brush->pattern.width(), ph = brush->pattern.height();
    // The remainder of a negative number is negative in C++, so the width is added and the
    // remainder taken again: x = -1 with a pattern 8 wide gives column 7.
    return brush->pattern.pixel(((x % pw) + pw) % pw, ((y % ph) + ph) % ph);
}

// Works on the 24 colour bits and sets the top byte to 0xFF at the end, which also drops the high
// bits that ~s turns on. For an unknown operation out is left untouched; callers use this with a
// dummy pixel to check rop before they draw. The pixels come in by value, so out may point at the
// destination pixel itself.
bool CombineRop(DWORD rop, QRgb dest, QRgb source, QRgb brush, QRgb* out) {
    std::uint32_t d = dest & 0xFFFFFF, s = source & 0xFFFFFF, p = brush & 0xFFFFFF, r;
    switch (rop) {
    case SRCCOPY: r = s; break;
    case SRCAND: r = s & d; break;
    case SRCPAINT: r = s | d; break;
    case SRCINVERT: r = s ^ d; break;
    case NOTSRCCOPY: r = ~s; break;
    case MERGECOPY: r = s & p; break;
    case PATCOPY: r = p; break;
    case BLACKNESS: r = 0; break;
    case WHITENESS: r = 0xFFFFFF; break;
    default: return false;
    }
    *out = (r & 0xFFFFFF) | 0xFF000000u;
    return true;
}

// Pattern and constant fills work without a source device; any other code counts as needing one,
// so check it with CombineRop first.
bool RopNeedsSource(DWORD rop) { return rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS; }

}  // namespace velt::ui

using velt::ui::DcDevice;
using velt::ui::PixelTarget;

namespace {

// Looks up the device and sets the last error when there is none, so callers need only return
// their failure value.
DcDevice* Device(HDC dc) {
    DcDevice* d = velt::ui::DeviceOf(dc);
    if (!d) SetLastError(ERROR_INVALID_HANDLE);
    return d;
}

// A pen's pixels around the point (x, y) of its path.
void PenDot(PixelTarget& t, const velt::ui::PenData& pen, int x, int y, QRgb color) {
    // Width 3 covers x - 1 to x + 1, and width 2 covers x - 1 and x.
    int from = pen.width / 2;
    t.Fill(QRect(x - from, y - from, pen.width, pen.width), color);
}

// Bresenham's line from (x0, y0) towards (x1, y1), leaving out the end point.
void PenLine(PixelTarget& t, const velt::ui::PenData& pen, int x0, int y0, int x1, int y1) {
    if (pen.style == PS_NULL) return;
    QRgb color = velt::ui::Rgb(pen.color);
    int from = pen.width / 2;
    if (x0 == x1 && y0 == y1) return;
    if (y0 == y1) {
        // a and b are the first and last path pixels from left to right, without the end point.
        // From x = 2 to 6 they are 2 and 5; from 6 to 2 they are 3 and 6. Width 3 then widens 2 to
        // 5 into 1 to 6, as separate dots would.
        int a = x1 > x0 ? x0 : x1 + 1, b = x1 > x0 ? x1 - 1 : x0;
        t.Fill(QRect(a - from, y0 - from, b - a + pen.width, pen.width), color);
        return;
    }
    if (x0 == x1) {
        int a = y1 > y0 ? y0 : y1 + 1, b = y1 > y0 ? y1 - 1 : y0;
        t.Fill(QRect(x0 - from, a - from, pen.width, b - a + pen.width), color);
        return;
    }
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // dy is kept negative, so err balances the steps still owed in x and y. From (0, 0) to (3, 1),
    // dx = 3, dy = -1 and err starts at 2; the dots fall on (0, 0), (1, 0) and (2, 1).
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        PenDot(t, pen, x0, y0, color);
        // Taken once before both tests, because the first one changes err; both may pass, which
        // gives a diagonal step.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

}  // namespace

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
    DcDevice* d = Device(dc);
    if (!d) return FALSE;
    // The old position must be copied out before it is overwritten.
    if (previous) *previous = d->position;
    d->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    DcDevice* d = Device(dc);
    if (!d) return FALSE;
    const velt::ui::PenData* pen = velt::ui::PenOf(d->pen);
    {
        // The target lives in its own block, so the device is told of the line before the position
        // moves.
        PixelTarget t(d);
        if (pen && t) PenLine(t, *pen, d->position.x, d->position.y, x, y);
    }
    // The position moves even when nothing was drawn, for instance with the null pen, so that a
    // chain of LineTo calls keeps its path.
    d->position = POINT{x, y};
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    DcDevice* d = Device(dc);
    const velt::ui::BrushData* b = velt::ui::BrushOf(brush);
    if (!d || !rect || !b) return 0;
    // This QRect constructor takes the last pixel inside, so 1 is subtracted from the half-open
    // edges: left 2 and right 5 fill columns 2 to 4.
    QRect r(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
    // An empty rectangle counts as success with nothing to draw.
    if (r.isEmpty()) return 1;
    PixelTarget t(d);
    if (t) {
        t.FillBrush(r, *b);
    } else if (QPainter* p = d->Painter()) {
        if (!b->hollow) p->fillRect(r, b->pattern.isNull() ? QBrush(velt::ui::Rgb(b->color)) : QBrush(b->pattern));
    }
    return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    DcDevice* d = Device(dc);
    if (!d) return FALSE;
    // Corners may come in any order; they are sorted so that the edges below can rely on it.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const velt::ui::PenData* pen = velt::ui::PenOf(d->pen);
    const velt::ui::BrushData* brush = velt::ui::BrushOf(d->brush);
    bool outline = pen && pen->style != PS_NULL;
    PixelTarget t(d);
    if (!t) return TRUE;
    // The outline's path runs along the first and the last pixel of each
    // side; the inside is what lies within it.
    int r = right - 1, b = bottom - 1;
    // The inside is filled before the outline, because a wide pen also covers pixels inside its
    // path. For (0, 0, 10, 10) the path runs on pixels 0 and 9, so the fill covers 1 to 8 with a
    // pen and 0 to 8 with the null pen.
    if (brush) {
        if (outline)
            t.FillBrush(QRect(QPoint(left + 1, top + 1), QPoint(r - 1, b - 1)), *brush);
        else
            t.FillBrush(QRect(QPoint(left, top), QPoint(r - 1, b - 1)), *brush);
    }
    if (outline && r >= left && b >= top) {
        QRgb color = velt::ui::Rgb(pen->color);
        // Each side is a strip as thick as the pen, long enough to cover both corners. With width
        // 3, left 0 and right 10, the top strip is 9 - 0 + 3 = 12 pixels long, from -1 to 10.
        // Strips overlap at the corners, which is harmless with one opaque colour.
        int w = pen->width, from = w / 2;
        t.Fill(QRect(left - from, top - from, r - left + w, w), color);
        t.Fill(QRect(left - from, b - from, r - left + w, w), color);
        t.Fill(QRect(left - from, top - from, w, b - top + w), color);
        t.Fill(QRect(r - from, top - from, w, b - top + w), color);
    }
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSource, int ySource, DWORD rop) {
    DcDevice* d = Device(dest);
    if (!d) return FALSE;
    QRgb probe;
    // The operation is checked before anything else is done, so an unknown one fails without
    // touching a pixel.
    if (!velt::ui::CombineRop(rop, 0, 0, 0, &probe)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (width <= 0 || height <= 0) return TRUE;
    QImage from;
    if (velt::ui::RopNeedsSource(rop)) {
        DcDevice* s = Device(source);
        QImage* pixels = s ? s->Pixels() : nullptr;
        if (!pixels) return FALSE;
        // A copy, so that source and destination may be the same pixels.
        from = pixels->copy(xSource, ySource, width, height);
    }
    const velt::ui::BrushData* brush = velt::ui::BrushOf(d->brush);
    PixelTarget t(d);
    if (!t) return FALSE;
    QRect a = QRect(x, y, width, height) & t.Area();
    // Source pixels outside the source's bitmap leave the destination alone.
    if (!from.isNull()) {
        // The part of the source rectangle that really exists, moved to destination coordinates.
        // With xSource -2, width 10 and a source 5 wide, source columns 0 to 4 exist and land on x
        // + 2 to x + 6.
        QRect inside = QRect(xSource, ySource, width, height) & QRect(QPoint(0, 0), velt::ui::DeviceOf(source)->Pixels()->size());
        a &= inside.translated(x - xSource, y - ySource);
    }
    QImage* image = t.Image();
    for (int row = a.top(); row <= a.bottom(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(image->scanLine(row));
        // The copy starts at (xSource, ySource), which belongs at (x, y), so it is indexed by the
        // distance from x and y.
        const QRgb* src = from.isNull() ? nullptr : reinterpret_cast<const QRgb*>(from.constScanLine(row - y));
        if (rop == SRCCOPY) {
            std::copy(src + a.left() - x, src + a.right() + 1 - x, line + a.left());
            continue;
        }
        for (int col = a.left(); col <= a.right(); ++col) {
            QRgb s = src ? src[col - x] : 0;
            // The brush is looked up only for the operations that use it, at the device pixel, so
            // patterns line up between transfers.
            QRgb p = rop == MERGECOPY || rop == PATCOPY ? velt::ui::BrushPixel(brush, col, row) : 0;
            velt::ui::CombineRop(rop, line[col], s, p, &line[col]);
        }
    }
    t.MarkDrawn(a);
    return TRUE;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    DcDevice* d = Device(dc);
    if (!d || !velt::ui::PaletteOf(palette)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Hands back the handle selected before, so the caller can restore it.
    return std::exchange(d->palette, palette);
}

UINT RealizePalette(HDC dc) {
    DcDevice* d = Device(dc);
    if (!d) return static_cast<UINT>(GDI_ERROR);
    // A true-colour device shows every entry as it is: nothing to map, but
    // the count tells the caller that its colours are in place.
    if (d->palette == GetStockObject(DEFAULT_PALETTE)) return 0;
    const std::vector<PALETTEENTRY>* entries = velt::ui::PaletteOf(d->palette);
    return entries ? static_cast<UINT>(entries->size()) : 0;
}

int SetStretchBltMode(HDC dc, int mode) {
    DcDevice* d = Device(dc);
    // Modes outside 1 to 4 are refused and leave the old one in place; 0 is no valid mode, so it
    // can signal failure.
    if (!d || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return std::exchange(d->stretchMode, mode);
}

int GetStretchBltMode(HDC dc) {
    DcDevice* d = Device(dc);
    return d ? d->stretchMode : 0;
}

// --- CDC ---------------------------------------------------------------

CPen* CDC::SelectObject(CPen* pen) {
    // The wrapper selected before is returned as the caller's own pointer; this class only
    // remembers it and does not delete it here.
    CPen* previous = pen_;
    ::SelectObject(m_hDC, pen ? pen->GetSafeHandle() : GetStockObject(BLACK_PEN));
    pen_ = pen;
    return previous;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    CBrush* previous = brush_;
    ::SelectObject(m_hDC, brush ? brush->GetSafeHandle() : GetStockObject(WHITE_BRUSH));
    brush_ = brush;
    return previous;
}

HGDIOBJ CDC::SelectStockObject(int index) {
    HGDIOBJ object = GetStockObject(index);
    if (!object) return nullptr;
    // The remembered wrapper no longer describes what is selected, so it is dropped; the next
    // SelectObject for a pen or brush then returns null instead of a stale object.
    if (velt::ui::KindOf(object) == velt::ui::GdiKind::Pen) pen_ = nullptr;
    if (velt::ui::KindOf(object) == velt::ui::GdiKind::Brush) brush_ = nullptr;
    return ::SelectObject(m_hDC, object);
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground) {
    CPalette* previous = palette_;
    // Null is turned into the stock palette, since the global call wants a palette handle it can
    // look up.
    HPALETTE h = palette ? static_cast<HPALETTE>(palette->GetSafeHandle())
                         : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    ::SelectPalette(m_hDC, h, forceBackground);
    palette_ = palette;
    return previous;
}

UINT CDC::RealizePalette() { return ::RealizePalette(m_hDC); }

POINT CDC::MoveTo(int x, int y) {
    // Stays (0, 0) when the call fails, as with an invalid handle.
    POINT previous{0, 0};
    ::MoveToEx(m_hDC, x, y, &previous);
    return previous;
}

BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
    if (brush) ::FillRect(m_hDC, rect, *brush);
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) { return ::Rectangle(m_hDC, left, top, right, bottom); }

// A null rectangle gives FALSE without drawing.
BOOL CDC::Rectangle(LPCRECT rect) { return rect && Rectangle(rect->left, rect->top, rect->right, rect->bottom); }

int CDC::SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
