/*
 * Works as a handle: picks a body class by type code, loads the file through it and passes later
 * calls on. The constructor settles the type, from the extension if asked, then CreateBody makes
 * the body and Load fills it. The forwarding calls check for a body first and answer 0, FALSE, -1
 * or null without one. Create is the exception: it makes a body when there is none.
 */
#include "image/image.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "image/bmp_image_impl.h"
#include "image/jpeg_image_impl.h"

namespace {

struct ExtensionType {
    const char* extension;
    int type;
};

// Sorted, for the binary search; "JPEG" is not in it.
constexpr ExtensionType kExtensions[] = {
    {"BMP", IMAGE_TYPE_BMP}, {"GIF", IMAGE_TYPE_GIF}, {"JPG", IMAGE_TYPE_JPEG},
    {"PNG", IMAGE_TYPE_PNG}, {"XPM", IMAGE_TYPE_XPM}};

// Folds ASCII letters only, and a prefix sorts first ("BM" before "BMP"). kExtensions must be
// sorted by this same order, or the search misses entries.
int CompareNoCase(std::string_view a, std::string_view b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        int ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'a' && ca <= 'z') ca -= 32;
        if (cb >= 'a' && cb <= 'z') cb -= 32;
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

constexpr int kJpegQuality = 30;

}  // namespace

int CImage::TypeFromExtension(const std::string& fileName) {
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot + 1 == fileName.size()) return IMAGE_TYPE_BY_EXTENSION;
    std::string_view ext(fileName.data() + dot + 1, fileName.size() - dot - 1);
    // lower_bound gives the first entry not less than the text, which need not be equal: "jpeg"
    // lands on "JPG", as E sorts before G, and the comparison below turns that into -1.
    auto it = std::lower_bound(std::begin(kExtensions), std::end(kExtensions), ext,
                               [](const ExtensionType& e, std::string_view x) { return CompareNoCase(e.extension, x) < 0; });
    return it != std::end(kExtensions) && CompareNoCase(it->extension, ext) == 0 ? it->type : IMAGE_TYPE_BY_EXTENSION;
}

CImage::CImage(const std::string& fileName, int type) {
    fileName_ = fileName;
    type_ = type == IMAGE_TYPE_BY_EXTENSION ? TypeFromExtension(fileName) : type;
    // A body whose Load failed is kept; IsValid therefore asks for a DIB as well as a body.
    if (CreateBody(fileName, type_)) body_->Load(fileName);
}

CImage::~CImage() = default;

BOOL CImage::CreateBody(const std::string& fileName, int type) {
    // The old body goes first, so its picture is lost even when the type has no body class. type_
    // and fileName_ are not changed here.
    body_.reset();
    if (type == IMAGE_TYPE_BMP) body_ = std::make_unique<CBmpImageImpl>(fileName);
    else if (type == IMAGE_TYPE_JPEG) body_ = std::make_unique<CJpegImageImpl>(fileName, kJpegQuality);
    return body_ ? TRUE : FALSE;
}

BOOL CImage::Create(int width, int height, int bitsPerPixel, int flags) {
    // CreateBody makes a body for BMP in any case, so body_ can be used below without a check.
    if (!body_) CreateBody("", IMAGE_TYPE_BMP);
    return body_->Create(width, height, bitsPerPixel, flags);
}

DWORD CImage::GetStride() const { return body_ ? body_->GetStride() : 0; }
int CImage::GetWidth() const { return body_ ? body_->GetWidth() : 0; }
int CImage::GetHeight() const { return body_ ? body_->GetHeight() : 0; }
DWORD CImage::GetBitsPerPixel() const { return body_ ? body_->GetBitsPerPixel() : 0; }
DWORD CImage::GetFlags() const { return body_ ? body_->GetFlags() : 0; }
BOOL CImage::InBounds(int x, int y) const { return body_ && body_->InBounds(x, y); }

BOOL CImage::Draw(CDC* dc, int x, int y, int width, int height, int sourceX, int firstScan) {
    return body_ && body_->Draw(dc, x, y, width, height, sourceX, firstScan);
}

BOOL CImage::StretchDraw(CDC* dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                         int sourceHeight) {
    return body_ && body_->StretchDraw(dc, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight);
}

int CImage::GetPixelIndex(int x, int y) const { return body_ ? body_->GetPixelIndex(x, y) : -1; }

BOOL CImage::GetPixelRGB(int x, int y, BYTE* red, BYTE* green, BYTE* blue) const {
    return body_ && body_->GetPixelRGB(x, y, red, green, blue);
}

BOOL CImage::SetPixelIndex(int x, int y, int index) { return body_ && body_->SetPixelIndex(x, y, index); }

BOOL CImage::SetPixelRGB(int x, int y, BYTE red, BYTE green, BYTE blue) {
    return body_ && body_->SetPixelRGB(x, y, red, green, blue);
}

BOOL CImage::SetPalette(int count, const BYTE* reds, const BYTE* greens, const BYTE* blues) {
    return body_ && body_->SetPalette(count, reds, greens, blues);
}

BOOL CImage::SetPaletteFromTriples(int count, const BYTE* triples) {
    return body_ && body_->SetPaletteFromTriples(count, triples);
}

// Takes ownership in either case: without a body the palette is destroyed with the call.
BOOL CImage::AttachPalette(std::unique_ptr<CPalette> palette) {
    return body_ && body_->AttachPalette(std::move(palette));
}

CPalette* CImage::GetPalette() const { return body_ ? body_->GetPalette() : nullptr; }
BOOL CImage::IsValid() const { return body_ && body_->HasDib(); }
// Still owned by the image; the pointer ends with the next CreateBody or with the image.
CImageImpl* CImage::GetBody() const { return body_.get(); }
BYTE* CImage::GetBits() const { return body_ ? body_->GetBits() : nullptr; }
