// The widget behind a window that CWnd::Create makes: its pixels live in an
// image of its own, which WM_PAINT (and any window device context) draws on
// and which the screen shows. Mouse input becomes WM_LBUTTONDOWN,
// WM_LBUTTONUP and WM_MOUSEMOVE.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include "platform/core/wintypes.h"

namespace velt::ui {

class SurfaceWidget : public QWidget {
public:
    explicit SurfaceWidget(QWidget* parent);

    // The window's pixels, the size of the widget.
    QImage& Pixels();
    // Adds to what the next WM_PAINT paints.
    void Invalidate(const QRect& rect, bool erase);
    // BeginPaint: the part to paint, which counts as painted from now on.
    QRect TakeUpdate(bool* erase);
    bool InPaint() const { return inPaint_; }
    // Shows pixels drawn outside WM_PAINT.
    void Show(const QRect& rect) { update(rect); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Mouse(unsigned message, QMouseEvent* event);

    QImage pixels_;
    QRegion invalid_;
    bool erase_ = false;
    bool inPaint_ = false;
};

// The surface behind a window handle of ours; null for other windows.
SurfaceWidget* SurfaceOf(HWND window);

}  // namespace velt::ui
