#include "banner/ad_painting.h"

#include <algorithm>
#include <new>

#include "image/image.h"
#include "platform/files/files.h"
#include "platform/system/clock.h"

namespace {

// Keeps a pen selected for the length of a scope. The old pen goes back before the new one is
// deleted, because GDI objects must not be deleted while selected. Callers use inner blocks so
// that one pen is released before the next is selected.
struct Pen {
    HDC dc;
    HGDIOBJ pen;
    HGDIOBJ old;
    Pen(HDC dc, int width, COLORREF colour) : dc(dc), pen(CreatePen(PS_SOLID, width, colour)) {
        old = SelectObject(dc, pen);
    }
    ~Pen() {
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;
};

// A line that leaves out its end point.
void Line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

void FillSolid(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// The format code of an ad picture's extension, -2 for none known.
int AdFormat(const std::string& path) {
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return -2;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == "jpg" || ext == "jpeg") return IMAGE_TYPE_JPEG;
    if (ext == "gif") return IMAGE_TYPE_GIF;
    if (ext == "png") return IMAGE_TYPE_PNG;
    if (ext == "bmp") return IMAGE_TYPE_BMP;
    return -2;
}

// The corner or offset of the sample along one axis.
int SampleOrigin(int code, int size, int block, int farCodeA, int farCodeB, int nearCodeA, int nearCodeB) {
    // With a picture 120 wide and a block of 4, a right-hand code gives 116, so the block ends
    // exactly at the edge. Values that match none of the codes pass through as plain offsets.
    if (code == farCodeA || code == farCodeB) return size - block;
    if (code == nearCodeA || code == nearCodeB) return 0;
    return code;
}

}  // namespace

AdPaintState::AdPaintState() = default;
AdPaintState::~AdPaintState() = default;

void SetAdFrame(AdFrame& frame, int style, int width, COLORREF colour, AdFrameCallback callback) {
    // The stored width is also the inset of the pictures, so styles with a fixed width override
    // the caller's value here.
    frame.width = style == AD_FRAME_NONE ? 0 : style == AD_FRAME_ETCHED ? 2 : width;
    frame.callback = callback;
    frame.style = style;
    if (colour != CLR_NONE) frame.colour = colour;
}

void DrawAdFrame(CDC* dc, const RECT* rect, const AdFrame& frame, CWnd* banner) {
    if (!dc || !dc->GetSafeHdc() || !rect) return;
    HDC h = dc->GetSafeHdc();
    // For a client rectangle of 0, 0, 200, 60 this gives R = 199 and B = 59, the last visible
    // column and row.
    const int L = rect->left, T = rect->top, R = rect->left + rect->right - 1, B = rect->top + rect->bottom - 1;
    const int W = frame.width;
    switch (frame.style) {
    case AD_FRAME_CALLBACK:
        if (frame.callback) frame.callback(dc, banner);
        return;
    case AD_FRAME_ETCHED: {
        // Rectangle also fills its inside with the current brush; the null brush leaves what is
        // already painted there.
        HGDIOBJ oldBrush = SelectObject(h, GetStockObject(NULL_BRUSH));
        {
            // The wide highlight is offset by one and drawn first. The thin shadow then goes over
            // part of it, which makes the groove, so the two blocks cannot be swapped.
            Pen highlight(h, 2, GetSysColor(COLOR_BTNHIGHLIGHT));
            Rectangle(h, L + 1, T + 1, R + 1, B + 1);
        }
        {
            Pen shadow(h, 1, GetSysColor(COLOR_BTNSHADOW));
            Rectangle(h, L, T, R, B);
        }
        SelectObject(h, oldBrush);
        return;
    }
    case AD_FRAME_FLAT:
    case AD_FRAME_RAISED:
    case AD_FRAME_SUNKEN: break;
    default: return;
    }
    // a colours the bottom and right edges, b the top and left ones; c and d are a second pair
    // drawn over one ring of them. k shortens the top and left lines by a pixel, and m picks the
    // ring: 0 is the outermost, W - 1 the innermost.
    COLORREF a, b, c = 0, d = 0;
    int k = 0, m = 0;
    if (frame.style == AD_FRAME_FLAT) {
        a = b = frame.colour;
    } else if (frame.style == AD_FRAME_RAISED) {
        a = GetSysColor(COLOR_BTNSHADOW);
        b = GetSysColor(COLOR_BTNHIGHLIGHT);
        c = GetSysColor(COLOR_3DDKSHADOW);
        d = GetSysColor(COLOR_3DLIGHT);
    } else {
        a = GetSysColor(COLOR_BTNHIGHLIGHT);
        b = GetSysColor(COLOR_BTNSHADOW);
        c = GetSysColor(COLOR_3DLIGHT);
        d = GetSysColor(COLOR_3DDKSHADOW);
        k = 1;
        m = W - 1;
    }
    {
        Pen pen(h, 1, a);
        for (int i = 0; i < W; ++i) {
            Line(h, L, B - i, R, B - i);
            Line(h, R - i, T, R - i, B);
        }
    }
    {
        Pen pen(h, 1, b);
        for (int i = 0; i < W; ++i) {
            // Each line stops one pixel earlier than the one before, which cuts the corners
            // diagonally. With R = 199, k = 0 and W = 3, the top rows end at columns 198, 197 and
            // 196, since LineTo omits the end point.
            Line(h, L, T + i, R - k - i, T + i);
            Line(h, L + i, T, L + i, B - k - i);
        }
    }
    // A frame one pixel wide has a single ring, which this second pair would cover completely.
    if (frame.style != AD_FRAME_FLAT && W > 1) {
        {
            Pen pen(h, 1, c);
            Line(h, L + m, B - m, R - m, B - m);
            Line(h, R - m, T + m, R - m, B - m);
        }
        Pen pen(h, 1, d);
        Line(h, L + m, T + m, R - k - m, T + m);
        Line(h, L + m, T + m, L + m, B - k - m);
    }
}

void PaintDefault(CDC* dc, const RECT& client, const AdPaintState& state, CAdPaintSite& site) {
    if (!dc || !dc->GetSafeHdc()) return;
    HDC h = dc->GetSafeHdc();
    const int W = state.frame.width, cw = client.right - client.left, ch = client.bottom - client.top;
    // Only the inside is filled; the ring of width W is left to the frame drawing that follows.
    FillSolid(h, RECT{W, W, cw - W, ch - W}, state.defaultBackground);
    site.DrawFrame(dc, &client);
    if (state.idle || state.defaultBitmapId == 0) return;
    CBitmap bitmap;
    // On failure the background and frame are already drawn, so the banner still looks complete.
    if (!bitmap.LoadBitmap(state.defaultBitmapId)) return;
    BITMAP info{};
    bitmap.GetBitmap(&info);
    CDC memory;
    if (!memory.CreateCompatibleDC(dc)) return;
    CBitmap* old = memory.SelectObject(&bitmap);
    // MERGECOPY with the device context's brush, white unless someone chose
    // another: the picture as it is.
    dc->BitBlt(W, W, std::min<int>(info.bmWidth, cw - 2 * W), std::min<int>(info.bmHeight, ch - 2 * W), &memory, 0,
               0, MERGECOPY);
    // The bitmap must leave the memory context before either object is destroyed.
    memory.SelectObject(old);
}

std::unique_ptr<CImage> CreateAdImage(const std::string& path) {
    int format = AdFormat(path);
    if (format == -2) return nullptr;
    auto image = std::make_unique<CImage>(path, format);
    // The size is the test for a usable picture, so callers need only check for null.
    if (image->GetWidth() <= 0 || image->GetHeight() <= 0) return nullptr;
    return image;
}

void DrawAdImage(CDC* dc, CImage& image, int left, int top, int width, int height, int sampleX, int sampleY,
                 int block, COLORREF background) {
    if (!dc || !dc->GetSafeHdc()) return;
    HDC h = dc->GetSafeHdc();
    const int iw = image.GetWidth(), ih = image.GetHeight();
    HPALETTE oldPalette = nullptr;
    if (CPalette* palette = image.GetPalette()) {
        // TRUE selects it as a background palette, so the banner does not take over the system
        // colours from the foreground window.
        oldPalette = SelectPalette(h, *palette, TRUE);
        RealizePalette(h);
    }
    // Must precede the sampling below, which copies its pixels from this device context and not
    // from the image.
    image.Draw(dc, left, top, width, height, 0, 0);

    HBRUSH brush = nullptr;
    if (sampleX == AD_SAMPLE_NONE || sampleY == AD_SAMPLE_NONE) {
        brush = CreateSolidBrush(background);
    } else {
        // The clamp keeps the cell loops below moving forward: a block of 0 would never advance
        // them.
        const int n = std::clamp(block, 1, 8);
        const int x0 = SampleOrigin(sampleX, iw, n, AD_SAMPLE_UPPER_RIGHT, AD_SAMPLE_LOWER_RIGHT,
                                    AD_SAMPLE_UPPER_LEFT, AD_SAMPLE_LOWER_LEFT);
        // The far codes differ by axis: lower left is far in y but near in x.
        const int y0 = SampleOrigin(sampleY, ih, n, AD_SAMPLE_LOWER_LEFT, AD_SAMPLE_LOWER_RIGHT,
                                    AD_SAMPLE_UPPER_LEFT, AD_SAMPLE_UPPER_RIGHT);
        CBitmap cells;
        CDC memory;
        if (cells.CreateCompatibleBitmap(dc, 8, 8) && memory.CreateCompatibleDC(dc)) {
            CBitmap* old = memory.SelectObject(&cells);
            // What the picture drew on the screen, in every whole n x n cell.
            for (int y = 0; y + n <= 8; y += n)
                for (int x = 0; x + n <= 8; x += n) memory.BitBlt(x, y, n, n, dc, left + x0, top + y0, SRCCOPY);
            memory.SelectObject(old);
            brush = CreatePatternBrush(cells);
        }
    }
    // If the bitmap or the memory context could not be made, there is no brush and the rest of the
    // area is left unpainted.
    if (brush) {
        // With left 2, a picture 100 wide and an area 160 wide, the strip runs from 102 to 162. A
        // picture that fills the width needs none.
        if (left + iw < left + width) {
            RECT right{left + iw, top, left + width, top + height};
            FillRect(h, &right, brush);
        }
        // This strip spans the full width, so it also covers the corner below the right-hand
        // strip.
        if (top + ih < top + height) {
            RECT below{left, top + ih, left + width, top + height};
            FillRect(h, &below, brush);
        }
        DeleteObject(brush);
    }
    if (oldPalette) {
        SelectPalette(h, oldPalette, TRUE);
        RealizePalette(h);
    }
}

void PaintAd(CDC* dc, const RECT& client, AdPaintState& state, const AdBackground& background, CAdPaintSite& site) {
    if (state.loadedImagePath != state.currentImagePath) {
        state.loadedImage.reset();
        const DWORD start = GetTickCount();
        try {
            state.loadedImage = CreateAdImage(state.currentImagePath);
            state.loadedImagePath = state.currentImagePath;
        } catch (const std::bad_alloc&) {
            // Out of memory: no picture, and the next paint tries again.
            state.loadedImage.reset();
        }
        state.lastLoadTicks = GetTickCount() - start;
        if (state.loadedImage)
            site.RecordImageUse(state.currentImagePath);
        else if (!state.currentImagePath.empty())
            DeleteFileA(state.currentImagePath.c_str());
    }
    if (!state.loadedImage) {
        if (state.showDefaultPicture) PaintDefault(dc, client, state, site);
        return;
    }
    const int W = state.frame.width, cw = client.right - client.left, ch = client.bottom - client.top;
    COLORREF colour = background.colour != CLR_NONE ? background.colour : state.defaultBackground;
    site.DrawFrame(dc, &client);
    DrawAdImage(dc, *state.loadedImage, W, W, cw - 2 * W, ch - 2 * W, background.sampleX, background.sampleY,
                background.sampleBlock, colour);
}
