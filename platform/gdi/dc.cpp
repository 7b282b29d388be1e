/*
 * Implements Windows device contexts on top of Qt. A context handle is the address of a DcDevice,
 * which a process-wide map owns until DeleteDC erases it. The C-style calls look the device up,
 * measure text against its metrics device and draw through its painter when it has one. Memory
 * contexts draw on the bitmap selected into them, while documents and pages are passed to the
 * device's own methods. CDC wraps one handle, deletes it when destroyed, and remembers the font
 * and bitmap wrappers selected through it.
 */
#include "platform/gdi/dc.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/core/last_error.h"
#include "platform/gdi/dc_device.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/screen_text.h"

namespace velt::ui {

namespace {

// Maps each handle to the device it owns. Erasing an entry destroys the device, so pointers
// obtained from DeviceOf must not be used after that.
std::unordered_map<void*, std::unique_ptr<DcDevice>>& Devices() {
    static std::unordered_map<void*, std::unique_ptr<DcDevice>> devices;
    return devices;
}

// Falls back to 96 when there is no GUI application or no screen. Adding 0.5 rounds to the nearest
// whole number, so 95.6 gives 96.
int ScreenDpi() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QScreen* screen = app ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
}

// Multiplies in 64 bits and rounds halves away from zero: 5 * 1 / 2 gives 3, and -5 * 1 / 2 gives
// -3. A zero divisor gives -1. The rounding assumes a positive c.
int MulDiv(int a, int b, int c) {
    long long p = static_cast<long long>(a) * b;
    return c ? static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c) : -1;
}

QColor Color(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A memory device context: draws on the bitmap selected into it.
class ImageDevice : public DcDevice {
public:
    ImageDevice() : probe_(1, 1, QImage::Format_RGB32) {
        defaultFont = DescriptionOf(QtFont(LOGFONTA{}, ScreenDpi()), ScreenDpi());
    }
    ~ImageDevice() override { End(); }

    // Without a bitmap, the one-pixel probe stands in, so text can still be measured.
    QPaintDevice* MetricsDevice() override { return image_ ? static_cast<QPaintDevice*>(image_) : &probe_; }
    // The painter is opened at the first drawing call and stays open for later ones. Null means
    // there is no bitmap or that painting on it could not start.
    QPainter* Painter() override {
        if (!image_) return nullptr;
        if (!painter_.isActive()) painter_.begin(image_);
        return painter_.isActive() ? &painter_ : nullptr;
    }
    int Caps(int index) override {
        switch (index) {
        case TECHNOLOGY: return DT_RASDISPLAY;
        case HORZRES: return image_ ? image_->width() : 1;
        case VERTRES: return image_ ? image_->height() : 1;
        case BITSPIXEL: return 32;
        default: return DcDevice::Caps(index);
        }
    }
    // A handle with no image is refused before anything changes. The painter is ended before the
    // switch because it is still attached to the old image. Null leaves the device without a
    // surface.
    bool SelectBitmap(HBITMAP b) override {
        QImage* image = b ? BitmapImage(b) : nullptr;
        if (b && !image) return false;
        End();
        image_ = image;
        return true;
    }
    // Ends the painter first, so the caller can use the image without a painter still active on
    // it. The next drawing call opens it again.
    QImage* Pixels() override {
        End();
        return image_;
    }

private:
    void End() {
        if (painter_.isActive()) painter_.end();
    }
    QImage probe_;
    QImage* image_ = nullptr;
    QPainter painter_;
};

}  // namespace

// A new context starts with a black pen and a white brush, as on Windows.
DcDevice::DcDevice()
    : pen(static_cast<HPEN>(GetStockObject(BLACK_PEN))),
      brush(static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))),
      palette(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE))) {}

DcDevice::~DcDevice() = default;

int DcDevice::Caps(int index) {
    QPaintDevice* d = MetricsDevice();
    switch (index) {
    case LOGPIXELSX: return d->logicalDpiX();
    case LOGPIXELSY: return d->logicalDpiY();
    case HORZRES: return d->width();
    case VERTRES: return d->height();
    case HORZSIZE: return d->widthMM();
    case VERTSIZE: return d->heightMM();
    case PHYSICALWIDTH: return d->width();
    case PHYSICALHEIGHT: return d->height();
    case PLANES: return 1;
    case BITSPIXEL: return d->depth();
    // Windows reports -1 for devices with more than 8 bits per pixel.
    case NUMCOLORS: return -1;
    default: return 0;
    }
}

// With no font selected, or one whose description cannot be found, the device's default font is
// used. The size follows the vertical resolution of the metrics device, so it can change with the
// surface.
QFont DcDevice::CurrentFont() {
    const LOGFONTA* f = font ? FontDescription(font) : nullptr;
    return QtFont(f ? *f : defaultFont, MetricsDevice()->logicalDpiY());
}

DcDevice* DeviceOf(HDC dc) {
    auto it = Devices().find(dc);
    return it == Devices().end() ? nullptr : it->second.get();
}

HDC NewDC(std::unique_ptr<DcDevice> device) {
    // The address is taken before the move, which leaves the unique_ptr empty.
    void* handle = device.get();
    Devices()[handle] = std::move(device);
    return static_cast<HDC>(handle);
}

}  // namespace velt::ui

using velt::ui::DcDevice;
using velt::ui::DeviceOf;

namespace {

// Unlike DeviceOf, this also sets the last error, so the calls below need only return their own
// failure value.
DcDevice* Device(HDC dc) {
    DcDevice* d = DeviceOf(dc);
    if (!d) SetLastError(ERROR_INVALID_HANDLE);
    return d;
}

// A negative count means the text is zero-terminated. Otherwise exactly count bytes are copied,
// zero bytes included, and the caller must supply that many.
std::string Counted(LPCSTR text, int count) {
    if (!text) return {};
    return count < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(count));
}

QFontMetrics Metrics(DcDevice* d) { return QFontMetrics(d->CurrentFont(), d->MetricsDevice()); }

}  // namespace

HDC CreateCompatibleDC(HDC) { return velt::ui::NewDC(std::make_unique<velt::ui::ImageDevice>()); }

BOOL DeleteDC(HDC dc) {
    DcDevice* d = Device(dc);
    if (!d) return FALSE;
    // An open document is aborted and the bitmap released while the device still exists. Clearing
    // the bitmap's mark comes before the erase, because d dangles afterwards.
    if (d->HasDocument()) d->AbortDoc();
    d->SelectBitmap(nullptr);
    velt::ui::MarkSelected(d->bitmap, false);
    velt::ui::Devices().erase(dc);
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
    DcDevice* d = Device(dc);
    return d ? d->Caps(index) : 0;
}

int StartDocA(HDC dc, const DOCINFOA* info) {
    DcDevice* d = Device(dc);
    // A second document cannot start until the current one has ended or been aborted.
    if (!d || d->HasDocument()) return SP_ERROR;
    std::string name = info && info->lpszDocName ? info->lpszDocName : "";
    std::string output = info && info->lpszOutput ? info->lpszOutput : "";
    return d->StartDoc(name, output);
}

int StartPage(HDC dc) {
    DcDevice* d = Device(dc);
    return d ? d->StartPage() : SP_ERROR;
}

int EndPage(HDC dc) {
    DcDevice* d = Device(dc);
    return d ? d->EndPage() : SP_ERROR;
}

int EndDoc(HDC dc) {
    DcDevice* d = Device(dc);
    return d ? d->EndDoc() : SP_ERROR;
}

int AbortDoc(HDC dc) {
    DcDevice* d = Device(dc);
    return d ? d->AbortDoc() : SP_ERROR;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
    DcDevice* d = Device(dc);
    if (!d || !text) return FALSE;
    std::string s = Counted(text, count);
    // The device is given the text even when it has no painter to draw it.
    d->Text(x, y, s);
    QPainter* p = d->Painter();
    if (!p) return TRUE;  // nothing to draw on: Windows draws nowhere too
    QFont font = d->CurrentFont();
    p->setFont(font);
    QFontMetrics fm(font, p->device());
    QString screen = velt::ui::ToScreen(s);
    // The background goes first, or it would cover the text.
    if (d->bkMode == OPAQUE)
        p->fillRect(QRect(x, y, fm.horizontalAdvance(screen), fm.ascent() + fm.descent()), velt::ui::Color(d->bkColor));
    p->setPen(velt::ui::Color(d->textColor));
    // y is the top of the text, whereas Qt draws from the baseline. With y 10 and an ascent of 12,
    // the baseline is at 22.
    p->drawText(QPoint(x, y + fm.ascent()), screen);
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* tm) {
    DcDevice* d = Device(dc);
    if (!d || !tm) return FALSE;
    *tm = TEXTMETRICA{};
    // A device with fixed metrics fills the structure itself, and no Qt font is consulted.
    if (d->FixedMetrics(tm)) return TRUE;
    QFont font = d->CurrentFont();
    QFontMetrics fm(font, d->MetricsDevice());
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    tm->tmHeight = fm.ascent() + fm.descent();
    tm->tmExternalLeading = std::max(0, fm.leading());
    // pixelSize is -1 for a font set in points, so the resolved font is asked instead. A height of
    // 16 with an em of 13 then gives an internal leading of 3.
    int em = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    tm->tmInternalLeading = std::max(0, static_cast<int>(tm->tmHeight) - em);
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    tm->tmWeight = font.weight();
    tm->tmItalic = font.italic() ? 1 : 0;
    tm->tmUnderlined = font.underline() ? 1 : 0;
    tm->tmStruckOut = font.strikeOut() ? 1 : 0;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = '?';
    tm->tmBreakChar = ' ';
    tm->tmDigitizedAspectX = d->Caps(LOGPIXELSX);
    tm->tmDigitizedAspectY = d->Caps(LOGPIXELSY);
    // Despite its name, this bit is set for fonts of variable pitch, as Windows defines it.
    tm->tmPitchAndFamily = QFontInfo(font).fixedPitch() ? 0 : TMPF_FIXED_PITCH;
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size) {
    DcDevice* d = Device(dc);
    if (!d || !size) return FALSE;
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    std::string s = Counted(text, count);
    // With fixed metrics the width is the byte count times the average width: 5 bytes at 8 units
    // make 40. Other devices measure the converted text in the current font.
    if (d->FixedMetrics(&tm)) {
        *size = SIZE{static_cast<LONG>(s.size()) * tm.tmAveCharWidth, tm.tmHeight};
        return TRUE;
    }
    *size = SIZE{Metrics(d).horizontalAdvance(velt::ui::ToScreen(s)), tm.tmHeight};
    return TRUE;
}

int DrawTextA(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format) {
    DcDevice* d = Device(dc);
    if (!d || !rect) return 0;
    std::string s = Counted(text, count);
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    // Vertical centring and bottom alignment count only for single-line text; otherwise the text
    // starts at the top.
    if (format & DT_SINGLELINE)
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    else
        flags |= Qt::AlignTop;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
    // Unless DT_NOPREFIX is given, "&" marks the following character as a mnemonic.
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    QString screen = velt::ui::ToScreen(s);
    // A line break becomes one space: "a\r\nb" turns into "a b".
    if (format & DT_SINGLELINE) screen.replace(u'\n', u' ').remove(u'\r');
    QRect r(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    QFontMetrics fm = Metrics(d);
    // Shortened before the bounds are taken, so that the returned height and the background match
    // what is drawn.
    if (format & DT_END_ELLIPSIS) screen = fm.elidedText(screen, Qt::ElideRight, r.width(), flags);
    QRect bound = fm.boundingRect(r.isEmpty() && (format & DT_CALCRECT) ? QRect(r.topLeft(), QSize(0x7FFF, 0x7FFF)) : r,
                                  flags, screen);
    // Measuring moves only the right and bottom edges and returns before anything reaches the
    // device. With left 10 and a text width of 50, right becomes 60.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + bound.width();
        rect->bottom = rect->top + bound.height();
        return bound.height();
    }
    // The device gets the text as it was passed in, before line breaks were replaced or an
    // ellipsis was added.
    d->Text(rect->left, rect->top, s);
    if (QPainter* p = d->Painter()) {
        p->setFont(d->CurrentFont());
        p->setPen(velt::ui::Color(d->textColor));
        if (d->bkMode == OPAQUE) p->fillRect(bound.intersected(r), velt::ui::Color(d->bkColor));
        p->drawText(r, flags, screen);
    }
    return bound.height();
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DcDevice* d = Device(dc);
    if (!d) return nullptr;
    // Null is taken as a font here, so it cannot be used to deselect a bitmap, pen or brush.
    if (!object || velt::ui::FontDescription(static_cast<HFONT>(object))) {
        // Null puts the device's own font back (our stand-in for the stock objects).
        HGDIOBJ previous = d->font;
        d->font = static_cast<HFONT>(object);
        return previous;
    }
    switch (velt::ui::KindOf(object)) {
    case velt::ui::GdiKind::Pen: return std::exchange(d->pen, static_cast<HPEN>(object));
    case velt::ui::GdiKind::Brush: return std::exchange(d->brush, static_cast<HBRUSH>(object));
    default: break;
    }
    if (velt::ui::BitmapImage(static_cast<HBITMAP>(object))) {
        HGDIOBJ previous = d->bitmap;
        // The marks change only after the device accepts the bitmap, so a refusal leaves the old
        // one selected and marked. Unmarking comes before marking, so selecting the same bitmap
        // again leaves it marked.
        if (!d->SelectBitmap(static_cast<HBITMAP>(object))) return nullptr;
        velt::ui::MarkSelected(d->bitmap, false);
        d->bitmap = static_cast<HBITMAP>(object);
        velt::ui::MarkSelected(d->bitmap, true);
        return previous;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    DcDevice* d = Device(dc);
    if (!d) return CLR_NONE;
    return std::exchange(d->textColor, color);
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    DcDevice* d = Device(dc);
    if (!d) return CLR_NONE;
    return std::exchange(d->bkColor, color);
}

int SetBkMode(HDC dc, int mode) {
    DcDevice* d = Device(dc);
    // An unknown mode changes nothing and returns 0, which is neither of the two valid modes.
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return std::exchange(d->bkMode, mode);
}

// --- CDC -----------------------------------------------------------------

CDC::~CDC() { DeleteDC(); }

// Refuses when a context is already held or the handle is unknown, and leaves this object
// unchanged.
BOOL CDC::Attach(HDC dc) {
    if (m_hDC || !DeviceOf(dc)) return FALSE;
    m_hDC = dc;
    return TRUE;
}

// The caller takes over the handle, and the destructor then has nothing to delete.
HDC CDC::Detach() { return std::exchange(m_hDC, nullptr); }

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    font_ = nullptr;
    bitmap_ = nullptr;
    pen_ = nullptr;
    brush_ = nullptr;
    palette_ = nullptr;
    // Detach empties m_hDC before the context is deleted, so a repeated call, such as the
    // destructor's, returns at once.
    return ::DeleteDC(Detach());
}

BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }

int CDC::GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

int CDC::StartDoc(LPCSTR docName) {
    DOCINFOA info{static_cast<int>(sizeof(DOCINFOA)), docName, nullptr, nullptr, 0};
    return StartDocA(m_hDC, &info);
}

int CDC::StartDoc(DOCINFOA* info) { return StartDocA(m_hDC, info); }
int CDC::StartPage() { return ::StartPage(m_hDC); }
int CDC::EndPage() { return ::EndPage(m_hDC); }
int CDC::EndDoc() { return ::EndDoc(m_hDC); }
int CDC::AbortDoc() { return ::AbortDoc(m_hDC); }

BOOL CDC::GetTextMetrics(TEXTMETRICA* metrics) const { return GetTextMetricsA(m_hDC, metrics); }

SIZE CDC::GetTextExtent(LPCSTR text, int count) const {
    // Stays zero when the context or its device is missing.
    SIZE size{0, 0};
    GetTextExtentPoint32A(m_hDC, text, count, &size);
    return size;
}

SIZE CDC::GetTextExtent(const std::string& text) const {
    // Passing the length keeps zero bytes inside the string from ending the text early.
    return GetTextExtent(text.data(), static_cast<int>(text.size()));
}

BOOL CDC::TextOut(int x, int y, LPCSTR text, int count) { return TextOutA(m_hDC, x, y, text, count); }

BOOL CDC::TextOut(int x, int y, const std::string& text) {
    return TextOutA(m_hDC, x, y, text.data(), static_cast<int>(text.size()));
}

int CDC::DrawText(LPCSTR text, int count, LPRECT rect, UINT format) {
    return DrawTextA(m_hDC, text, count, rect, format);
}

int CDC::DrawText(const std::string& text, LPRECT rect, UINT format) {
    return DrawTextA(m_hDC, text.data(), static_cast<int>(text.size()), rect, format);
}

// Returns the previous wrapper, which is null the first time. Passing that null back later
// restores the device's own font.
CFont* CDC::SelectObject(CFont* font) {
    CFont* previous = font_;
    ::SelectObject(m_hDC, font ? font->GetSafeHandle() : nullptr);
    font_ = font;
    return previous;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    CBitmap* previous = bitmap_;
    // Null has to be handled here, because the global SelectObject would take it as a request for
    // the default font. The device lets go of the image before the bitmap loses its mark.
    if (bitmap) {
        ::SelectObject(m_hDC, bitmap->GetSafeHandle());
    } else if (DcDevice* d = DeviceOf(m_hDC)) {
        // Null: the device's own (empty) bitmap again.
        d->SelectBitmap(nullptr);
        velt::ui::MarkSelected(d->bitmap, false);
        d->bitmap = nullptr;
    }
    bitmap_ = bitmap;
    return previous;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
COLORREF CDC::SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
COLORREF CDC::SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
    if (rect) FillSolidRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, color);
}

// The colour stays set even when there is no painter, so later opaque text uses it as its
// background.
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    DcDevice* d = DeviceOf(m_hDC);
    if (!d) return;
    // As MFC does it: the background colour becomes the fill's.
    d->bkColor = color;
    if (QPainter* p = d->Painter()) p->fillRect(QRect(x, y, cx, cy), velt::ui::Color(color));
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, width, height, source ? source->m_hDC : nullptr, xSource, ySource, rop);
}

BOOL CFont::CreatePointFont(int pointSize, LPCSTR faceName, CDC* dc) {
    int dpi = dc && dc->m_hDC ? dc->GetDeviceCaps(LOGPIXELSY) : velt::ui::ScreenDpi();
    LOGFONTA f{};
    // pointSize is in tenths of a point, and an inch has 720 of those. At 96 dpi a size of 100
    // gives 9600 / 720, rounded to 13. The negative sign asks for that em height rather than a
    // cell height.
    f.lfHeight = -std::abs(velt::ui::MulDiv(pointSize, dpi, 720));
    f.lfWeight = FW_NORMAL;
    // f starts zeroed and its last byte is never written, so a long name is cut but still
    // terminated.
    if (faceName) std::strncpy(f.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&f);
}
