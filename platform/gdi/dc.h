// Device contexts (wingdi.h and the framework's CDC): text metrics and
// drawing on an off-screen image (CreateCompatibleDC with a selected
// bitmap), on a printer (CPrintDialog, print_dialog.h), or on a recording
// device for tests (recording_dc.h); documents and pages for printers.
// Coordinates are device units (pixels) from the top left of the printable
// area; text is Windows-1252.
#pragma once

#include <string>

#include "platform/core/wintypes.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/geometry.h"

struct HDC__;
using HDC = HDC__*;

// GetDeviceCaps.
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;  // millimetres
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;  // device units
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// DrawText.
constexpr UINT DT_TOP = 0x0000u;
constexpr UINT DT_LEFT = 0x0000u;
constexpr UINT DT_CENTER = 0x0001u;
constexpr UINT DT_RIGHT = 0x0002u;
constexpr UINT DT_VCENTER = 0x0004u;
constexpr UINT DT_BOTTOM = 0x0008u;
constexpr UINT DT_WORDBREAK = 0x0010u;
constexpr UINT DT_SINGLELINE = 0x0020u;
constexpr UINT DT_EXPANDTABS = 0x0040u;
constexpr UINT DT_NOCLIP = 0x0100u;
constexpr UINT DT_CALCRECT = 0x0400u;
constexpr UINT DT_NOPREFIX = 0x0800u;
constexpr UINT DT_END_ELLIPSIS = 0x8000u;

// StartDoc and the page calls fail with this.
constexpr int SP_ERROR = -1;

// Raster operations of BitBlt and StretchDIBits: dest = source, source AND
// dest, source OR dest, source AND brush, and the others' usual meaning.
constexpr DWORD SRCCOPY = 0x00CC0020u;
constexpr DWORD SRCPAINT = 0x00EE0086u;
constexpr DWORD SRCAND = 0x008800C6u;
constexpr DWORD SRCINVERT = 0x00660046u;
constexpr DWORD NOTSRCCOPY = 0x00330008u;
constexpr DWORD MERGECOPY = 0x00C000CAu;
constexpr DWORD PATCOPY = 0x00F00021u;
constexpr DWORD BLACKNESS = 0x00000042u;
constexpr DWORD WHITENESS = 0x00FF0062u;

// Stretch modes; every mode here takes the nearest source pixel, which is
// what COLORONCOLOR does.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;

// Device-independent bitmaps (wingdi.h): a 40-byte header, the colour
// table (RGBQUAD entries, or 16-bit palette indices with DIB_PAL_COLORS),
// and the rows, bottom up for a positive height.
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;  // "BM"
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct BITMAPCOREHEADER {
    DWORD bcSize;  // 12
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPINFOHEADER) == 40);
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr int GDI_ERROR = -1;

struct TEXTMETRICA {
    LONG tmHeight;  // ascent + descent
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;  // TMPF_FIXED_PITCH set means variable pitch, as on Windows
    BYTE tmCharSet;
};
constexpr BYTE TMPF_FIXED_PITCH = 0x01;

struct DOCINFOA {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput;  // a file to print to instead, or null
    LPCSTR lpszDatatype;
    DWORD fwType;
};

// A memory device context (compatible with dc, or with the screen for
// null): it draws on the bitmap selected into it.
HDC CreateCompatibleDC(HDC dc);
// Ends a document still open (as aborted) and frees the device context.
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
// Return a positive job number, or SP_ERROR (or 0 for the page calls).
int StartDocA(HDC dc, const DOCINFOA* info);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format);
// A font or bitmap into the device context; returns the one selected before
// (null for the device's own default font and bitmap, which null selects
// again).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);

// Drawing. Rectangles are half-open, lines leave out their end point, and a
// pen of width w covers w pixels across its path, from w / 2 before it.
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
BOOL LineTo(HDC dc, int x, int y);
// Fills [left, right) x [top, bottom) with the brush.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// The outline in the current pen, the inside in the current brush. With the
// null pen the fill covers [left, right - 1) x [top, bottom - 1), as on Windows.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int xSource, int ySource, DWORD rop);
// A palette for the device context; returns the one selected before.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// Every colour is shown as it is here: returns the number of entries of the
// selected palette that were mapped (0 for the default palette).
UINT RealizePalette(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
// The DIB's rows from startScan on (lines of them at bits) go to the
// rectangle at (x, y): source (xSource, ySource) is the lower left corner of
// the part shown, counted from the bottom row of a bottom-up DIB. Returns the
// number of scan lines set, 0 on failure. DIB_PAL_COLORS takes the colours
// from the palette selected in the device context.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSource, int ySource, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
// The source rectangle (same corner as above) scaled to the destination with
// the nearest pixel; returns the number of scan lines drawn, 0 on failure.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSource, int ySource,
                  int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);

class CDC {
public:
    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    // Deletes the device context it holds.
    virtual ~CDC();

    HDC m_hDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL Attach(HDC dc);
    HDC Detach();
    BOOL DeleteDC();
    BOOL CreateCompatibleDC(CDC* dc);

    int GetDeviceCaps(int index) const;
    int StartDoc(LPCSTR docName);
    int StartDoc(DOCINFOA* info);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();

    BOOL GetTextMetrics(TEXTMETRICA* metrics) const;
    SIZE GetTextExtent(LPCSTR text, int count) const;
    SIZE GetTextExtent(const std::string& text) const;
    BOOL TextOut(int x, int y, LPCSTR text, int count);
    BOOL TextOut(int x, int y, const std::string& text);
    int DrawText(LPCSTR text, int count, LPRECT rect, UINT format);
    int DrawText(const std::string& text, LPRECT rect, UINT format);

    // Returns the font or bitmap object selected before through this CDC
    // (null when it was the device's own).
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    HGDIOBJ SelectObject(HGDIOBJ object);
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    int SetBkMode(int mode);
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop);

    // Return the pen or brush selected before through this CDC (null when it
    // was another; null selects the stock black pen or white brush).
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    HGDIOBJ SelectStockObject(int index);
    // Null selects the default palette.
    CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
    UINT RealizePalette();
    POINT MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    void FillRect(LPCRECT rect, CBrush* brush);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(LPCRECT rect);
    int SetStretchBltMode(int mode);

private:
    CFont* font_ = nullptr;
    CBitmap* bitmap_ = nullptr;
    CPen* pen_ = nullptr;
    CBrush* brush_ = nullptr;
    CPalette* palette_ = nullptr;
};
