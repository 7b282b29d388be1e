/*
 * Holds a picture as a single DIB block with an optional logical palette, and reads, changes and
 * draws its pixels in place. AdoptDib takes a block over and derives the size, stride and row
 * pointer that the other methods rely on. Attaching a palette turns the block's colour table into
 * palette indices and sets the flag by which the drawing methods tell GDI how to read that table.
 * From then on the colours are looked up in the palette, and saving works on a copy with them
 * restored.
 */
#include "image/image_impl.h"

#include <algorithm>
#include <cstring>

#include "platform/dialogs/message_box.h"

namespace velt::image {

namespace {

// The 16 standard colours (red, green, blue) that a new DIB's table repeats.
constexpr BYTE kStandardColours[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},   {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

constexpr std::size_t kHeaderSize = sizeof(BITMAPINFOHEADER);

// A block shorter than a header gives all zeros, which the size checks of the callers then turn
// away.
BITMAPINFOHEADER HeaderOf(const std::vector<BYTE>& dib) {
    BITMAPINFOHEADER h{};
    if (dib.size() >= kHeaderSize) std::memcpy(&h, dib.data(), kHeaderSize);
    return h;
}

}  // namespace

// Rounds the bits up to whole 32-bit units: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 = 2
// units, 8 bytes. The limits keep the product well within 64 bits.
std::int64_t RowBytes(std::int64_t width, std::int64_t bitsPerPixel) {
    if (width < 0 || bitsPerPixel <= 0 || bitsPerPixel > 32 || width > (std::int64_t{1} << 31)) return -1;
    return ((width * bitsPerPixel + 31) / 32) * 4;
}

DWORD ColourCount(const BITMAPINFOHEADER& h) {
    DWORD count = h.biClrUsed;
    if (count == 0 && h.biBitCount <= 8) count = 1u << h.biBitCount;
    if (count == 3 && h.biCompression == BI_BITFIELDS) count = 0;
    return count;
}

std::unique_ptr<CPalette> PaletteFromDib(const std::vector<BYTE>& dib, BYTE flags) {
    BITMAPINFOHEADER h = HeaderOf(dib);
    WORD count = static_cast<WORD>(h.biClrUsed);
    // A count of 0 is not replaced by the one the depth implies, so whoever builds the DIB must
    // set biClrUsed, as ReadDib and AllocateDib do.
    if (count == 0 || count > 256 || dib.size() < kHeaderSize + 4u * count) return nullptr;
    std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * count);
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    // The version number that GDI expects in a logical palette.
    lp->palVersion = 0x300;
    lp->palNumEntries = count;
    const BYTE* table = dib.data() + kHeaderSize;
    // DIB tables store blue first and palette entries red first, hence the reversed order.
    for (WORD i = 0; i < count; ++i)
        lp->palPalEntry[i] = PALETTEENTRY{table[4 * i + 2], table[4 * i + 1], table[4 * i], flags};
    auto palette = std::make_unique<CPalette>();
    if (!palette->CreatePalette(lp)) return nullptr;
    return palette;
}

// Rewrites the colour table in place in one of its two forms; the rows do not move. A DIB without
// a table counts as success.
bool FillColorTable(std::vector<BYTE>& dib, const CPalette* palette, int mode) {
    BITMAPINFOHEADER h = HeaderOf(dib);
    DWORD count = ColourCount(h);
    if (count == 0) return true;
    count = std::min<DWORD>(count, 256);
    if (dib.size() < kHeaderSize + 4u * count) return false;
    BYTE* table = dib.data() + kHeaderSize;
    // Indices take 2 bytes instead of 4, so 256 of them fill only the first 512 bytes of the
    // table. This is the form DIB_PAL_COLORS reads.
    if (mode == 1) {
        for (DWORD i = 0; i < count; ++i) {
            WORD index = static_cast<WORD>(i);
            std::memcpy(table + 2 * i, &index, 2);
        }
        return true;
    }
    HPALETTE hp = palette ? static_cast<HPALETTE>(palette->GetSafeHandle())
                          : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    PALETTEENTRY entries[256]{};
    // A palette may have fewer entries than the table; the table entries beyond them keep their
    // bytes.
    UINT got = GetPaletteEntries(hp, 0, count, entries);
    for (UINT i = 0; i < got; ++i) {
        table[4 * i] = entries[i].peBlue;
        table[4 * i + 1] = entries[i].peGreen;
        table[4 * i + 2] = entries[i].peRed;
        table[4 * i + 3] = 0;
    }
    return true;
}

std::vector<BYTE> AllocateDib(int bitsPerPixel, int width, int height) {
    std::int64_t row = RowBytes(width, bitsPerPixel);
    // Widened before the sign is changed, so that even the smallest int can be negated.
    std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    // Bounded so that a size nobody can show never reaches the allocator.
    if (row < 0 || rows * row > (std::int64_t{1} << 30)) return {};
    // 1064 is the 40-byte header plus 256 entries of 4 bytes, reserved at every depth, even if
    // biClrUsed declares fewer.
    std::vector<BYTE> dib(static_cast<std::size_t>(1064 + row * rows), 0);
    BITMAPINFOHEADER h{};
    h.biSize = kHeaderSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitsPerPixel);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(row * rows);
    // 1 bit per pixel gets its two entries: a count of 0 would put the rows
    // where a reader of the DIB expects its colours.
    h.biClrUsed = bitsPerPixel == 1 ? 2 : bitsPerPixel == 4 ? 16 : bitsPerPixel == 8 ? 256 : 0;
    std::memcpy(dib.data(), &h, kHeaderSize);
    BYTE* table = dib.data() + kHeaderSize;
    // Entry 17 repeats colour 1, (128, 0, 0), and is stored blue first as 0, 0, 128.
    for (DWORD i = 0; i < 256; ++i) {
        const BYTE* c = kStandardColours[i % 16];
        table[4 * i] = c[2];
        table[4 * i + 1] = c[1];
        table[4 * i + 2] = c[0];
    }
    return dib;
}

}  // namespace velt::image

using velt::image::kHeaderSize;

CImageImpl::~CImageImpl() = default;

// The pointer leads into dib_ and is no longer valid once the block is freed or replaced.
BITMAPINFOHEADER* CImageImpl::Header() {
    return dib_.size() >= kHeaderSize ? reinterpret_cast<BITMAPINFOHEADER*>(dib_.data()) : nullptr;
}

const BITMAPINFOHEADER* CImageImpl::Header() const {
    return dib_.size() >= kHeaderSize ? reinterpret_cast<const BITMAPINFOHEADER*>(dib_.data()) : nullptr;
}

// height_ keeps the sign from the header, so no y is in bounds for a top-down DIB.
BOOL CImageImpl::InBounds(int x, int y) const { return x >= 0 && x < width_ && y >= 0 && y < height_; }

// bits_ points into the block, so it has to be cleared together with it.
void CImageImpl::FreeDib() {
    dib_.clear();
    dib_.shrink_to_fit();
    bits_ = nullptr;
}

// Needs a block of at least a full header, since the result of Header is used unchecked. bits_ is
// set last, from the storage now owned. The palette and flags are left to the caller.
void CImageImpl::AdoptDib(std::vector<BYTE> dib, std::size_t pixelOffset) {
    dib_ = std::move(dib);
    const BITMAPINFOHEADER* h = Header();
    width_ = h->biWidth;
    height_ = h->biHeight;
    bitsPerPixel_ = h->biBitCount;
    stride_ = static_cast<DWORD>(velt::image::RowBytes(width_, bitsPerPixel_));
    bits_ = dib_.data() + pixelOffset;
}

// The old picture and palette are dropped before the new block is allocated. If that fails, the
// requested size stays in the fields, but without bits_ the pixel methods refuse.
BOOL CImageImpl::Create(int width, int height, int bitsPerPixel, int flags) {
    width_ = width;
    height_ = height;
    bitsPerPixel_ = static_cast<DWORD>(bitsPerPixel);
    flags_ = flags >= 0 ? static_cast<DWORD>(flags) : bitsPerPixel <= 8 ? 0u : 2u;
    FreeDib();
    imagePalette_.reset();
    std::vector<BYTE> dib = velt::image::AllocateDib(bitsPerPixel, width, height);
    if (dib.empty()) return FALSE;
    // The rows follow the declared colours: offset 1064 for 8 bits per pixel, 104 for 4 bits, 40
    // for 24 bits.
    std::size_t offset = kHeaderSize + 4u * reinterpret_cast<const BITMAPINFOHEADER*>(dib.data())->biClrUsed;
    DWORD flagsKept = flags_;
    AdoptDib(std::move(dib), offset);
    flags_ = flagsKept;
    return TRUE;
}

// Counts y in stored order, so row 0 of a bottom-up DIB is the lowest one shown. The division
// rounds down to the byte holding the pixel: with 4 bits, x = 5 gives 20 / 8 = 2.
BYTE* CImageImpl::PixelAddress(int x, int y) const {
    if (!bits_ || !InBounds(x, y)) return nullptr;
    return bits_ + static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x) * bitsPerPixel_ / 8;
}

int CImageImpl::GetPixelIndex(int x, int y) const {
    BYTE* p = bitsPerPixel_ <= 8 ? PixelAddress(x, y) : nullptr;
    if (!p) return -1;
    switch (bitsPerPixel_) {
    case 8: return *p;
    // The left pixel of a pair is in the high four bits, so an even x shifts by 4.
    case 4: return (*p >> ((x & 1) ? 0 : 4)) & 0xF;
    // The leftmost pixel is the highest bit: x = 10 lies in byte 1 and is shifted down by 7 - 2 =
    // 5.
    case 1: return (*p >> (7 - (x & 7))) & 1;
    default: return -1;
    }
}

BOOL CImageImpl::SetPixelIndex(int x, int y, int index) {
    BYTE* p = bitsPerPixel_ <= 8 ? PixelAddress(x, y) : nullptr;
    // Negative indices are refused, but too large ones are cut to the depth: 18 becomes 2 with 4
    // bits per pixel. The packed cases below clear the pixel's own bits first, so its neighbours
    // in the byte survive.
    if (!p || index < 0) return FALSE;
    switch (bitsPerPixel_) {
    case 8: *p = static_cast<BYTE>(index); return TRUE;
    case 4: {
        int shift = (x & 1) ? 0 : 4;
        *p = static_cast<BYTE>((*p & ~(0xF << shift)) | ((index & 0xF) << shift));
        return TRUE;
    }
    case 1: {
        int shift = 7 - (x & 7);
        *p = static_cast<BYTE>((*p & ~(1 << shift)) | ((index & 1) << shift));
        return TRUE;
    }
    default: return FALSE;
    }
}

// Up to 8 bits the pixel is an index to look up; 24 and 32 bits hold the colour itself. Other
// depths fail.
bool CImageImpl::PixelColour(int x, int y, BYTE* red, BYTE* green, BYTE* blue) const {
    if (bitsPerPixel_ <= 8) {
        int index = GetPixelIndex(x, y);
        if (index < 0) return false;
        COLORREF c;
        // The palette comes first because the colour table no longer holds colours once one is
        // attached. An index the palette lacks reads as black.
        if (imagePalette_) {
            PALETTEENTRY e{};
            if (!imagePalette_->GetPaletteEntries(static_cast<UINT>(index), 1, &e)) e = PALETTEENTRY{};
            c = RGB(e.peRed, e.peGreen, e.peBlue);
        } else {
            const BITMAPINFOHEADER* h = Header();
            // Without this test an index beyond the declared colours would take its colour from
            // the row bytes.
            if (!h || static_cast<DWORD>(index) >= velt::image::ColourCount(*h)) return false;
            const BYTE* q = dib_.data() + kHeaderSize + 4 * index;
            c = RGB(q[2], q[1], q[0]);
        }
        *red = GetRValue(c);
        *green = GetGValue(c);
        *blue = GetBValue(c);
        return true;
    }
    if (bitsPerPixel_ != 24 && bitsPerPixel_ != 32) return false;
    BYTE* p = PixelAddress(x, y);
    if (!p) return false;
    *blue = p[0];
    *green = p[1];
    *red = p[2];
    return true;
}

BOOL CImageImpl::GetPixelRGB(int x, int y, BYTE* red, BYTE* green, BYTE* blue) const {
    // Local values let a caller pass null for parts it does not want, and leave its variables
    // unchanged on failure.
    BYTE r = 0, g = 0, b = 0;
    if (!PixelColour(x, y, &r, &g, &b)) return FALSE;
    if (red) *red = r;
    if (green) *green = g;
    if (blue) *blue = b;
    return TRUE;
}

BOOL CImageImpl::SetPixelRGB(int x, int y, BYTE red, BYTE green, BYTE blue) {
    // With a palette the exact colour is not stored, only the index of the closest entry, so
    // GetPixelRGB may return a different colour.
    if (imagePalette_) {
        UINT index = imagePalette_->GetNearestPaletteIndex(RGB(red, green, blue));
        return index != CLR_INVALID && SetPixelIndex(x, y, static_cast<int>(index));
    }
    if (bitsPerPixel_ != 24 && bitsPerPixel_ != 32) return FALSE;
    BYTE* p = PixelAddress(x, y);
    if (!p) return FALSE;
    p[0] = blue;
    p[1] = green;
    p[2] = red;
    return TRUE;
}

// The base class knows no file format; a derived class that does overrides these.
BOOL CImageImpl::Load(const std::string&) { return FALSE; }
BOOL CImageImpl::Save(const std::string&) { return FALSE; }

BOOL CImageImpl::SetPalette(int count, const BYTE* reds, const BYTE* greens, const BYTE* blues) {
    if (count <= 0 || count > 256 || !reds) return FALSE;
    // The order matters: blue falls back to a green that may itself be the red, so one array alone
    // gives greys.
    if (!greens) greens = reds;
    if (!blues) blues = greens;
    // 8 bytes cover the version, the count and one further entry's worth of space.
    std::vector<BYTE> block(8 + 4 * static_cast<std::size_t>(count));
    // The block is only needed during the call to CreatePalette, which makes its own GDI object
    // from it.
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(count);
    for (int i = 0; i < count; ++i) lp->palPalEntry[i] = PALETTEENTRY{reds[i], greens[i], blues[i], 0};
    auto palette = std::make_unique<CPalette>();
    if (!palette->CreatePalette(lp)) return FALSE;
    return AttachPalette(std::move(palette));
}

BOOL CImageImpl::SetPaletteFromTriples(int count, const BYTE* triples) {
    if (count <= 0 || count > 256 || !triples) return FALSE;
    // Only tells the user; the new palette still replaces the old one below.
    if (imagePalette_) MessageBoxA(nullptr, "CImageImpl::imagePalette already exists!", nullptr, MB_OK);
    BYTE r[256]{}, g[256]{}, b[256]{};
    for (int i = 0; i < count; ++i) {
        r[i] = triples[3 * i];
        g[i] = triples[3 * i + 1];
        b[i] = triples[3 * i + 2];
    }
    // Passes the full 256 entries whatever the count, so the zeroed rest becomes black.
    return SetPalette(256, r, g, b);
}

// The palette held before is destroyed by the assignment. Flag and table must change together: bit
// 0 of flags_ makes the drawing methods use DIB_PAL_COLORS, which would misread a table of
// colours. A DIB must be adopted before this call for its table to be converted.
BOOL CImageImpl::AttachPalette(std::unique_ptr<CPalette> palette) {
    if (!palette) return FALSE;
    imagePalette_ = std::move(palette);
    flags_ = 3;
    velt::image::FillColorTable(dib_, imagePalette_.get(), 1);
    return TRUE;
}

// FALSE means there is no picture; a missing device context or an empty area counts as success,
// and GDI's own result is not passed on.
BOOL CImageImpl::Draw(CDC* dc, int x, int y, int width, int height, int sourceX, int firstScan) {
    const BITMAPINFOHEADER* h = Header();
    if (!h || !bits_) return FALSE;
    if (!dc || !dc->GetSafeHdc()) return TRUE;
    // Realises the palette selected in the device context. The image's own palette is not selected
    // here, so the caller has to do that for the indices to give its colours.
    dc->RealizePalette();
    int rows = height_ < 0 ? -height_ : height_;
    if (width == -1 || width > width_) width = width_;
    // With 100 rows and a height of 30, a bottom-up DIB is drawn from source row 70, counted from
    // the bottom.
    if (height == -1 || height > rows) height = rows;
    if (width <= 0 || height <= 0) return TRUE;
    // The picture's top rows at (x, y): for a bottom-up DIB the part shown
    // is given by its lower left corner.
    int sourceY = height_ > 0 ? rows - height : 0;
    ::SetDIBitsToDevice(dc->GetSafeHdc(), x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), sourceX,
                        sourceY, static_cast<UINT>(firstScan), static_cast<UINT>(rows), bits_,
                        reinterpret_cast<const BITMAPINFO*>(h), (flags_ & 1) ? DIB_PAL_COLORS : DIB_RGB_COLORS);
    return TRUE;
}

BOOL CImageImpl::StretchDraw(CDC* dc, int x, int y, int width, int height, int sourceX, int sourceY,
                             int sourceWidth, int sourceHeight) {
    BITMAPINFOHEADER* h = Header();
    if (!h || !bits_) return FALSE;
    if (!dc || !dc->GetSafeHdc()) return TRUE;
    HDC hdc = dc->GetSafeHdc();
    // This mode drops surplus pixels when shrinking instead of combining them, which would spoil
    // the black and white mask below.
    int oldMode = ::SetStretchBltMode(hdc, COLORONCOLOR);
    UINT usage = (flags_ & 1) ? DIB_PAL_COLORS : DIB_RGB_COLORS;
    auto* info = reinterpret_cast<const BITMAPINFO*>(h);
    // The mask compares whole bytes, which are single pixels only at 8 bits, and it needs a
    // palette to find black and white in.
    bool masked = transparentIndex_ >= 0 && imagePalette_ && bitsPerPixel_ == 8;
    if (!masked) {
        ::StretchDIBits(hdc, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, bits_, info, usage,
                        SRCCOPY);
    } else {
        int white = static_cast<int>(imagePalette_->GetNearestPaletteIndex(RGB(255, 255, 255)));
        int black = static_cast<int>(imagePalette_->GetNearestPaletteIndex(RGB(0, 0, 0)));
        std::size_t size = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(std::abs(height_));
        // Both passes overwrite the picture's own rows, so they are copied first. Nothing else may
        // use the rows until they are put back.
        std::vector<BYTE> original(bits_, bits_ + size);
        BYTE t = static_cast<BYTE>(transparentIndex_);
        // With index 5 transparent, a pixel of 5 becomes white and one of 9 black. SRCAND then
        // keeps the destination under the first and clears it under the second.
        for (std::size_t i = 0; i < size; ++i) bits_[i] = original[i] == t ? static_cast<BYTE>(white) : static_cast<BYTE>(black);
        ::StretchDIBits(hdc, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, bits_, info, usage,
                        SRCAND);
        // Now the 5 becomes black, which adds nothing under SRCPAINT, while the 9 keeps its value
        // and fills the place cleared before.
        for (std::size_t i = 0; i < size; ++i) bits_[i] = original[i] == t ? static_cast<BYTE>(black) : original[i];
        ::StretchDIBits(hdc, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, bits_, info, usage,
                        SRCPAINT);
        std::memcpy(bits_, original.data(), size);
    }
    // A mode of 0 means that setting it failed, so there is nothing to restore.
    if (oldMode) ::SetStretchBltMode(hdc, oldMode);
    return TRUE;
}

// Works on a copy because the held table must stay in index form for drawing. Without a palette
// the table is copied as it is.
std::vector<BYTE> CImageImpl::DibWithRgbColours() const {
    std::vector<BYTE> dib = dib_;
    if (imagePalette_) velt::image::FillColorTable(dib, imagePalette_.get(), 0);
    return dib;
}
