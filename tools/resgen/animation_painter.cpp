/*
 * Draws each animation clip as one wide transparent image with its frames side by side. The shape
 * helpers take positions in strip coordinates, so the clip painters add each frame's origin, f *
 * w, before calling them. Nothing clips a shape to its frame: one drawn too far right would show
 * in the next frame. PaintAnimation picks the painter by id, and an id must also be in
 * AnimationIds to be found by code that walks that list.
 */
#include "tools/resgen/animation_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "resources/resource.h"

namespace velt::resgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

void Folder(QPainter& p, QPointF at) {
    p.setPen(QPen(QColor(0x80, 0x60, 0x10), 1));
    p.setBrush(QColor(0xf0, 0xc8, 0x50));
    QPainterPath path;
    path.moveTo(at + QPointF(0, 4));
    path.lineTo(at + QPointF(6, 4));
    path.lineTo(at + QPointF(8, 1));
    path.lineTo(at + QPointF(14, 1));
    path.lineTo(at + QPointF(14, 4));
    path.lineTo(at + QPointF(22, 4));
    path.lineTo(at + QPointF(22, 20));
    path.lineTo(at + QPointF(0, 20));
    path.closeSubpath();
    p.drawPath(path);
}

// The angle turn is in radians. Three meridians stand 60 degrees apart, and each is an ellipse
// whose half width is the cosine of its angle times r. With r = 16 and turn = 0 the half widths
// are 16, 8 and 8; std::abs keeps the third from being negative.
void Globe(QPainter& p, QPointF centre, double r, double turn) {
    QRadialGradient sea(centre - QPointF(r / 3, r / 3), r * 1.3);
    sea.setColorAt(0, QColor(0x9c, 0xe0, 0xff));
    sea.setColorAt(1, QColor(0x10, 0x50, 0xa0));
    p.setPen(QPen(QColor(0x08, 0x30, 0x70), 1));
    p.setBrush(sea);
    p.drawEllipse(centre, r, r);
    // Meridians that move round as the globe turns.
    p.setPen(QPen(QColor(0xff, 0xff, 0xff, 0xc0), 0.8));
    p.setBrush(Qt::NoBrush);
    for (int k = 0; k < 3; ++k) {
        double a = turn + k * kPi / 3;
        double w = std::abs(std::cos(a)) * r;
        p.drawEllipse(centre, w, r);
    }
    p.drawLine(QPointF(centre.x() - r, centre.y()), QPointF(centre.x() + r, centre.y()));
}

void Computer(QPainter& p, QPointF at) {
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(QColor(0xd8, 0xd4, 0xc8));
    p.drawRect(QRectF(at, QSizeF(26, 20)));
    p.setBrush(QColor(0x10, 0x30, 0x60));
    p.drawRect(QRectF(at + QPointF(3, 3), QSizeF(20, 13)));
    p.setBrush(QColor(0xd8, 0xd4, 0xc8));
    p.drawRect(QRectF(at + QPointF(-3, 22), QSizeF(32, 6)));
}

void Sheet(QPainter& p, QPointF at, double angle) {
    // The angle is in degrees and turns the sheet about its own centre, the new origin. Without
    // save and restore the shift and rotation would carry over into everything drawn later in the
    // strip.
    p.save();
    p.translate(at);
    p.rotate(angle);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 0.8));
    p.setBrush(Qt::white);
    QPainterPath path;
    path.moveTo(-5, -7);
    path.lineTo(2, -7);
    path.lineTo(5, -4);
    path.lineTo(5, 7);
    path.lineTo(-5, 7);
    path.closeSubpath();
    p.drawPath(path);
    for (int y = -3; y <= 4; y += 2) p.drawLine(QPointF(-3, y), QPointF(3, y));
    p.restore();
}

Clip Search() {
    constexpr int w = 96, h = 48, n = 12;
    QImage strip(w * n, h, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the strip must be cleared before the shapes are
    // blended onto it.
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int f = 0; f < n; ++f) {
        QPointF origin(f * w, 0);
        for (int k = 0; k < 3; ++k) Folder(p, origin + QPointF(8 + k * 28, 24));
        // The glass moves along the folders and back on an ellipse.
        double a = 2 * kPi * f / n;
        // The angle divides by n, so the last frame stops one step short of the first and the loop
        // closes without a doubled frame. The centre stays within x 18 to 78 and y 14 to 30, which
        // keeps the handle, reaching 15 further plus its round cap of 2, inside the 96 x 48 frame.
        QPointF lens = origin + QPointF(48 + 30 * std::cos(a), 22 + 8 * std::sin(a));
        p.setPen(QPen(QColor(0x50, 0x30, 0x10), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(lens + QPointF(7, 7), lens + QPointF(15, 15));
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
        p.setBrush(QColor(0xc0, 0xe8, 0xff, 0x90));
        p.drawEllipse(lens, 10, 10);
    }
    return Clip{strip, w, n, 100};
}

Clip Transfer() {
    constexpr int w = 160, h = 40, n = 16;
    QImage strip(w * n, h, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int f = 0; f < n; ++f) {
        QPointF origin(f * w, 0);
        Globe(p, origin + QPointF(20, 20), 16, 2 * kPi * f / n);
        Computer(p, origin + QPointF(126, 4));
        // The sheet flies on an arc from the globe to the screen.
        double t = static_cast<double>(f) / (n - 1);
        // Here t divides by n - 1, so frame 0 is at the start and frame 15 exactly at the end. The
        // sine lifts the path by up to 14 pixels midway and by nothing at both ends.
        QPointF from = origin + QPointF(40, 20), to = origin + QPointF(122, 16);
        QPointF at = from + (to - from) * t - QPointF(0, 14 * std::sin(kPi * t));
        // The sheet tilts from -30 to 30 degrees on its way, and being drawn last it passes over
        // the computer.
        Sheet(p, at, -30 + 60 * t);
    }
    return Clip{strip, w, n, 80};
}

}  // namespace

std::vector<int> AnimationIds() { return {IDR_SEARCH_CLIP, IDR_TRANSFER_CLIP}; }

Clip PaintAnimation(int id) {
    switch (id) {
    case IDR_SEARCH_CLIP: return Search();
    case IDR_TRANSFER_CLIP: return Transfer();
    default: return Clip{QImage(), 0, 0, 0};
    }
}

}  // namespace velt::resgen
