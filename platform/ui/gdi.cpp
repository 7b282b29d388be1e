#include "platform/ui/gdi.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/core/last_error.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/screen_text.h"
#include "platform/ui/resource_tables.h"

namespace velt::ui {

namespace {

struct GdiObject {
    enum class Kind { Bitmap, Font } kind;
    QImage image;    // Bitmap
    bool selected = false;
    LOGFONTA font{};  // Font
};

// Live objects by handle. GDI objects belong to the user-interface thread
// here, as the framework's windows do.
std::unordered_map<void*, std::unique_ptr<GdiObject>>& Objects() {
    // Built on first use, so the table exists even when a static object elsewhere asks for a
    // handle during start-up.
    static std::unordered_map<void*, std::unique_ptr<GdiObject>> objects;
    return objects;
}

// A live handle of another kind is treated like an unknown one: a pen passed where a brush is
// wanted gives null, so callers need a single test.
GdiObject* Find(void* handle, GdiObject::Kind kind) {
    auto it = Objects().find(handle);
    return it != Objects().end() && it->second->kind == kind ? it->second.get() : nullptr;
}

// The handle is the object's own address. The table holds the object through a unique_ptr, so
// growing or rehashing the map never moves it, and handles and pointers from the accessors stay
// good until it is erased.
void* Add(std::unique_ptr<GdiObject> object) {
    // Read the address before the move below, which leaves object empty.
    void* handle = object.get();
    Objects()[handle] = std::move(object);
    return handle;
}

// MAKEINTRESOURCEA puts a number in the pointer itself, so a value up to 0xFFFF is an id and must
// not be read as text. A null name counts as id 0.
bool IsResourceId(LPCSTR name) { return reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF; }

// An empty result means "no face of its own": QtFont then leaves the family of its starting font
// alone.
QString FamilyOf(const LOGFONTA& f) {
    // strnlen stops at LF_FACESIZE, so a face name that fills the array without a terminating zero
    // is not read past its end.
    QString face = ToScreen(std::string(f.lfFaceName, strnlen(f.lfFaceName, LF_FACESIZE)));
    // The old Windows faces stand for the desktop's faces of their kind.
    if (face.isEmpty() || face.compare(u"MS Sans Serif", Qt::CaseInsensitive) == 0 ||
        face.compare(u"MS Shell Dlg", Qt::CaseInsensitive) == 0 || face.compare(u"System", Qt::CaseInsensitive) == 0)
        return QString();
    return face;
}

}  // namespace

QImage* BitmapImage(HBITMAP bitmap) {
    GdiObject* o = Find(bitmap, GdiObject::Kind::Bitmap);
    return o ? &o->image : nullptr;
}

HBITMAP NewBitmap(QImage image) {
    auto o = std::make_unique<GdiObject>();
    o->kind = GdiObject::Kind::Bitmap;
    o->image = std::move(image);
    return static_cast<HBITMAP>(Add(std::move(o)));
}

// A handle that is no live bitmap is ignored.
void MarkSelected(HBITMAP bitmap, bool selected) {
    if (GdiObject* o = Find(bitmap, GdiObject::Kind::Bitmap)) o->selected = selected;
}

const LOGFONTA* FontDescription(HFONT font) {
    GdiObject* o = Find(font, GdiObject::Kind::Font);
    return o ? &o->font : nullptr;
}

// Works in a fixed order: starting font, family, size, then weight and style. The fixed-pitch
// branch replaces the whole font, so anything set before it would be lost, and the size for a cell
// height is measured with the family already chosen.
QFont QtFont(const LOGFONTA& f, int dpiY) {
    // The application font needs a QGuiApplication; with a plain core application, or none at all,
    // a default QFont is the start.
    QFont font = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::font() : QFont();
    QString family = FamilyOf(f);
    BYTE familyBits = f.lfPitchAndFamily & 0xF0;
    // The low two bits of lfPitchAndFamily hold the pitch and the high four the family. Either
    // one, or a face name starting with Courier, selects the desktop's fixed-pitch font.
    if ((f.lfPitchAndFamily & 0x3) == FIXED_PITCH || familyBits == FF_MODERN ||
        family.startsWith(u"Courier", Qt::CaseInsensitive)) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setStyleHint(QFont::TypeWriter);
    } else if (familyBits == FF_ROMAN || family.startsWith(u"Times", Qt::CaseInsensitive)) {
        font.setStyleHint(QFont::Serif);
    } else {
        font.setStyleHint(QFont::SansSerif);
    }
    // Courier faces keep the system's fixed font chosen above. Another named face is applied even
    // in the fixed-pitch case, with the style hint to guide Qt if the face is not installed.
    if (!family.isEmpty() && !family.startsWith(u"Courier", Qt::CaseInsensitive)) font.setFamily(family);
    LONG h = f.lfHeight;
    // Height 0 asks for the default. The 36 rounds to the nearest pixel: at 96 dpi (960 + 36) / 72
    // gives 13, stored as -13 so that the branch below takes it as a character height.
    if (h == 0) h = -std::max(1, (10 * dpiY + 36) / 72);  // a 10-point font
    if (h < 0) {
        font.setPixelSize(static_cast<int>(-h));
    } else {
        // A cell height: the character height that gives that cell.
        font.setPixelSize(static_cast<int>(h));
        // Measure the font at size h first, then scale the size by h / cell, rounded. With h = 16
        // and a measured cell of 19 the size becomes (256 + 9) / 19 = 13. The product is taken in
        // 64 bits so that h * h cannot overflow, and the result is at least 1 because Qt rejects a
        // pixel size of 0.
        QFontMetrics fm(font);
        int cell = std::max(1, fm.ascent() + fm.descent());
        font.setPixelSize(std::max(1, static_cast<int>((static_cast<long long>(h) * h + cell / 2) / cell)));
    }
    // Weight 0 (FW_DONTCARE) leaves the weight of the starting font. Other values are clamped to 1
    // to 1000, the range Qt accepts.
    if (f.lfWeight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp<LONG>(f.lfWeight, 1, 1000)));
    font.setItalic(f.lfItalic != 0);
    font.setUnderline(f.lfUnderline != 0);
    font.setStrikeOut(f.lfStrikeOut != 0);
    return font;
}

// Goes the other way from QtFont: the height is negative, a character height, so that QtFont at
// the same resolution gives the same pixel size back.
LOGFONTA DescriptionOf(const QFont& font, int dpiY) {
    LOGFONTA f{};
    // pixelSize() is -1 for a font set in points, which is then converted: 10 points at 96 dpi are
    // 13.33 + 0.5, cut to 13 pixels.
    int pixels = font.pixelSize() > 0 ? font.pixelSize()
                                      : static_cast<int>(font.pointSizeF() * dpiY / 72.0 + 0.5);
    f.lfHeight = -pixels;
    f.lfWeight = font.weight();
    f.lfItalic = font.italic() ? 1 : 0;
    f.lfUnderline = font.underline() ? 1 : 0;
    f.lfStrikeOut = font.strikeOut() ? 1 : 0;
    std::string face = FromScreen(font.family());
    // The structure starts zeroed and at most 31 bytes are copied, so the name always ends in a
    // zero; a longer one is cut.
    std::strncpy(f.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return f;
}

QImage BitmapResourceImage(int id) {
    const BitmapResourceData* data = FindBitmapResource(id);
    if (!data) return QImage();
    QImage image = QImage::fromData(data->bmp, static_cast<int>(data->length), "BMP");
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace velt::ui

using velt::ui::GdiObject;

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name) {
    // Bitmaps are found by number alone. A text name gives a null image and so ends in the same
    // error as an unknown id or data that cannot be decoded.
    QImage image = velt::ui::IsResourceId(name) ? velt::ui::BitmapResourceImage(static_cast<int>(reinterpret_cast<std::uintptr_t>(name)))
                                      : QImage();
    if (image.isNull()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return velt::ui::NewBitmap(std::move(image));
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = std::make_unique<GdiObject>();
    o->kind = GdiObject::Kind::Font;
    o->font = *font;
    // The caller's name may fill the whole array; ending the copy here keeps it a proper string
    // for whoever reads it through FontDescription or GetObjectA.
    o->font.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(velt::ui::Add(std::move(o)));
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
    auto it = velt::ui::Objects().find(object);
    if (it == velt::ui::Objects().end()) return 0;
    GdiObject& o = *it->second;
    if (o.kind == GdiObject::Kind::Bitmap) {
        // Without a buffer the answer is the size the caller has to provide.
        if (!buffer) return static_cast<int>(sizeof(BITMAP));
        if (size < static_cast<int>(sizeof(BITMAP))) return 0;
        BITMAP b{};
        b.bmWidth = o.image.width();
        b.bmHeight = o.image.height();
        b.bmPlanes = 1;
        b.bmBitsPixel = static_cast<WORD>(o.image.depth());
        // Rows are counted in whole 16-bit words, as BITMAP defines it: 3 pixels of 24 bits are 72
        // bits, (72 + 15) / 16 = 5 words, so 10 bytes. bmBits stays null, as the pixels are not
        // handed out here.
        b.bmWidthBytes = static_cast<LONG>(((o.image.width() * o.image.depth() + 15) / 16) * 2);
        std::memcpy(buffer, &b, sizeof b);
        return static_cast<int>(sizeof b);
    }
    if (!buffer) return static_cast<int>(sizeof(LOGFONTA));
    // Unlike a BITMAP, which is copied whole or not at all, the font description is cut to the
    // caller's size, and the count returned tells how much was written.
    int n = std::min(size, static_cast<int>(sizeof(LOGFONTA)));
    if (n <= 0) return 0;
    std::memcpy(buffer, &o.font, static_cast<std::size_t>(n));
    return n;
}

BOOL DeleteObject(HGDIOBJ object) {
    auto it = velt::ui::Objects().find(object);
    if (it == velt::ui::Objects().end() || it->second->selected) return FALSE;
    velt::ui::Objects().erase(it);
    return TRUE;
}

// --- wrappers ------------------------------------------------------------

CGdiObject::~CGdiObject() { DeleteObject(); }

// Takes ownership. A null handle gives FALSE, which is how a failed create or load call reaches
// the callers of the wrapper methods; a wrapper that already holds an object keeps it and refuses
// the new one.
BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (m_hObject || !object) return FALSE;
    m_hObject = object;
    return TRUE;
}

// Hands ownership to the caller: the destructor then has nothing left to delete.
HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detach empties the wrapper before the global function runs, so it can take a new object and
    // the destructor does not delete the same handle again.
    return ::DeleteObject(Detach());
}

BOOL CBitmap::LoadBitmap(UINT resourceId) {
    return Attach(LoadBitmapA(nullptr, MAKEINTRESOURCEA(resourceId)));
}

// The device context is not consulted; the format is the same for all.
BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
    if (width <= 0 || height <= 0) return FALSE;
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::black);
    return Attach(velt::ui::NewBitmap(std::move(image)));
}

int CBitmap::GetBitmap(BITMAP* info) const { return GetObjectA(m_hObject, sizeof(BITMAP), info); }

BOOL CFont::CreateFontIndirect(const LOGFONTA* font) { return Attach(CreateFontIndirectA(font)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCSTR faceName) {
    LOGFONTA f{};
    f.lfHeight = height;
    f.lfWidth = width;
    f.lfEscapement = escapement;
    f.lfOrientation = orientation;
    f.lfWeight = weight;
    f.lfItalic = italic;
    f.lfUnderline = underline;
    f.lfStrikeOut = strikeOut;
    f.lfCharSet = charSet;
    f.lfOutPrecision = outPrecision;
    f.lfClipPrecision = clipPrecision;
    f.lfQuality = quality;
    f.lfPitchAndFamily = pitchAndFamily;
    // f is zeroed, so a name cut at 31 characters still ends in a zero. Without a face name it
    // stays empty, which FamilyOf reads as the default family.
    if (faceName) std::strncpy(f.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&f);
}

int CFont::GetLogFont(LOGFONTA* font) const { return GetObjectA(m_hObject, sizeof(LOGFONTA), font); }
