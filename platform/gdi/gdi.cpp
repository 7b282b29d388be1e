/*
 * Keeps GDI-style objects (bitmaps, fonts, pens, brushes, palettes) in one process-wide map and
 * hands out the address of each object as its handle. The creation functions check their
 * arguments, fill in an object and add it to the map; later calls look the handle up again and
 * treat an unknown one as a failure. The Qt side gets pointers into those objects, or Qt fonts and
 * images built from them, and such pointers last only until the object is deleted. The wrapper
 * classes at the end own one handle each and go through the same global functions.
 */
#include "platform/gdi/gdi.h"
#include "platform/resource/resource_image.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/core/last_error.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/screen_text.h"
#include "platform/resource/resource_tables.h"

namespace velt::ui {

namespace {

// One type serves every kind of object: kind tells which of the data members below has a meaning,
// and the others keep their defaults.
struct GdiObject {
    using Kind = GdiKind;
    // Must be set before the object goes into the map, because Find compares it on each lookup.
    Kind kind;
    QImage image;    // Bitmap
    // While this is set, DeleteObject refuses the bitmap.
    bool selected = false;
    // Set for the shared objects of GetStockObject, which DeleteObject leaves in place.
    bool stock = false;
    LOGFONTA font{};  // Font
    PenData pen{};    // Pen
    BrushData brush;  // Brush
    std::vector<PALETTEENTRY> palette;  // Palette
};

// Live objects by handle. GDI objects belong to the user-interface thread
// here, as the framework's windows do.
std::unordered_map<void*, std::unique_ptr<GdiObject>>& Objects() {
    // Created on the first call, so code that runs during static initialisation can already make
    // objects.
    static std::unordered_map<void*, std::unique_ptr<GdiObject>> objects;
    return objects;
}

// The handle is only used as a key here and is not followed unless the map holds it. A live handle
// of another kind also gives null, so a font passed as a bitmap fails like an unknown handle.
GdiObject* Find(void* handle, GdiObject::Kind kind) {
    auto it = Objects().find(handle);
    return it != Objects().end() && it->second->kind == kind ? it->second.get() : nullptr;
}

// Takes over the object and returns its handle. The map stores pointers, so the objects stay at
// their address when the map grows, and both handles and pointers from Find remain valid.
void* Add(std::unique_ptr<GdiObject> object) {
    // Read the address before the move below, which leaves the pointer null.
    void* handle = object.get();
    Objects()[handle] = std::move(object);
    return handle;
}

std::unique_ptr<GdiObject> NewObject(GdiKind kind) {
    auto o = std::make_unique<GdiObject>();
    o->kind = kind;
    return o;
}

void* NewPen(int style, int width, COLORREF color) {
    auto o = NewObject(GdiKind::Pen);
    // Any style but PS_NULL becomes PS_SOLID, and a width of 0 or less becomes 1, as PenData
    // requires. The mask drops the top byte, leaving plain red, green and blue.
    o->pen = PenData{style == PS_NULL ? PS_NULL : PS_SOLID, std::max(1, width), color & 0xFFFFFF};
    return Add(std::move(o));
}

void* NewBrush(BrushData brush) {
    auto o = NewObject(GdiKind::Brush);
    o->brush = std::move(brush);
    return Add(std::move(o));
}

// The 20 static colours of the system palette.
std::vector<PALETTEENTRY> DefaultPaletteEntries() {
    static const BYTE rgb[20][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    std::vector<PALETTEENTRY> entries;
    for (const auto& c : rgb) entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
    return entries;
}

// Makes a new object on each call; GetStockObject keeps the result so that each index is built
// once. An unknown index gives null.
void* NewStock(int index) {
    std::unique_ptr<GdiObject> o;
    auto solid = [](COLORREF c) {
        BrushData b;
        b.color = c;
        return b;
    };
    switch (index) {
    case WHITE_BRUSH: o = NewObject(GdiKind::Brush); o->brush = solid(RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: o = NewObject(GdiKind::Brush); o->brush = solid(RGB(192, 192, 192)); break;
    case GRAY_BRUSH: o = NewObject(GdiKind::Brush); o->brush = solid(RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: o = NewObject(GdiKind::Brush); o->brush = solid(RGB(64, 64, 64)); break;
    case BLACK_BRUSH: o = NewObject(GdiKind::Brush); o->brush = solid(RGB(0, 0, 0)); break;
    case NULL_BRUSH: o = NewObject(GdiKind::Brush); o->brush.hollow = true; break;
    case WHITE_PEN: o = NewObject(GdiKind::Pen); o->pen = PenData{PS_SOLID, 1, RGB(255, 255, 255)}; break;
    case BLACK_PEN: o = NewObject(GdiKind::Pen); o->pen = PenData{PS_SOLID, 1, RGB(0, 0, 0)}; break;
    case NULL_PEN: o = NewObject(GdiKind::Pen); o->pen = PenData{PS_NULL, 1, 0}; break;
    case DEFAULT_PALETTE: o = NewObject(GdiKind::Palette); o->palette = DefaultPaletteEntries(); break;
    default: return nullptr;
    }
    // Set before the handle gets out, so no caller can delete a stock object.
    o->stock = true;
    return Add(std::move(o));
}

// MAKEINTRESOURCEA puts a number where a string pointer is expected, so a value up to 0xFFFF is an
// id and not an address to read. Null counts as id 0.
bool IsResourceId(LPCSTR name) { return reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF; }

QString FamilyOf(const LOGFONTA& f) {
    // The name may fill all LF_FACESIZE bytes without a terminator, so the length is bounded.
    QString face = ToScreen(std::string(f.lfFaceName, strnlen(f.lfFaceName, LF_FACESIZE)));
    // The old Windows faces stand for the desktop's faces of their kind.
    if (face.isEmpty() || face.compare(u"MS Sans Serif", Qt::CaseInsensitive) == 0 ||
        face.compare(u"MS Shell Dlg", Qt::CaseInsensitive) == 0 || face.compare(u"System", Qt::CaseInsensitive) == 0)
        return QString();
    // An empty result, as returned above, tells QtFont to keep the family it already has.
    return face;
}

}  // namespace

QImage* BitmapImage(HBITMAP bitmap) {
    GdiObject* o = Find(bitmap, GdiKind::Bitmap);
    return o ? &o->image : nullptr;
}

// Takes the image as it is, in any format; the caller owns the returned handle.
HBITMAP NewBitmap(QImage image) {
    auto o = std::make_unique<GdiObject>();
    o->kind = GdiObject::Kind::Bitmap;
    o->image = std::move(image);
    return static_cast<HBITMAP>(Add(std::move(o)));
}

// This is a flag and not a count: one call with false clears it however often it was set. A handle
// that is no bitmap is ignored.
void MarkSelected(HBITMAP bitmap, bool selected) {
    if (GdiObject* o = Find(bitmap, GdiObject::Kind::Bitmap)) o->selected = selected;
}

const PenData* PenOf(HPEN pen) {
    GdiObject* o = Find(pen, GdiKind::Pen);
    return o ? &o->pen : nullptr;
}

const BrushData* BrushOf(HBRUSH brush) {
    GdiObject* o = Find(brush, GdiKind::Brush);
    return o ? &o->brush : nullptr;
}

const std::vector<PALETTEENTRY>* PaletteOf(HPALETTE palette) {
    GdiObject* o = Find(palette, GdiKind::Palette);
    return o ? &o->palette : nullptr;
}

// Gives GdiKind::None for a handle not in the map, so a caller can choose between PenOf, BrushOf
// and the like.
GdiKind KindOf(HGDIOBJ object) {
    auto it = Objects().find(object);
    return it == Objects().end() ? GdiKind::None : it->second->kind;
}

COLORREF PaletteColor(HPALETTE palette, UINT index) {
    const std::vector<PALETTEENTRY>* entries = PaletteOf(palette);
    if (!entries || index >= entries->size()) return RGB(0, 0, 0);
    const PALETTEENTRY& e = (*entries)[index];
    return RGB(e.peRed, e.peGreen, e.peBlue);
}

const LOGFONTA* FontDescription(HFONT font) {
    GdiObject* o = Find(font, GdiObject::Kind::Font);
    return o ? &o->font : nullptr;
}

QFont QtFont(const LOGFONTA& f, int dpiY) {
    // The application font exists only with a GUI application. With a plain core application, or
    // none at all, the cast gives null and a default QFont is used.
    QFont font = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::font() : QFont();
    QString family = FamilyOf(f);
    // The high four bits hold the family and the low two the pitch, so they are tested separately.
    BYTE familyBits = f.lfPitchAndFamily & 0xF0;
    if ((f.lfPitchAndFamily & 0x3) == FIXED_PITCH || familyBits == FF_MODERN ||
        family.startsWith(u"Courier", Qt::CaseInsensitive)) {
        // This replaces the whole font, so size, weight and style have to be set after it.
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setStyleHint(QFont::TypeWriter);
    } else if (familyBits == FF_ROMAN || family.startsWith(u"Times", Qt::CaseInsensitive)) {
        font.setStyleHint(QFont::Serif);
    } else {
        font.setStyleHint(QFont::SansSerif);
    }
    // A Courier name keeps the system's fixed font chosen above. Any other name is applied even to
    // a fixed-pitch font.
    if (!family.isEmpty() && !family.startsWith(u"Courier", Qt::CaseInsensitive)) font.setFamily(family);
    LONG h = f.lfHeight;
    // Adding 36, half of 72, rounds to the nearest pixel: at 96 dpi (960 + 36) / 72 gives 13, so h
    // becomes -13 and takes the character-height path below.
    if (h == 0) h = -std::max(1, (10 * dpiY + 36) / 72);  // a 10-point font
    if (h < 0) {
        font.setPixelSize(static_cast<int>(-h));
    } else {
        // A cell height: the character height that gives that cell.
        font.setPixelSize(static_cast<int>(h));
        // The ratio of cell to character height is known only from the metrics, so the font is
        // first measured at size h and then scaled.
        QFontMetrics fm(font);
        int cell = std::max(1, fm.ascent() + fm.descent());
        // Scales h by h / cell, rounded. If h is 16 and the measured cell is 19, (256 + 9) / 19
        // gives 13 pixels. The product is widened to avoid overflow, and the result is at least 1
        // because Qt rejects a pixel size of 0.
        font.setPixelSize(std::max(1, static_cast<int>((static_cast<long long>(h) * h + cell / 2) / cell)));
    }
    // A weight of 0 (FW_DONTCARE) keeps the weight of the base font; others are held to 1 to 1000,
    // the range Qt accepts.
    if (f.lfWeight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp<LONG>(f.lfWeight, 1, 1000)));
    font.setItalic(f.lfItalic != 0);
    font.setUnderline(f.lfUnderline != 0);
    font.setStrikeOut(f.lfStrikeOut != 0);
    return font;
}

LOGFONTA DescriptionOf(const QFont& font, int dpiY) {
    LOGFONTA f{};
    // Qt reports a pixel size of -1 for a font sized in points, which is then converted: 10 points
    // at 96 dpi is 13.33, rounded to 13.
    int pixels = font.pixelSize() > 0 ? font.pixelSize()
                                      : static_cast<int>(font.pointSizeF() * dpiY / 72.0 + 0.5);
    // Negative means a character height, so QtFont takes the number back as the pixel size without
    // measuring.
    f.lfHeight = -pixels;
    f.lfWeight = font.weight();
    f.lfItalic = font.italic() ? 1 : 0;
    f.lfUnderline = font.underline() ? 1 : 0;
    f.lfStrikeOut = font.strikeOut() ? 1 : 0;
    std::string face = FromScreen(font.family());
    // At most 31 bytes are copied into a zeroed structure, so a longer name is cut and still
    // terminated.
    std::strncpy(f.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return f;
}

QImage BitmapResourceImage(int id) {
    const BitmapResourceData* data = FindBitmapResource(id);
    if (!data) return QImage();
    QImage image = DecodeResourceImage(data->bmp, data->length, "BMP");
    // A null image means either no such resource or data that could not be decoded; callers see no
    // difference.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace velt::ui

using velt::ui::GdiObject;

// Only numbered resources are found: a string name leads to the same error as a missing id. The
// instance is not used.
HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name) {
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
    // The caller's name may lack a terminator; the stored copy always has one.
    o->font.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(velt::ui::Add(std::move(o)));
}

// A null buffer asks for the size needed. Returns 0 for an unknown handle.
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
    auto it = velt::ui::Objects().find(object);
    if (it == velt::ui::Objects().end()) return 0;
    GdiObject& o = *it->second;
    if (o.kind == GdiObject::Kind::Bitmap) {
        if (!buffer) return static_cast<int>(sizeof(BITMAP));
        // A bitmap description is written whole or not at all, unlike the font description below.
        if (size < static_cast<int>(sizeof(BITMAP))) return 0;
        // Starts zeroed, so bmBits stays null: callers get the dimensions but no access to the
        // pixels.
        BITMAP b{};
        b.bmWidth = o.image.width();
        b.bmHeight = o.image.height();
        b.bmPlanes = 1;
        b.bmBitsPixel = static_cast<WORD>(o.image.depth());
        // Rows are rounded up to whole 16-bit words: 5 pixels of 1 bit give (5 + 15) / 16 = 1
        // word, 2 bytes; 3 pixels of 32 bits give 6 words, 12 bytes.
        b.bmWidthBytes = static_cast<LONG>(((o.image.width() * o.image.depth() + 15) / 16) * 2);
        std::memcpy(buffer, &b, sizeof b);
        return static_cast<int>(sizeof b);
    }
    if (!buffer) return static_cast<int>(sizeof(LOGFONTA));
    // A smaller buffer gets just the leading bytes, and the return value says how many.
    int n = std::min(size, static_cast<int>(sizeof(LOGFONTA)));
    if (n <= 0) return 0;
    std::memcpy(buffer, &o.font, static_cast<std::size_t>(n));
    return n;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    // Refuses other styles here, since NewPen would quietly turn them into solid ones.
    if (style != PS_SOLID && style != PS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HPEN>(velt::ui::NewPen(style, width, color));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    velt::ui::BrushData b;
    // Drops the top byte, so CLR_DEFAULT, 0xFF000000, makes a black brush.
    b.color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(velt::ui::NewBrush(std::move(b)));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    QImage* image = velt::ui::BitmapImage(bitmap);
    if (!image || image->isNull()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    velt::ui::BrushData b;
    // The size is limited first because QImage::copy fills areas outside the source with blank
    // pixels. A 5 x 12 bitmap gives a 5 x 8 pattern.
    b.pattern = image->copy(0, 0, std::min(8, image->width()), std::min(8, image->height()))
                    .convertToFormat(QImage::Format_RGB32);
    return static_cast<HBRUSH>(velt::ui::NewBrush(std::move(b)));
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0 || palette->palNumEntries > 256) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = velt::ui::NewObject(GdiObject::Kind::Palette);
    // palPalEntry is declared with one element, but the caller must supply palNumEntries of them
    // in a row, as that many are read.
    o->palette.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return static_cast<HPALETTE>(velt::ui::Add(std::move(o)));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    const std::vector<PALETTEENTRY>* p = velt::ui::PaletteOf(palette);
    if (!p) return 0;
    // No buffer: the number of entries.
    if (!entries) return static_cast<UINT>(p->size());
    if (start >= p->size()) return 0;
    // The check above keeps this subtraction from wrapping below zero. With 256 entries, start 250
    // and count 20, 6 entries are copied.
    UINT n = std::min<UINT>(count, static_cast<UINT>(p->size()) - start);
    std::copy_n(p->begin() + start, n, entries);
    return n;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    const std::vector<PALETTEENTRY>* p = velt::ui::PaletteOf(palette);
    if (!p) return CLR_INVALID;
    UINT best = 0;
    // Negative means no entry has been compared yet, so the first one is taken whatever its
    // distance.
    long bestDistance = -1;
    for (UINT i = 0; i < p->size(); ++i) {
        const PALETTEENTRY& e = (*p)[i];
        long dr = long(e.peRed) - GetRValue(color), dg = long(e.peGreen) - GetGValue(color),
             db = long(e.peBlue) - GetBValue(color);
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the first of equal entries. In the default palette, RGB(200,
        // 200, 200) is 3 * 64 = 192 from entry 7 and 64 + 400 + 64 = 528 from entry 8, so 7 wins.
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

HGDIOBJ GetStockObject(int index) {
    // Caches handles so that an index gives the same handle on every call. A failed index is not
    // stored.
    static std::unordered_map<int, void*> stock;
    auto it = stock.find(index);
    if (it != stock.end()) return it->second;
    void* handle = velt::ui::NewStock(index);
    if (handle) stock[index] = handle;
    return handle;
}

COLORREF GetSysColor(int index) {
    switch (index) {
    case COLOR_SCROLLBAR: return RGB(192, 192, 192);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(0, 0, 0);
    case COLOR_3DLIGHT: return RGB(192, 192, 192);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    // The same value as black, so the result alone does not tell an unknown index from
    // COLOR_WINDOWTEXT.
    default: return 0;
    }
}

BOOL DeleteObject(HGDIOBJ object) {
    auto it = velt::ui::Objects().find(object);
    // Comes before the refusal below: deleting a stock object reports success though nothing is
    // freed.
    if (it != velt::ui::Objects().end() && it->second->stock) return TRUE;
    if (it == velt::ui::Objects().end() || it->second->selected) return FALSE;
    // Destroys the object, and with it whatever BitmapImage, PenOf, BrushOf, PaletteOf or
    // FontDescription returned pointers to.
    velt::ui::Objects().erase(it);
    return TRUE;
}

// --- wrappers ------------------------------------------------------------

CGdiObject::~CGdiObject() { DeleteObject(); }

// Takes ownership. Null is refused, which is how the creation methods below turn a failed global
// call into FALSE; a wrapper that already holds an object keeps it.
BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (m_hObject || !object) return FALSE;
    m_hObject = object;
    return TRUE;
}

// Gives ownership to the caller: the destructor then finds no handle and deletes nothing.
HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detach clears the member before the global function runs, so a second call, or the
    // destructor, does not delete the same handle twice.
    return ::DeleteObject(Detach());
}

BOOL CBitmap::LoadBitmap(UINT resourceId) {
    return Attach(LoadBitmapA(nullptr, MAKEINTRESOURCEA(resourceId)));
}

// The device context is not consulted, so null will do.
BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) {
    if (width <= 0 || height <= 0) return FALSE;
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::black);
    return Attach(velt::ui::NewBitmap(std::move(image)));
}

// Returns 0 when the wrapper is empty, since null is not a handle in the map.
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
    // A null name leaves the zeroed field empty, which QtFont treats as the default family.
    if (faceName) std::strncpy(f.lfFaceName, faceName, LF_FACESIZE - 1);
    // Passing a local is fine, as the structure is copied into the new object.
    return CreateFontIndirect(&f);
}

int CFont::GetLogFont(LOGFONTA* font) const { return GetObjectA(m_hObject, sizeof(LOGFONTA), font); }

BOOL CPen::CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
    // The dereferenced CBitmap converts to its HBITMAP. The bitmap stays with its wrapper.
    return bitmap ? Attach(::CreatePatternBrush(*bitmap)) : FALSE;
}

BOOL CPalette::CreatePalette(const LOGPALETTE* palette) { return Attach(::CreatePalette(palette)); }

// Uses the null-buffer form of the global function, which returns the total; an empty wrapper
// gives 0.
int CPalette::GetEntryCount() const { return static_cast<int>(::GetPaletteEntries(*this, 0, 0, nullptr)); }

UINT CPalette::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const {
    // Null is stopped here because the global function would answer it with the palette's size
    // instead of a number of entries copied.
    return entries ? ::GetPaletteEntries(*this, start, count, entries) : 0;
}

UINT CPalette::GetNearestPaletteIndex(COLORREF color) const { return ::GetNearestPaletteIndex(*this, color); }
