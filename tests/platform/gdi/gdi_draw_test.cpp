// Drawing on memory device contexts, checked on the pixels: lines without
// their end point, wide pens, rectangles with and without outline, solid
// and pattern brushes, raster operations, palettes, DIBs unscaled and
// stretched, the system colours and the bitmap resources.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "resources/frame_layout.h"
#include "resources/resource.h"
#include "tests/support/ui_test.h"

namespace {

class GdiDrawTest : public velt::test::UiTest {};

// A memory device context on a bitmap of its own, white to start with.
struct Canvas {
    CDC dc;
    CBitmap bitmap;
    Canvas(int w, int h) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, w, h);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    }
    ~Canvas() { dc.SelectObject(static_cast<CBitmap*>(nullptr)); }
    QImage& Image() { return *velt::ui::BitmapImage(bitmap); }
    // One character a pixel: '.' white, '#' black, '?' anything else.
    std::string Row(int y) {
        std::string s;
        for (int x = 0; x < Image().width(); ++x) {
            QRgb p = Image().pixel(x, y) & 0xFFFFFF;
            s += p == 0xFFFFFF ? '.' : p == 0 ? '#' : '?';
        }
        return s;
    }
};

TEST_F(GdiDrawTest, LinesLeaveOutTheirEndPoint) {
    Canvas c(8, 6);
    HDC h = c.dc;
    POINT previous{};
    ASSERT_TRUE(MoveToEx(h, 1, 1, &previous));
    EXPECT_EQ(previous.x, 0);
    LineTo(h, 5, 1);  // black pen by default
    MoveToEx(h, 5, 4, &previous);
    EXPECT_EQ(previous.x, 5);
    LineTo(h, 1, 4);  // right to left: x = 1 stays out
    MoveToEx(h, 6, 4, nullptr);
    LineTo(h, 6, 1);  // upwards: y = 1 stays out
    EXPECT_EQ(c.Row(0), "........");
    EXPECT_EQ(c.Row(1), ".####...");
    EXPECT_EQ(c.Row(2), "......#.");
    EXPECT_EQ(c.Row(3), "......#.");
    EXPECT_EQ(c.Row(4), "..#####.");
    EXPECT_EQ(c.Row(5), "........");
    // A diagonal, and a pen of width 2 from one pixel before its path.
    Canvas d(6, 6);
    MoveToEx(d.dc, 0, 0, nullptr);
    LineTo(d.dc, 3, 3);
    CPen wide(PS_SOLID, 2, RGB(0, 0, 0));
    d.dc.SelectObject(&wide);
    d.dc.MoveTo(5, 5);
    d.dc.LineTo(5, 3);
    d.dc.SelectObject(static_cast<CPen*>(nullptr));
    EXPECT_EQ(d.Row(0), "#.....");
    EXPECT_EQ(d.Row(1), ".#....");
    EXPECT_EQ(d.Row(2), "..#...");
    EXPECT_EQ(d.Row(3), "....##");
    EXPECT_EQ(d.Row(4), "....##");
    EXPECT_EQ(d.Row(5), "....##");
}

TEST_F(GdiDrawTest, RectanglesAndFills) {
    Canvas c(7, 5);
    CBrush black(RGB(0, 0, 0));
    // FillRect: half-open.
    RECT r{1, 1, 3, 3};
    c.dc.FillRect(&r, &black);
    EXPECT_EQ(c.Row(0), ".......");
    EXPECT_EQ(c.Row(1), ".##....");
    EXPECT_EQ(c.Row(2), ".##....");
    EXPECT_EQ(c.Row(3), ".......");
    // Rectangle with the null pen: one pixel less each way, as on Windows.
    Canvas d(7, 5);
    d.dc.SelectStockObject(NULL_PEN);
    d.dc.SelectObject(&black);
    d.dc.Rectangle(1, 1, 5, 4);
    EXPECT_EQ(d.Row(0), ".......");
    EXPECT_EQ(d.Row(1), ".###...");
    EXPECT_EQ(d.Row(2), ".###...");
    EXPECT_EQ(d.Row(3), ".......");
    // An outline with the hollow brush, then a grey fill inside a black outline.
    Canvas e(7, 5);
    e.dc.SelectStockObject(NULL_BRUSH);
    e.dc.Rectangle(0, 0, 5, 4);
    EXPECT_EQ(e.Row(0), "#####..");
    EXPECT_EQ(e.Row(1), "#...#..");
    EXPECT_EQ(e.Row(3), "#####..");
    e.dc.SelectStockObject(GRAY_BRUSH);
    e.dc.Rectangle(2, 0, 7, 5);
    EXPECT_EQ(e.Row(2), "#.#???#");
    EXPECT_EQ(e.Row(4), "..#####");
}

TEST_F(GdiDrawTest, PatternBrushesTileFromTheOrigin) {
    Canvas pattern(8, 8);
    pattern.dc.FillSolidRect(0, 0, 4, 4, RGB(0, 0, 0));  // one black quarter
    pattern.dc.SelectObject(static_cast<CBitmap*>(nullptr));
    CBrush brush;
    ASSERT_TRUE(brush.CreatePatternBrush(&pattern.bitmap));
    Canvas c(20, 2);
    RECT r{2, 0, 20, 2};
    c.dc.FillRect(&r, &brush);
    // Columns 0-3, 8-11, 16-19 of the device are the black ones.
    EXPECT_EQ(c.Row(0), "..##....####....####");
}

TEST_F(GdiDrawTest, RasterOperations) {
    struct {
        DWORD rop;
        QRgb want;
    } cases[] = {
        {SRCCOPY, qRgb(0x30, 0xF0, 0x0F)},  {SRCAND, qRgb(0x10, 0x50, 0x0A)},
        {SRCPAINT, qRgb(0x76, 0xF5, 0x5F)}, {MERGECOPY, qRgb(0x30, 0x00, 0x0F)},
        {SRCINVERT, qRgb(0x66, 0xA5, 0x55)},
    };
    for (const auto& k : cases) {
        Canvas source(3, 3);
        source.dc.FillSolidRect(0, 0, 3, 3, RGB(0x30, 0xF0, 0x0F));
        Canvas dest(3, 3);
        dest.dc.FillSolidRect(0, 0, 3, 3, RGB(0x56, 0x55, 0x5A));
        CBrush magenta(RGB(0xFF, 0x00, 0xFF));
        dest.dc.SelectObject(&magenta);
        ASSERT_TRUE(dest.dc.BitBlt(1, 1, 5, 5, &source.dc, 0, 0, k.rop));
        EXPECT_EQ(dest.Image().pixel(2, 2), k.want) << std::hex << k.rop;
        EXPECT_EQ(dest.Image().pixel(0, 0), qRgb(0x56, 0x55, 0x5A));  // outside: as it was
        dest.dc.SelectObject(static_cast<CBrush*>(nullptr));
    }
    // MERGECOPY with the white default brush leaves the picture as it is.
    Canvas source(2, 1), dest(2, 1);
    source.dc.FillSolidRect(0, 0, 1, 1, RGB(9, 99, 199));
    dest.dc.BitBlt(0, 0, 2, 1, &source.dc, 0, 0, MERGECOPY);
    EXPECT_EQ(dest.Image().pixel(0, 0), qRgb(9, 99, 199));
    EXPECT_FALSE(dest.dc.BitBlt(0, 0, 1, 1, &source.dc, 0, 0, 0x12345678));
}

TEST_F(GdiDrawTest, PalettesAndTheirIndices) {
    std::vector<BYTE> block(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    lp->palPalEntry[0] = {250, 0, 0, 0};
    lp->palPalEntry[1] = {0, 0, 250, 0};
    lp->palPalEntry[2] = {120, 120, 120, 0};
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(lp));
    EXPECT_EQ(palette.GetEntryCount(), 3);
    struct {
        COLORREF colour;
        UINT index;
    } nearest[] = {{RGB(255, 0, 0), 0}, {RGB(0, 10, 200), 1}, {RGB(100, 140, 100), 2}, {RGB(0, 0, 0), 2}};
    for (const auto& n : nearest) EXPECT_EQ(palette.GetNearestPaletteIndex(n.colour), n.index);
    PALETTEENTRY e[4]{};
    EXPECT_EQ(palette.GetPaletteEntries(1, 4, e), 2u);
    EXPECT_EQ(e[0].peBlue, 250);
    EXPECT_EQ(GetNearestPaletteIndex(nullptr, 0), CLR_INVALID);
    // Bad palettes are refused.
    lp->palVersion = 0x200;
    EXPECT_EQ(CreatePalette(lp), nullptr);

    // The default palette: the 20 static colours, black first, white last.
    HPALETTE stock = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(GetPaletteEntries(stock, 0, 0, nullptr), 20u);
    PALETTEENTRY last{};
    GetPaletteEntries(stock, 19, 1, &last);
    EXPECT_EQ(RGB(last.peRed, last.peGreen, last.peBlue), RGB(255, 255, 255));
    EXPECT_TRUE(DeleteObject(stock));  // stock objects stay
    EXPECT_EQ(GetPaletteEntries(stock, 0, 0, nullptr), 20u);

    Canvas c(2, 2);
    EXPECT_EQ(SelectPalette(c.dc, palette, TRUE), stock);
    EXPECT_EQ(c.dc.RealizePalette(), 3u);
    EXPECT_EQ(SelectPalette(c.dc, stock, TRUE), static_cast<HPALETTE>(palette));
    EXPECT_EQ(c.dc.RealizePalette(), 0u);
}

TEST_F(GdiDrawTest, DibsInPaletteColoursUnscaledAndStretched) {
    // A 3 x 2 DIB, bottom-up, 8 bits, whose colour table holds palette indices.
    struct {
        BITMAPINFOHEADER h;
        WORD indices[3];
    } info{{40, 3, 2, 1, 8, BI_RGB, 0, 0, 0, 3, 0}, {2, 1, 0}};
    const BYTE bits[8] = {0, 1, 2, 0, /* top row: */ 2, 2, 1, 0};
    std::vector<BYTE> block(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    *lp = LOGPALETTE{0x300, 3, {{10, 0, 0, 0}}};
    lp->palPalEntry[1] = {0, 20, 0, 0};
    lp->palPalEntry[2] = {0, 0, 30, 0};
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(lp));
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(&info);
    // table entry 0 -> palette 2 (blue), 1 -> 1 (green), 2 -> 0 (red)
    const QRgb B = qRgb(0, 0, 30), G = qRgb(0, 20, 0), R = qRgb(10, 0, 0), W = qRgb(255, 255, 255);

    Canvas c(5, 4);
    c.dc.SelectPalette(&palette, TRUE);
    EXPECT_EQ(SetDIBitsToDevice(c.dc, 1, 1, 3, 2, 0, 0, 0, 2, bits, bmi, DIB_PAL_COLORS), 2);
    QImage& im = c.Image();
    EXPECT_EQ(im.pixel(1, 1), R);  // top row first
    EXPECT_EQ(im.pixel(3, 1), G);
    EXPECT_EQ(im.pixel(1, 2), B);
    EXPECT_EQ(im.pixel(3, 2), R);
    EXPECT_EQ(im.pixel(0, 0), W);
    EXPECT_EQ(im.pixel(4, 3), W);
    // A source rectangle whose lower left corner is (1, 1): the top row's last two.
    Canvas part(3, 2);
    part.dc.SelectPalette(&palette, TRUE);
    SetDIBitsToDevice(part.dc, 0, 0, 2, 1, 1, 1, 0, 2, bits, bmi, DIB_PAL_COLORS);
    EXPECT_EQ(part.Image().pixel(0, 0), R);
    EXPECT_EQ(part.Image().pixel(1, 0), G);
    EXPECT_EQ(part.Image().pixel(2, 0), W);

    // Doubled with the nearest pixel.
    Canvas big(6, 4);
    big.dc.SelectPalette(&palette, TRUE);
    big.dc.SetStretchBltMode(COLORONCOLOR);
    EXPECT_EQ(StretchDIBits(big.dc, 0, 0, 6, 4, 0, 0, 3, 2, bits, bmi, DIB_PAL_COLORS, SRCCOPY), 2);
    const QRgb want[4][6] = {{R, R, R, R, G, G}, {R, R, R, R, G, G}, {B, B, G, G, R, R}, {B, B, G, G, R, R}};
    int wrong = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) wrong += big.Image().pixel(x, y) != want[y][x];
    EXPECT_EQ(wrong, 0);
    c.dc.SelectPalette(nullptr, TRUE);
    part.dc.SelectPalette(nullptr, TRUE);
    big.dc.SelectPalette(nullptr, TRUE);
}

TEST_F(GdiDrawTest, SystemColoursOfTheClassicScheme) {
    struct {
        int index;
        COLORREF colour;
    } cases[] = {{COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)}, {COLOR_BTNSHADOW, RGB(128, 128, 128)},
                 {COLOR_3DDKSHADOW, RGB(0, 0, 0)},         {COLOR_3DLIGHT, RGB(192, 192, 192)},
                 {COLOR_INFOTEXT, RGB(0, 0, 0)},           {COLOR_INFOBK, RGB(255, 255, 225)},
                 {COLOR_BTNFACE, RGB(192, 192, 192)}};
    for (const auto& c : cases) EXPECT_EQ(GetSysColor(c.index), c.colour) << c.index;
}

TEST_F(GdiDrawTest, HeaderBitmapResource) {
    CBitmap header;
    ASSERT_TRUE(header.LoadBitmap(IDB_HEADER));
    BITMAP info{};
    ASSERT_EQ(header.GetBitmap(&info), static_cast<int>(sizeof info));
    // The size of the frame's header control at the frame's font.
    EXPECT_EQ(info.bmWidth, velt::res::FramePixelsX(velt::res::kFrameW));
    EXPECT_EQ(info.bmHeight, velt::res::FramePixelsY(velt::res::kHeaderH));
    CBitmap none;
    EXPECT_FALSE(none.LoadBitmap(4711));
}

}  // namespace
