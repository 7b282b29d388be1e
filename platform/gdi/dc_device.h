// What a device context handle stands for: a device (image, printer,
// recording) and the drawing state that the GDI calls set.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include "platform/gdi/dc.h"

namespace velt::ui {

class DcDevice {
public:
    virtual ~DcDevice();

    // The device that fonts are measured against.
    virtual QPaintDevice* MetricsDevice() = 0;
    // The painter to draw with now, or null (outside a page, no bitmap).
    virtual QPainter* Painter() = 0;
    virtual int Caps(int index);
    virtual int StartDoc(const std::string& name, const std::string& output) { return SP_ERROR; }
    virtual int StartPage() { return SP_ERROR; }
    virtual int EndPage() { return SP_ERROR; }
    virtual int EndDoc() { return SP_ERROR; }
    virtual int AbortDoc() { return SP_ERROR; }
    // Called with the text before it is drawn (the recording device keeps it).
    virtual void Text(int x, int y, const std::string& text) {}
    virtual bool HasDocument() const { return false; }
    // The bitmap to draw on (memory device contexts); false for others.
    virtual bool SelectBitmap(HBITMAP bitmap) { return false; }
    // The metrics of a text height given outright (recording device).
    virtual bool FixedMetrics(TEXTMETRICA* metrics) { return false; }
    // The pixels to draw on (RGB32), for drawing that does not go through
    // the painter, which this ends; null when there are none (printers, the
    // recording device, a window that is gone).
    virtual QImage* Pixels() { return nullptr; }
    // The part of the pixels that may be drawn; null for all of them.
    virtual QRect Clip() const { return QRect(); }
    // Told after pixels were drawn.
    virtual void Drawn(const QRect& area) {}

    // The drawing state.
    HFONT font = nullptr;  // null: the device's default
    HBITMAP bitmap = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    LOGFONTA defaultFont{};
    HPEN pen;
    HBRUSH brush;
    HPALETTE palette;
    POINT position{0, 0};
    int stretchMode = BLACKONWHITE;

    DcDevice();

    QFont CurrentFont();
};

// The device behind a handle; null for anything else.
DcDevice* DeviceOf(HDC dc);
HDC NewDC(std::unique_ptr<DcDevice> device);

}  // namespace velt::ui
