/*
 * Draws the icons as vector shapes on a square of 32 units, which PaintIcon scales to the wanted
 * pixel size, so one set of coordinates serves every size. Later shapes cover earlier ones, so the
 * order of drawing is part of the picture.
 */
#include "tools/resgen/icon_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "resources/resource.h"

namespace velt::resgen {

namespace {

// Drawn on a 32-unit grid, scaled to the size.
void PaintUpdateBox(QPainter& p) {
    // The box.
    QLinearGradient body(0, 12, 0, 30);
    body.setColorAt(0, QColor(0x3a, 0x6e, 0xc8));
    body.setColorAt(1, QColor(0x1c, 0x3a, 0x7a));
    p.setPen(QPen(QColor(0x10, 0x20, 0x48), 1.2));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3, 13, 26, 16), 2.5, 2.5);
    // Its open top.
    p.setBrush(QColor(0x12, 0x24, 0x50));
    // The opening spans x 8 to 24, the same as the arrow head, whose tip at y 20 then reaches over
    // the box front.
    p.drawRect(QRectF(8, 13, 16, 3));
    // The arrow.
    QPolygonF arrow;
    arrow << QPointF(13, 2) << QPointF(19, 2) << QPointF(19, 11) << QPointF(24, 11) << QPointF(16, 20)
          << QPointF(8, 11) << QPointF(13, 11);
    QLinearGradient green(0, 2, 0, 20);
    green.setColorAt(0, QColor(0x8c, 0xe0, 0x5a));
    green.setColorAt(1, QColor(0x2e, 0x9a, 0x2a));
    p.setPen(QPen(QColor(0x1a, 0x5a, 0x18), 1.2));
    p.setBrush(green);
    p.drawPolygon(arrow);
    // A label on the box.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf0, 0xf0, 0xf0));
    // The label starts at y 22 to stay clear of the arrow's tip.
    p.drawRect(QRectF(9, 22, 14, 4));
}

void PaintHourglass(QPainter& p) {
    QColor wood(0x8a, 0x58, 0x22);
    QColor glass(0xe6, 0xf2, 0xff);
    QColor sand(0xe8, 0xb8, 0x40);
    // The glass: two bulbs meeting at the waist.
    QPainterPath bulbs;
    bulbs.moveTo(8, 5);
    bulbs.lineTo(24, 5);
    bulbs.cubicTo(24, 12, 17, 14, 17, 16);
    bulbs.cubicTo(17, 18, 24, 20, 24, 27);
    bulbs.lineTo(8, 27);
    bulbs.cubicTo(8, 20, 15, 18, 15, 16);
    // This curve ends on the starting point (8, 5), so the outline is closed without closeSubpath.
    // The waist is 2 units wide, from x 15 to 17 at y 16.
    bulbs.cubicTo(15, 14, 8, 12, 8, 5);
    p.setPen(QPen(QColor(0x50, 0x60, 0x78), 1.0));
    p.setBrush(glass);
    p.drawPath(bulbs);
    // Sand: a little left above, a heap below, a thread between.
    p.setPen(Qt::NoPen);
    p.setBrush(sand);
    QPainterPath top;
    top.moveTo(11.5, 11);
    top.lineTo(20.5, 11);
    top.cubicTo(19, 13.5, 17, 14.5, 16, 15.5);
    top.cubicTo(15, 14.5, 13, 13.5, 11.5, 11);
    p.drawPath(top);
    QPainterPath heap;
    heap.moveTo(9, 26.5);
    heap.cubicTo(11, 21, 14, 20.5, 16, 20.5);
    heap.cubicTo(18, 20.5, 21, 21, 23, 26.5);
    heap.closeSubpath();
    p.drawPath(heap);
    // The thread runs from the lower point of the upper sand, y 15.5, to the top of the heap at
    // 20.5.
    p.drawRect(QRectF(15.6, 15.5, 0.8, 5));
    // The frame: top and bottom plates.
    p.setPen(QPen(QColor(0x4a, 0x2c, 0x0c), 1.0));
    p.setBrush(wood);
    // The plates come last to cover the flat ends of the glass at y 5 and 27.
    p.drawRoundedRect(QRectF(5, 2, 22, 3.5), 1.2, 1.2);
    p.drawRoundedRect(QRectF(5, 26.5, 22, 3.5), 1.2, 1.2);
}

}  // namespace

QImage PaintIcon(int id, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale too: at size 16 the factor is 0.5 and a 1.2 pen becomes 0.6 pixels wide.
    p.scale(size / 32.0, size / 32.0);
    // Any id other than IDI_VELTPAT gives the hourglass; there is no failure result for an unknown
    // one.
    if (id == IDI_VELTPAT)
        PaintUpdateBox(p);
    else
        PaintHourglass(p);
    p.end();
    return image;
}

}  // namespace velt::resgen
