// What the picture fuzz targets share: an off-screen application for the
// device contexts, and drawing a body the way the banner does.
#pragma once

#include <QGuiApplication>
#include <cstdlib>

#include "image/image_impl.h"
#include "platform/gdi/gdi_objects.h"

namespace velt::fuzz {

inline void EnsureGuiApplication() {
    static int argc = 1;
    static char name[] = "image_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// Reads every pixel and draws the picture, plain and stretched, in its
// palette on a small memory bitmap.
inline void Exercise(CImageImpl& body) {
    int w = body.GetWidth(), h = body.GetHeight();
    long long pixels = static_cast<long long>(w) * (h < 0 ? -h : h);
    if (pixels > 0 && pixels <= (1 << 16)) {
        BYTE r, g, b;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                body.GetPixelIndex(x, y);
                body.GetPixelRGB(x, y, &r, &g, &b);
            }
    }
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap canvas;
    canvas.CreateCompatibleBitmap(&dc, 40, 30);
    CBitmap* old = dc.SelectObject(&canvas);
    if (CPalette* palette = body.GetPalette()) dc.SelectPalette(palette, TRUE);
    body.Draw(&dc, 2, 3, 36, 26, 0, 0);
    body.Draw(&dc, -5, -5, -1, -1, 0, 0);
    if (w > 0 && h > 0) body.StretchDraw(&dc, 0, 0, 40, 30, 0, 0, w, h);
    dc.SelectPalette(nullptr, TRUE);
    dc.SelectObject(old);
}

}  // namespace velt::fuzz
