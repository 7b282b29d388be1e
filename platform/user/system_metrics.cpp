#include "platform/user/system_metrics.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <cstring>

#include "platform/core/last_error.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/wnd.h"

namespace {

QScreen* Primary() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

int CaptionHeight() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    int h = app && app->style() ? app->style()->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
    return h > 0 ? h : 19;
}

HWND HandleOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (CWnd* c = CWnd::FromWidget(w)) return c->GetSafeHwnd();
    return nullptr;
}

}  // namespace

int GetSystemMetrics(int index) {
    QScreen* screen = Primary();
    QRect full = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    QRect work = screen ? screen->availableGeometry() : full;
    switch (index) {
    case SM_CXSCREEN: return full.width();
    case SM_CYSCREEN: return full.height();
    case SM_CYCAPTION: return CaptionHeight();
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXFULLSCREEN: return work.width();
    case SM_CYFULLSCREEN: return work.height() - CaptionHeight();
    default: return 0;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT, void* param, UINT) {
    if (action != SPI_GETNONCLIENTMETRICS || !param) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* m = static_cast<NONCLIENTMETRICSA*>(param);
    if (m->cbSize != sizeof(NONCLIENTMETRICSA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QScreen* screen = Primary();
    int dpi = screen ? static_cast<int>(screen->logicalDotsPerInchY() + 0.5) : 96;
    QFont font = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::font() : QFont();
    LOGFONTA lf = velt::ui::DescriptionOf(font, dpi);
    // Windows gives character heights (negative) for these fonts.
    if (lf.lfHeight > 0) lf.lfHeight = -lf.lfHeight;
    std::memset(reinterpret_cast<char*>(m) + sizeof m->cbSize, 0, sizeof *m - sizeof m->cbSize);
    m->iBorderWidth = 1;
    m->iScrollWidth = m->iScrollHeight = 16;
    m->iCaptionWidth = m->iCaptionHeight = CaptionHeight();
    m->iSmCaptionWidth = m->iSmCaptionHeight = CaptionHeight() - 4;
    m->iMenuWidth = m->iMenuHeight = CaptionHeight();
    m->lfCaptionFont = m->lfSmCaptionFont = m->lfMenuFont = m->lfStatusFont = m->lfMessageFont = lf;
    return TRUE;
}

HWND GetCapture() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    return HandleOf(QWidget::mouseGrabber());
}

HWND GetForegroundWindow() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    QWidget* active = QApplication::activeWindow();
    return active ? HandleOf(active->window()) : nullptr;
}
