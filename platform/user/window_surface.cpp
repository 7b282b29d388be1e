/*
 * Keeps the client area of a window in an image and lets the Win32 drawing calls work on it
 * through device contexts. Invalid areas gather in the SurfaceWidget until Qt calls paintEvent,
 * which sends WM_PAINT and then copies the image to the screen; BeginPaint takes the gathered area
 * and clips its device context to it. GetDC draws on the same image at other times and asks for a
 * repaint when the drawing ends. Device contexts have to be given back by EndPaint or ReleaseDC,
 * which CPaintDC and CClientDC do in their destructors.
 */
#include "platform/user/window_surface.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <memory>

#include "platform/core/last_error.h"
#include "platform/gdi/dc_device.h"
#include "platform/user/paint_dc.h"
#include "platform/user/wnd.h"

namespace velt::ui {

namespace {

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;

// A device context on a window's pixels: the whole client area (GetDC), or
// the part to paint (BeginPaint).
class WindowDevice : public DcDevice {
public:
    // A null clip means the whole surface. With painting set, End leaves the screen alone, because
    // paintEvent copies the image after the message.
    WindowDevice(SurfaceWidget* surface, QRect clip, bool painting)
        : surface_(surface), clip_(clip), painting_(painting), probe_(1, 1, QImage::Format_RGB32) {}
    ~WindowDevice() override { End(); }

    // Once the widget is gone, measurements go to the one-pixel probe image, so the result is not
    // null.
    QPaintDevice* MetricsDevice() override { return surface_ ? static_cast<QPaintDevice*>(&surface_->Pixels()) : &probe_; }
    // The painter is started on first use and stays open across drawing calls until End. Null when
    // the widget is gone or the painter can't start.
    QPainter* Painter() override {
        if (!surface_) return nullptr;
        if (!painter_.isActive() && painter_.begin(&surface_->Pixels())) {
            if (!clip_.isNull()) painter_.setClipRect(clip_);
            painted_ = true;
        }
        return painter_.isActive() ? &painter_ : nullptr;
    }
    // The painter has to be closed before anyone touches the image directly, so this also ends,
    // and outside WM_PAINT shows, what was drawn so far.
    QImage* Pixels() override {
        End();
        return surface_ ? &surface_->Pixels() : nullptr;
    }
    QRect Clip() const override { return clip_; }
    void Drawn(const QRect& area) override { drawn_ |= area; }
    int Caps(int index) override {
        switch (index) {
        case TECHNOLOGY: return DT_RASDISPLAY;
        case BITSPIXEL: return 32;
        default: return DcDevice::Caps(index);
        }
    }
    // What was drawn reaches the screen: at once outside WM_PAINT, after
    // the message inside it.
    void End() {
        if (painter_.isActive()) painter_.end();
        if (!surface_) return;
        // What the painter touched is not tracked in detail, so the whole clip counts as drawn, or
        // the whole surface without one.
        if (painted_) drawn_ |= clip_.isNull() ? surface_->rect() : clip_;
        painted_ = false;
        if (!painting_ && !drawn_.isNull()) surface_->Show(drawn_);
        drawn_ = QRect();
    }
    SurfaceWidget* Surface() const { return surface_; }

private:
    QPointer<SurfaceWidget> surface_;
    QRect clip_;
    bool painting_;
    QImage probe_;
    QPainter painter_;
    bool painted_ = false;
    QRect drawn_;
};

bool OnUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// A RECT excludes its right and bottom edges, while the corners of a QRect are inside it: {0, 0,
// 10, 5} gives corners (0, 0) and (9, 4), still 10 by 5.
QRect ToQRect(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

}  // namespace

SurfaceWidget::SurfaceWidget(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // Everything on screen comes from the pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage& SurfaceWidget::Pixels() {
    // A new size gets a new image: white, with the old pixels kept at the top left. It is at least
    // 1 by 1, since an empty QImage is null and can't be painted on. References got earlier see
    // the new image, as the member itself is assigned.
    if (pixels_.size() != size()) {
        QImage grown(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        grown.fill(Qt::white);
        if (!pixels_.isNull()) {
            QPainter p(&grown);
            p.drawImage(0, 0, pixels_);
        }
        pixels_ = std::move(grown);
    }
    return pixels_;
}

void SurfaceWidget::Invalidate(const QRect& rect, bool erase) {
    QRect r = rect & QRect(QPoint(0, 0), size());
    if (r.isEmpty()) return;
    invalid_ += r;
    // Stays set until the update is taken: a later call without erase does not cancel an earlier
    // one with it.
    erase_ = erase_ || erase;
    update(r);
}

QRect SurfaceWidget::TakeUpdate(bool* erase) {
    // One rectangle round all invalid parts: two small ones in opposite corners make nearly the
    // whole window be painted.
    QRect r = invalid_.boundingRect();
    if (erase) *erase = erase_;
    invalid_ = QRegion();
    erase_ = false;
    return r;
}

void SurfaceWidget::paintEvent(QPaintEvent* event) {
    Pixels();
    QRect painted;
    // When Qt only needs the screen refreshed, nothing is invalid and the stored pixels are copied
    // without a WM_PAINT.
    if (!invalid_.isEmpty()) {
        painted = invalid_.boundingRect();
        if (CWnd* w = CWnd::FromWidget(this)) {
            QPointer<SurfaceWidget> guard(this);
            inPaint_ = true;
            w->SendMessage(WM_PAINT);
            // The handler may have destroyed the window; no member may be touched then.
            if (!guard) return;
            inPaint_ = false;
        }
        // A handler that did not paint has had its chance; Windows would ask
        // again and again.
        invalid_ = QRegion();
        erase_ = false;
    }
    QPainter p(this);
    p.drawImage(event->rect(), pixels_, event->rect());
    // WM_PAINT may have drawn more than Qt asked for in this event. The rest gets an event of its
    // own, which finds nothing invalid and just copies.
    QRegion rest = QRegion(painted) - event->region();
    if (!rest.isEmpty()) update(rest);
}

void SurfaceWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Pixels();
    Invalidate(rect(), true);
}

void SurfaceWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Invalidate(rect(), true);
}

void SurfaceWidget::Mouse(unsigned message, QMouseEvent* event) {
    CWnd* w = CWnd::FromWidget(this);
    if (!w) return;
    WPARAM keys = 0;
    // Qt reports the buttons as they are after the event, so the released button is missing from
    // keys in WM_LBUTTONUP.
    if (event->buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
    if (event->buttons() & Qt::RightButton) keys |= MK_RBUTTON;
    QPoint p = event->position().toPoint();
    // Positions left of or above the window are negative and wrap in the WORD: -5 travels as
    // 0xFFFB, so handlers must read each half as a signed 16-bit number.
    w->SendMessage(message, keys, MAKELPARAM(static_cast<WORD>(p.x()), static_cast<WORD>(p.y())));
}

void SurfaceWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Mouse(WM_LBUTTONDOWN, event);
    if (event->button() == Qt::RightButton) Mouse(WM_RBUTTONDOWN, event);
}

void SurfaceWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) Mouse(WM_LBUTTONUP, event);
    if (event->button() == Qt::RightButton) Mouse(WM_RBUTTONUP, event);
}

void SurfaceWidget::mouseMoveEvent(QMouseEvent* event) { Mouse(WM_MOUSEMOVE, event); }

SurfaceWidget* SurfaceOf(HWND window) {
    CWnd* w = CWnd::FromHandle(window);
    return w ? dynamic_cast<SurfaceWidget*>(w->GetWidget()) : nullptr;
}

}  // namespace velt::ui

using velt::ui::SurfaceOf;
using velt::ui::SurfaceWidget;

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    SurfaceWidget* s = SurfaceOf(window);
    if (!s || !paint) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    bool erase = false;
    QRect r = s->TakeUpdate(&erase);
    // An empty update still gets a device context, clipped to nothing.
    QRect clip = r.isEmpty() ? QRect(-1, -1, 1, 1) : r;
    HDC dc = velt::ui::NewDC(std::make_unique<velt::ui::WindowDevice>(s, clip, true));
    paint->hdc = dc;
    // QRect::right() is the last column inside: 20 pixels from 10 end at 29, and rcPaint.right
    // becomes 30.
    paint->rcPaint = r.isEmpty() ? RECT{0, 0, 0, 0} : RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    if (erase) {
        CWnd* w = CWnd::FromHandle(window);
        // The framework's windows have no class background: nothing erases
        // unless a handler does, and then the flag is clear.
        paint->fErase = w && w->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)) ? FALSE : TRUE;
    }
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!paint || !velt::ui::DeviceOf(paint->hdc)) return FALSE;
    return DeleteDC(paint->hdc);
}

// A null handle fails like an unknown one: no device context for the whole screen is made here.
HDC GetDC(HWND window) {
    SurfaceWidget* s = SurfaceOf(window);
    if (!s) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return velt::ui::NewDC(std::make_unique<velt::ui::WindowDevice>(s, QRect(), false));
}

int ReleaseDC(HWND, HDC dc) {
    // Device contexts of other kinds, such as memory ones, fail the cast and are left alone.
    auto* d = dynamic_cast<velt::ui::WindowDevice*>(velt::ui::DeviceOf(dc));
    if (!d) return 0;
    return DeleteDC(dc) ? 1 : 0;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    if (!velt::ui::OnUiThread()) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return FALSE;
        // The window is looked up again on its own thread: it may be gone by then.
        bool whole = rect == nullptr;
        // Copied, because the caller's rectangle may be gone when the queued call runs. TRUE then
        // means queued, not done.
        RECT r = whole ? RECT{} : *rect;
        QMetaObject::invokeMethod(
            app, [window, whole, r, erase] { InvalidateRect(window, whole ? nullptr : &r, erase); },
            Qt::QueuedConnection);
        return TRUE;
    }
    CWnd* w = CWnd::FromHandle(window);
    QWidget* widget = w ? w->GetWidget() : nullptr;
    if (!widget) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    QRect r = rect ? velt::ui::ToQRect(*rect) : widget->rect();
    // Other Qt widgets paint themselves, so for them a plain update is enough and erase has no
    // use.
    if (auto* s = dynamic_cast<SurfaceWidget*>(widget))
        s->Invalidate(r, erase != FALSE);
    else
        widget->update(r);
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    CWnd* w = CWnd::FromHandle(window);
    if (!w) return FALSE;
    w->UpdateWindow();
    return TRUE;
}

CPaintDC::CPaintDC(CWnd* window) : window_(window ? window->GetSafeHwnd() : nullptr) {
    Attach(BeginPaint(window_, &m_ps));
}

CPaintDC::~CPaintDC() {
    // Detach takes the handle from the base class first, so the device context is deleted once, by
    // EndPaint. After a failed BeginPaint there is nothing to end.
    if (Detach()) EndPaint(window_, &m_ps);
}

CClientDC::CClientDC(CWnd* window) : window_(window ? window->GetSafeHwnd() : nullptr) { Attach(GetDC(window_)); }

CClientDC::~CClientDC() {
    // Deleting the device is what puts the drawing on the screen.
    if (HDC dc = Detach()) ReleaseDC(window_, dc);
}
