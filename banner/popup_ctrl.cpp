#include "banner/popup_ctrl.h"

#include <cstring>

#include "platform/gdi/dc.h"
#include "platform/user/paint_dc.h"
#include "platform/user/system_metrics.h"
#include "platform/user/win_app.h"
#include "platform/user/window_class.h"
#include "platform/user/window_styles.h"

namespace {

// Shared by all popups of the process: registering a class name a second time fails, so only the
// first Create does it.
bool g_classRegistered = false;

// The status-bar font of the system: its height in tenths of a point and
// its face.
bool StatusFont(int* size, std::string* face) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    int dpi = screen.GetDeviceCaps(LOGPIXELSY);
    // The height in pixels, negative in a LOGFONT for a character height, is turned into points:
    // -12 at 96 dpi gives 864 / 96 = 9 and so 90 tenths. The division drops fractions before the
    // factor 10, so sizes are whole points; a resolution of 0 would divide by zero.
    if (dpi <= 0) dpi = 96;
    *size = 10 * (-72 * metrics.lfStatusFont.lfHeight / dpi);
    *face = std::string(metrics.lfStatusFont.lfFaceName, strnlen(metrics.lfStatusFont.lfFaceName, LF_FACESIZE));
    return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPopupCtrl, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CPopupCtrl::CPopupCtrl() {
    // No window exists yet, so these two calls only fill in the fields and build the font.
    SetColors(POPUP_SYSTEM_COLOUR, POPUP_SYSTEM_COLOUR, POPUP_SYSTEM_COLOUR);
    SetFont(POPUP_SYSTEM_SIZE, POPUP_DEFAULT_FACE);
}

CPopupCtrl::~CPopupCtrl() {
    // Destroys the window while font_ and the other members still exist.
    if (GetSafeHwnd()) DestroyWindow();
}

BOOL CPopupCtrl::Create(CWnd* owner, DWORD style) {
    if (!g_classRegistered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = AfxGetApp() ? AfxGetApp()->m_hInstance : nullptr;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = kClassName;
        if (!RegisterClassA(&wc)) return FALSE;
        g_classRegistered = true;
    }
    // The window starts without any extent; Show gives it its size and place.
    RECT place{0, 0, 0, 0};
    if (!CWnd::CreateEx(0, kClassName, "", WS_POPUP | style, place, owner, 0)) return FALSE;
    owner_ = owner;
    return TRUE;
}

void CPopupCtrl::Refit() {
    // Marks the old area before the window moves; the second call, after the move, also has the
    // background erased at the new size.
    Invalidate(FALSE);
    SizeToText();
    Reposition();
    Invalidate(TRUE);
}

void CPopupCtrl::SetText(const std::string& text) {
    // Unchanged text costs no repaint. A hidden window just stores the new text, as Show measures
    // it anyway.
    if (text == text_) return;
    text_ = text;
    if (GetSafeHwnd() && IsWindowVisible()) Refit();
}

void CPopupCtrl::SetColors(COLORREF text, COLORREF back, COLORREF frame) {
    if (text != POPUP_NO_CHANGE) textColour_ = text == POPUP_SYSTEM_COLOUR ? GetSysColor(COLOR_INFOTEXT) : text;
    if (back != POPUP_NO_CHANGE) backColour_ = back == POPUP_SYSTEM_COLOUR ? GetSysColor(COLOR_INFOBK) : back;
    // The system's background brings the black frame with it, whatever frame was passed. System
    // colours are looked up here once; unlike the font, they are not renewed by Show.
    if (back == POPUP_SYSTEM_COLOUR)
        frameColour_ = RGB(0, 0, 0);
    else if (frame != POPUP_NO_CHANGE)
        frameColour_ = frame;
    if (GetSafeHwnd() && IsWindowVisible()) Invalidate(FALSE);
}

void CPopupCtrl::SetFont(int size, const char* face) {
    std::string faceText = face ? face : "";
    int systemSize = 0;
    std::string systemFace;
    // One query serves both size and face. If it fails, the current values stay, but the system
    // flags are set all the same, so the next Show asks again.
    bool needSystem = size == POPUP_SYSTEM_SIZE || faceText == POPUP_DEFAULT_FACE;
    bool haveSystem = needSystem && StatusFont(&systemSize, &systemFace);
    if (size == POPUP_SYSTEM_SIZE) {
        size = haveSystem ? systemSize : fontSize_;
        sizeFromSystem_ = true;
    } else if (size == POPUP_KEEP_SIZE) {
        // Keeping the size leaves sizeFromSystem_ as it was, and the face below works alike; Show
        // relies on this to renew just the part that follows the system.
        size = fontSize_;
    } else {
        sizeFromSystem_ = false;
    }
    if (faceText == POPUP_DEFAULT_FACE) {
        faceText = haveSystem ? systemFace : faceName_;
        faceFromSystem_ = true;
    } else if (faceText == POPUP_KEEP_FACE) {
        faceText = faceName_;
    } else {
        faceFromSystem_ = false;
    }
    // Show comes through here each time the font follows the system, so an unchanged font is not
    // rebuilt. A missing font_ is tried again.
    if (size == fontSize_ && faceText == faceName_ && font_) return;
    fontSize_ = size;
    faceName_ = faceText;
    font_ = std::make_unique<CFont>();
    // Without a font, measuring and painting both fall back to the one the device context already
    // has.
    if (!font_->CreatePointFont(fontSize_, faceName_.c_str())) font_.reset();
    if (font_ && GetSafeHwnd() && IsWindowVisible()) Refit();
}

void CPopupCtrl::Show(bool show, const POINT* point) {
    // The anchor is stored even when hiding or before Create, so a later Show without a point uses
    // it.
    if (point) {
        anchorX_ = point->x;
        anchorY_ = point->y;
    }
    if (!GetSafeHwnd()) return;
    if (!show) {
        ShowWindow(SW_HIDE);
        return;
    }
    // Follow changes of the system's font since the last show.
    if (sizeFromSystem_ || faceFromSystem_)
        SetFont(sizeFromSystem_ ? POPUP_SYSTEM_SIZE : POPUP_KEEP_SIZE,
                faceFromSystem_ ? POPUP_DEFAULT_FACE : POPUP_KEEP_FACE);
    SizeToText();
    Reposition();
    ShowWindow(SW_SHOWNOACTIVATE);
}

void CPopupCtrl::SizeToText() {
    if (!GetSafeHwnd()) return;
    CClientDC dc(this);
    // The extent depends on the selected font. The old one is put back because font_ outlives this
    // context and may be replaced by SetFont.
    CFont* old = font_ ? dc.SelectObject(font_.get()) : nullptr;
    SIZE extent = dc.GetTextExtent(text_);
    if (font_) dc.SelectObject(old);
    MoveWindow(anchorX_, anchorY_, extent.cx + 6, extent.cy + 2);
}

void CPopupCtrl::Reposition() {
    if (!GetSafeHwnd()) return;
    RECT client{};
    GetClientRect(&client);
    LONG w = client.right - client.left;
    LONG h = client.bottom - client.top;
    LONG cy = GetSystemMetrics(SM_CYCURSOR);
    LONG sw = GetSystemMetrics(SM_CXFULLSCREEN);
    LONG sh = GetSystemMetrics(SM_CYFULLSCREEN);
    LONG x = anchorX_;
    if (sw < x + w) x = sw - w;
    // With a cursor height of 32 the offset is 21: for an anchor at y 740, a height of 15 and a
    // screen of 745, the lower edge would be 776, so the window moves up to 725.
    LONG y = anchorY_ + (2 * cy) / 3;
    if (sh < y + h) y = anchorY_ - h;
    MoveWindow(x, y, w, h);
}

void CPopupCtrl::OnPaint() {
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    CPen pen(PS_SOLID, 1, frameColour_);
    CBrush brush(backColour_);
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&brush);
    dc.Rectangle(&client);
    COLORREF oldText = dc.SetTextColor(textColour_);
    int oldMode = dc.SetBkMode(TRANSPARENT);
    CFont* oldFont = font_ ? dc.SelectObject(font_.get()) : nullptr;
    dc.DrawText(text_, &client, DT_CENTER);
    // Pen and brush are destroyed before dc, which was declared first, so the old objects must be
    // selected again by the end.
    if (font_) dc.SelectObject(oldFont);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}
