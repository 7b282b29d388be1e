// The body of an image: a device-independent bitmap with its logical
// palette, and the pixel work. One derived class per file format does the
// loading and saving.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"

class CImageImpl {
public:
    CImageImpl() = default;
    CImageImpl(const CImageImpl&) = delete;
    CImageImpl& operator=(const CImageImpl&) = delete;
    virtual ~CImageImpl();

    virtual BOOL InBounds(int x, int y) const;
    // An empty (zero-filled) DIB; flags below 0: 0 up to 8 bits per pixel, 2 above.
    virtual BOOL Create(int width, int height, int bitsPerPixel, int flags);
    // Up to 8 bits per pixel; -1 otherwise.
    virtual int GetPixelIndex(int x, int y) const;
    virtual BOOL GetPixelRGB(int x, int y, BYTE* red, BYTE* green, BYTE* blue) const;
    virtual BOOL SetPixelIndex(int x, int y, int index);
    virtual BOOL SetPixelRGB(int x, int y, BYTE red, BYTE green, BYTE blue);
    virtual BOOL Load(const std::string& fileName);
    virtual BOOL Save(const std::string& fileName);

    // Fields.
    BYTE* GetBits() const { return bits_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    DWORD GetBitsPerPixel() const { return bitsPerPixel_; }
    DWORD GetFlags() const { return flags_; }
    DWORD GetStride() const { return stride_; }
    bool HasDib() const { return !dib_.empty(); }
    // The header at the start of the DIB; null without one.
    BITMAPINFOHEADER* Header();
    const BITMAPINFOHEADER* Header() const;
    CPalette* GetPalette() const { return imagePalette_.get(); }
    int GetTransparentIndex() const { return transparentIndex_; }
    void SetTransparentIndex(int index) { transparentIndex_ = index; }

    // Palette from three arrays (a missing green is the red, a missing
    // blue the green); the colour table becomes indices.
    BOOL SetPalette(int count, const BYTE* reds, const BYTE* greens, const BYTE* blues);
    // From red-green-blue triples, padded to 256 entries with black.
    BOOL SetPaletteFromTriples(int count, const BYTE* triples);
    // Takes the palette over.
    BOOL AttachPalette(std::unique_ptr<CPalette> palette);

    // SetDIBitsToDevice in palette-index colours, unscaled, the picture's
    // top left at (x, y); width and height -1 mean the image's.
    BOOL Draw(CDC* dc, int x, int y, int width, int height, int sourceX, int firstScan);
    // StretchDIBits in COLORONCOLOR mode; with a transparent index, a mask
    // (SRCAND) and then the picture with its transparent pixels black (SRCPAINT).
    BOOL StretchDraw(CDC* dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                     int sourceHeight);

protected:
    // Takes over a DIB (40-byte header, colour table, rows) and sets the
    // fields from it; pixelOffset is where the rows start.
    void AdoptDib(std::vector<BYTE> dib, std::size_t pixelOffset);
    // The DIB with its colour table as RGB from the palette, for saving.
    std::vector<BYTE> DibWithRgbColours() const;
    // The colour of a pixel whatever its depth.
    bool PixelColour(int x, int y, BYTE* red, BYTE* green, BYTE* blue) const;
    std::vector<BYTE>& Dib() { return dib_; }

private:
    void FreeDib();
    BYTE* PixelAddress(int x, int y) const;

    BYTE* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    DWORD bitsPerPixel_ = 0;
    DWORD flags_ = 0;
    DWORD stride_ = 0;
    std::vector<BYTE> dib_;
    int transparentIndex_ = -1;
    std::unique_ptr<CPalette> imagePalette_;
};

namespace velt::image {

// Bytes of one row of pixels, padded to 4 bytes; -1 when out of range.
std::int64_t RowBytes(std::int64_t width, std::int64_t bitsPerPixel);
// The colour-table entries a DIB header declares (colours used, or 2 to
// the bits per pixel up to 8; 0 for a bit-field DIB that has three masks).
DWORD ColourCount(const BITMAPINFOHEADER& header);
// A logical palette from the colour table at offset 40 of the DIB; null
// when the header declares no colours.
std::unique_ptr<CPalette> PaletteFromDib(const std::vector<BYTE>& dib, BYTE flags);
// Index mode 1: the entries become 16-bit indices 0, 1, 2, ...; otherwise
// they become the palette's colours (the default palette for null).
bool FillColorTable(std::vector<BYTE>& dib, const CPalette* palette, int mode);
// Header, 256 colour entries of the 16 standard colours, zero rows.
std::vector<BYTE> AllocateDib(int bitsPerPixel, int width, int height);

}  // namespace velt::image
