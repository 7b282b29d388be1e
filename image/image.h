// A palette image from a BMP or JPEG file: the object callers hold. It
// keeps the type code, the file name and a body that does the work; most
// operations pass straight to the body. An image without a body (no file,
// a format without one) reports width and height 0.
#pragma once

#include <memory>
#include <string>

#include "image/image_impl.h"
#include "platform/framework/object.h"

// Type codes.
constexpr int IMAGE_TYPE_BY_EXTENSION = -1;
constexpr int IMAGE_TYPE_BMP = 0;
constexpr int IMAGE_TYPE_JPEG = 1;
constexpr int IMAGE_TYPE_GIF = 2;
constexpr int IMAGE_TYPE_XPM = 3;
constexpr int IMAGE_TYPE_PNG = 4;

class CImage : public CObject {
public:
    CImage() = default;
    // Type -1 takes the type from the name's extension. A failed load is
    // not reported: the width and height tell.
    explicit CImage(const std::string& fileName, int type = IMAGE_TYPE_BY_EXTENSION);
    ~CImage() override;

    virtual DWORD GetStride() const;
    virtual int GetWidth() const;
    virtual int GetHeight() const;
    virtual DWORD GetBitsPerPixel() const;
    virtual DWORD GetFlags() const;
    virtual BOOL InBounds(int x, int y) const;
    // Without a body, first a BMP body with an empty name.
    virtual BOOL Create(int width, int height, int bitsPerPixel, int flags);
    // Replaces the body: BMP for 0, JPEG for 1, none (false) otherwise.
    virtual BOOL CreateBody(const std::string& fileName, int type);
    virtual BOOL Draw(CDC* dc, int x, int y, int width = -1, int height = -1, int sourceX = 0, int firstScan = 0);
    virtual BOOL StretchDraw(CDC* dc, int x, int y, int width, int height, int sourceX, int sourceY,
                             int sourceWidth, int sourceHeight);
    virtual int GetPixelIndex(int x, int y) const;
    virtual BOOL GetPixelRGB(int x, int y, BYTE* red, BYTE* green, BYTE* blue) const;
    virtual BOOL SetPixelIndex(int x, int y, int index);
    virtual BOOL SetPixelRGB(int x, int y, BYTE red, BYTE green, BYTE blue);
    virtual BOOL SetPalette(int count, const BYTE* reds, const BYTE* greens, const BYTE* blues);
    virtual BOOL SetPaletteFromTriples(int count, const BYTE* triples);
    virtual BOOL AttachPalette(std::unique_ptr<CPalette> palette);
    virtual CPalette* GetPalette() const;
    virtual BOOL IsValid() const;
    virtual CImageImpl* GetBody() const;
    virtual BYTE* GetBits() const;

    int GetType() const { return type_; }
    const std::string& GetFileName() const { return fileName_; }

    // The type of a file name's extension (the text after the last "."),
    // without regard to case: BMP, GIF, JPG, PNG, XPM; -1 for any other.
    static int TypeFromExtension(const std::string& fileName);

private:
    int type_ = IMAGE_TYPE_BY_EXTENSION;
    std::string fileName_;
    std::unique_ptr<CImageImpl> body_;
};
