// Device-independent bitmaps drawn on a device context: SetDIBitsToDevice
// and StretchDIBits for 1, 4, 8, 16, 24 and 32 bits per pixel, with RGB or
// palette-index colour tables and bit-field masks.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/core/last_error.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_device.h"
#include "platform/gdi/dc_pixels.h"
#include "platform/gdi/gdi_objects.h"

namespace {

// One colour channel of a bit-field mask.
struct Channel {
    // The mask's bits in the pixel, the position of its lowest bit, and the largest value it can
    // hold once moved down.
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // Mask 0x03E0 gives shift 5 and max 31. A zero mask must return first, as the search below
    // would find no set bit to stop at.
    explicit Channel(std::uint32_t m = 0) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1u)) ++shift;
        max = m >> shift;
    }
    // Scales the channel to 0 to 255, rounding down: with 5 bits, 31 gives 255 and 16 gives 16 *
    // 255 / 31 = 131. A channel without a mask reads as 0, which also avoids dividing by zero.
    int Value(std::uint32_t pixel) const { return max ? static_cast<int>(((pixel & mask) >> shift) * 255u / max) : 0; }
};

// The rows of a DIB and the colour of each pixel.
class DibReader {
public:
    // Checks the header and prepares the row layout and colour lookup; Row and Pixel may be used
    // only after it returned true. The colours are copied, but the bits are not, so they must stay
    // valid while the reader is used.
    bool Init(const BITMAPINFO* info, const void* bits, UINT usage, HPALETTE palette) {
        if (!info || !bits || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) return false;
        const BITMAPINFOHEADER& h = info->bmiHeader;
        // Shorter headers, such as the 12-byte core header, are refused. The smallest 32-bit
        // height is refused because it cannot be negated.
        if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 ||
            h.biHeight == INT32_MIN || h.biPlanes != 1)
            return false;
        bpp_ = h.biBitCount;
        width_ = h.biWidth;
        topDown_ = h.biHeight < 0;
        height_ = topDown_ ? -h.biHeight : h.biHeight;
        // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which take 16
        // bytes. The sum is done in 64 bits so that a large width cannot overflow before the
        // check.
        std::int64_t stride = ((static_cast<std::int64_t>(width_) * bpp_ + 31) / 32) * 4;
        if (stride > INT32_MAX) return false;
        stride_ = static_cast<int>(stride);
        bits_ = static_cast<const BYTE*>(bits);
        // The table follows the header, whose own size field says where it ends.
        const BYTE* table = reinterpret_cast<const BYTE*>(info) + h.biSize;
        switch (bpp_) {
        case 1:
        case 4:
        case 8: {
            if (h.biCompression != BI_RGB) return false;
            // Zero means a full table, and a larger count is cut to what the depth can address: 16
            // entries at 4 bits, at most 256, which is the size of lut_.
            DWORD count = h.biClrUsed ? std::min<DWORD>(h.biClrUsed, 1u << bpp_) : 1u << bpp_;
            // Indices beyond a short table then show as black.
            lut_.fill(qRgb(0, 0, 0));
            for (DWORD i = 0; i < count; ++i) {
                if (usage == DIB_PAL_COLORS) {
                    WORD index;
                    // The entries are 16-bit indices into the selected palette; memcpy reads them
                    // without assuming that the table is aligned.
                    std::memcpy(&index, table + 2 * i, 2);
                    COLORREF c = velt::ui::PaletteColor(palette, index);
                    lut_[i] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
                } else {
                    // Table entries are stored blue, green, red, reserved.
                    lut_[i] = qRgb(table[4 * i + 2], table[4 * i + 1], table[4 * i]);
                }
            }
            return true;
        }
        case 16:
        case 32: {
            std::uint32_t masks[3];
            if (h.biCompression == BI_BITFIELDS) {
                // In the header from its version 2 on, after the 40 bytes before that.
                const BYTE* at = h.biSize > sizeof(BITMAPINFOHEADER) ? reinterpret_cast<const BYTE*>(info) + 40 : table;
                std::memcpy(masks, at, sizeof masks);
            } else if (h.biCompression == BI_RGB) {
                // Without masks of its own, a 16-bit DIB has 5 bits per channel, and a 32-bit one
                // has 8 with red highest.
                masks[0] = bpp_ == 16 ? 0x7C00u : 0xFF0000u;
                masks[1] = bpp_ == 16 ? 0x03E0u : 0x00FF00u;
                masks[2] = bpp_ == 16 ? 0x001Fu : 0x0000FFu;
            } else {
                return false;
            }
            red_ = Channel(masks[0]);
            green_ = Channel(masks[1]);
            blue_ = Channel(masks[2]);
            return true;
        }
        case 24: return h.biCompression == BI_RGB;
        default: return false;
        }
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool TopDown() const { return topDown_; }
    // Row n of the bits as they are stored.
    const BYTE* Row(int n) const { return bits_ + static_cast<std::ptrdiff_t>(n) * stride_; }

    // Does no range checks: x must be from 0 to Width() - 1, and row must come from Row.
    QRgb Pixel(const BYTE* row, int x) const {
        switch (bpp_) {
        // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
        case 1: return lut_[(row[x >> 3] >> (7 - (x & 7))) & 1];
        // The even pixel is in the high half of its byte: x = 3 is the low half of byte 1.
        case 4: return lut_[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
        case 8: return lut_[row[x]];
        case 16: {
            // Low byte first, put together byte by byte.
            std::uint32_t p = row[2 * x] | (row[2 * x + 1] << 8);
            return qRgb(red_.Value(p), green_.Value(p), blue_.Value(p));
        }
        case 24: return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        default: {
            std::uint32_t p;
            std::memcpy(&p, row + 4 * x, 4);
            return qRgb(red_.Value(p), green_.Value(p), blue_.Value(p));
        }
        }
    }

private:
    int bpp_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool topDown_ = false;
    int stride_ = 0;
    const BYTE* bits_ = nullptr;
    std::array<QRgb, 256> lut_{};
    Channel red_, green_, blue_;
};

velt::ui::DcDevice* Device(HDC dc) {
    velt::ui::DcDevice* d = velt::ui::DeviceOf(dc);
    if (!d) SetLastError(ERROR_INVALID_HANDLE);
    return d;
}

}  // namespace

// Copies unscaled, row by row. A caller may hand over the DIB in bands: startScan says which scan
// line the first row of bits is, and rows outside the band are left for other calls.
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSource, int ySource, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    velt::ui::DcDevice* d = Device(dc);
    DibReader dib;
    // The device is tested first because the palette is read from it. The sizes must fit an int
    // for the rectangle below.
    if (!d || !dib.Init(info, bits, usage, d->palette) || width > INT32_MAX || height > INT32_MAX) return 0;
    int w = static_cast<int>(width), h = static_cast<int>(height);
    // The scan lines that bits holds.
    long long first = startScan, end = std::min<long long>(static_cast<long long>(startScan) + lines, dib.Height());
    // A band that is empty or starts past the last row of the DIB counts as failure.
    if (first >= end) return 0;
    velt::ui::PixelTarget t(d);
    if (!t) return static_cast<int>(end - first);
    QRect a = QRect(x, y, w, h) & t.Area();
    QImage* image = t.Image();
    for (int row = a.top(); row <= a.bottom(); ++row) {
        int j = row - y;
        // Bottom-up: (xSource, ySource) is the lower left corner of the part shown.
        long long scan = dib.TopDown() ? static_cast<long long>(ySource) + j
                                       : static_cast<long long>(ySource) + (h - 1 - j);
        if (scan < first || scan >= end) continue;
        // bits begins at scan line first, so the row is counted from there, not from the start of
        // the DIB.
        const BYTE* src = dib.Row(static_cast<int>(scan - first));
        auto* line = reinterpret_cast<QRgb*>(image->scanLine(row));
        // Limits the columns to those the DIB has: source column 0 falls on x - xSource.
        int from = std::max(a.left(), x - xSource), to = std::min(a.right(), x - xSource + dib.Width() - 1);
        for (int col = from; col <= to; ++col) line[col] = dib.Pixel(src, col - x + xSource) | 0xFF000000u;
        t.MarkDrawn(QRect(from, row, to - from + 1, 1));
    }
    return static_cast<int>(end - first);
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSource, int ySource,
                  int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
    velt::ui::DcDevice* d = Device(dc);
    DibReader dib;
    QRgb probe;
    // All checks come before the target is created, so a bad DIB or raster operation leaves the
    // pixels alone.
    if (!d || !dib.Init(info, bits, usage, d->palette) || !velt::ui::CombineRop(rop, 0, 0, 0, &probe)) return 0;
    // Sizes must be positive: this also keeps the divisions below from dividing by zero, and
    // negative sizes are not taken as mirroring.
    if (destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return 0;
    const velt::ui::BrushData* brush = velt::ui::BrushOf(d->brush);
    velt::ui::PixelTarget t(d);
    if (!t) return sourceHeight;
    QRect a = QRect(xDest, yDest, destWidth, destHeight) & t.Area();
    QImage* image = t.Image();
    for (int row = a.top(); row <= a.bottom(); ++row) {
        // Maps each destination row back to one source row, rounding down: 3 rows from 5 take 0, 1
        // and 3, and 4 rows from 2 take 0, 0, 1 and 1. The product needs 64 bits.
        long long sj = static_cast<long long>(row - yDest) * sourceHeight / destHeight;
        long long scan = dib.TopDown() ? ySource + sj : static_cast<long long>(ySource) + sourceHeight - 1 - sj;
        // Rows outside the DIB leave the destination as it is, as do columns below.
        if (scan < 0 || scan >= dib.Height()) continue;
        const BYTE* src = dib.Row(static_cast<int>(scan));
        auto* line = reinterpret_cast<QRgb*>(image->scanLine(row));
        for (int col = a.left(); col <= a.right(); ++col) {
            // Counted from xDest rather than from the clipped edge, so clipping does not shift the
            // picture.
            long long sx = xSource + static_cast<long long>(col - xDest) * sourceWidth / destWidth;
            if (sx < 0 || sx >= dib.Width()) continue;
            QRgb p = rop == MERGECOPY || rop == PATCOPY ? velt::ui::BrushPixel(brush, col, row) : 0;
            // Combines with the pixel already there and writes the result back in its place, with
            // the top byte set.
            velt::ui::CombineRop(rop, line[col], dib.Pixel(src, static_cast<int>(sx)), p, &line[col]);
        }
    }
    // Marks the whole clipped rectangle, including any pixels skipped above; the device may be
    // told of more than changed, but not less.
    t.MarkDrawn(a);
    return sourceHeight;
}
