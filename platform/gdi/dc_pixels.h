// Drawing straight on a device context's pixels: the part that may be
// drawn, and the note to the device of what was drawn.
#pragma once

#include <QImage>
#include <QRect>

#include "platform/gdi/dc_device.h"
#include "platform/gdi/gdi_objects.h"

namespace velt::ui {

class PixelTarget {
public:
    explicit PixelTarget(DcDevice* device);
    ~PixelTarget();
    PixelTarget(const PixelTarget&) = delete;
    PixelTarget& operator=(const PixelTarget&) = delete;

    explicit operator bool() const { return image_ != nullptr; }
    QImage* Image() const { return image_; }
    // The pixels that may be drawn: the image within the clip.
    const QRect& Area() const { return area_; }
    // Within the area only.
    void Fill(const QRect& r, QRgb color);
    void FillBrush(const QRect& r, const BrushData& brush);
    void MarkDrawn(const QRect& r) { drawn_ |= r; }

private:
    DcDevice* device_;
    QImage* image_ = nullptr;
    QRect area_;
    QRect drawn_;
};

// The brush's colour at a device pixel (patterns tile from the origin).
QRgb BrushPixel(const BrushData* brush, int x, int y);
// One pixel of a raster operation; false for an operation not known here.
bool CombineRop(DWORD rop, QRgb dest, QRgb source, QRgb brush, QRgb* out);
bool RopNeedsSource(DWORD rop);

}  // namespace velt::ui
