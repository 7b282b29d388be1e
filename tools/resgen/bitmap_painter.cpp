#include "tools/resgen/bitmap_painter.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "resources/frame_layout.h"
#include "resources/resource.h"

namespace velt::resgen {

namespace {

using velt::res::FramePixelsX;
using velt::res::FramePixelsY;

// Each picture at the size of its control in the frame: the header across
// the frame's width, the side picture beside the pages.
constexpr int kHeaderWidth = FramePixelsX(velt::res::kFrameW);
constexpr int kHeaderHeight = FramePixelsY(velt::res::kHeaderH);
constexpr int kSideWidth = FramePixelsX(velt::res::kSideW);
constexpr int kSideHeight = FramePixelsY(velt::res::kPageH);

void PaintCheckBox(QPainter& p, int x, bool ticked) {
    // A sunken white box as the list views of the desktop drew them.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawRect(x + 2, 2, 12, 12);
    p.setBrush(Qt::white);
    p.drawRect(x + 3, 3, 10, 10);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    p.drawRect(x + 3, 3, 10, 1);
    p.drawRect(x + 3, 3, 1, 10);
    if (!ticked) return;
    p.setPen(QPen(QColor(0, 0, 0), 1));
    for (int i = 0; i < 3; ++i) {
        p.drawLine(x + 5, 7 + i, x + 6, 8 + i);
        p.drawLine(x + 7, 9 + i, x + 11, 5 + i);
    }
}

QImage CheckBoxes() {
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    QPainter p(&image);  // no antialiasing: the red must stay pure red or go
    PaintCheckBox(p, 0, false);
    PaintCheckBox(p, 16, true);
    return image;
}

// A globe of meridians and parallels, 56 pixels across.
void PaintGlobe(QPainter& p, QPointF centre) {
    QRadialGradient sea(centre - QPointF(8, 8), 34);
    sea.setColorAt(0, QColor(0x9c, 0xe0, 0xff));
    sea.setColorAt(1, QColor(0x10, 0x50, 0xa0));
    p.setPen(QPen(QColor(0xff, 0xff, 0xff, 0xb0), 1.2));
    p.setBrush(sea);
    p.drawEllipse(centre, 28, 28);
    p.setBrush(Qt::NoBrush);
    for (int w : {8, 17, 25}) p.drawEllipse(centre, w, 28);
    for (int dy : {-16, 0, 16}) {
        double half = std::sqrt(28.0 * 28.0 - dy * dy);
        p.drawLine(QPointF(centre.x() - half, centre.y() + dy), QPointF(centre.x() + half, centre.y() + dy));
    }
}

// The picture on the frame's left side, beside the pages: a dusk band
// upright, the globe at its foot and the lettering running upwards.
QImage SidePicture() {
    QImage image(kSideWidth, kSideHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kSideHeight);
    sky.setColorAt(0, QColor(0x20, 0x10, 0x48));
    sky.setColorAt(0.6, QColor(0x80, 0x30, 0x50));
    sky.setColorAt(1, QColor(0xe0, 0x80, 0x40));
    p.fillRect(image.rect(), sky);
    PaintGlobe(p, QPointF(kSideWidth / 2.0, kSideHeight - 40));
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setStyleHint(QFont::SansSerif);
    big.setPixelSize(22);
    big.setBold(true);
    QPainterPath title;
    title.addText(0, 0, big, QStringLiteral("KestroWorks"));
    p.translate(kSideWidth / 2.0 + 8, kSideHeight - 84);
    p.rotate(-90);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawPath(title.translated(2, 2));
    p.setBrush(Qt::white);
    p.drawPath(title);
    p.end();
    return image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
}

// A sky-blue gradient band with the product's lettering and a globe of
// meridians at the right; dusk gives it the evening colours.
QImage Header(bool dusk) {
    QImage image(kHeaderWidth, kHeaderHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, kHeaderWidth, kHeaderHeight);
    sky.setColorAt(0, dusk ? QColor(0x20, 0x10, 0x48) : QColor(0x0a, 0x24, 0x6a));
    sky.setColorAt(0.6, dusk ? QColor(0x80, 0x30, 0x50) : QColor(0x3a, 0x6e, 0xc8));
    sky.setColorAt(1, dusk ? QColor(0xe0, 0x80, 0x40) : QColor(0xa8, 0xd0, 0xf8));
    p.fillRect(image.rect(), sky);

    PaintGlobe(p, QPointF(kHeaderWidth - 48, kHeaderHeight / 2.0));

    // The lettering, with a soft shadow.
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setStyleHint(QFont::SansSerif);
    big.setPixelSize(26);
    big.setBold(true);
    QFont small = big;
    small.setPixelSize(13);
    small.setBold(false);
    QPainterPath title;
    title.addText(14, 34, big, QStringLiteral("KestroWorks"));
    QPainterPath subtitle;
    subtitle.addText(16, 54, small, QStringLiteral("AutoAktualisierung"));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawPath(title.translated(2, 2));
    p.drawPath(subtitle.translated(1, 1));
    p.setBrush(Qt::white);
    p.drawPath(title);
    p.setBrush(dusk ? QColor(0xff, 0xe0, 0xa0) : QColor(0xff, 0xf4, 0x90));
    p.drawPath(subtitle);
    p.end();
    // 256 colours, as the header pictures of the time were.
    return image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
}

}  // namespace

std::vector<int> BitmapIds() { return {IDB_CHECKBOXES, IDB_SIDE_PICTURE, IDB_HEADER}; }

QImage PaintBitmap(int id) {
    switch (id) {
    case IDB_CHECKBOXES: return CheckBoxes();
    case IDB_SIDE_PICTURE: return SidePicture();
    case IDB_HEADER: return Header(false);
    default: return QImage();
    }
}

}  // namespace velt::resgen
