// veltadpics DIR: draws the demo's and the tests' banner ads into DIR:
//   ad_welcome.bmp  484 x 67, 256 colours   the whole inner area of a 488 x 71 banner
//   ad_summer.jpg   484 x 67                the same (the wizard's banner is wider:
//                                           the demo fills the rest from a sample)
//   ad_small.jpg    300 x 45                smaller, for a sampled background
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>

namespace {

// The stripe loop starts left of the image at -h: with h = 67 the squares begin at -67, -43, -19
// and 5, and the painter clips what falls outside.
QImage Draw(int w, int h, QColor from, QColor to, const char* text, QColor ink) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    for (int x = -h; x < w; x += 24) p.fillRect(QRect(x, h - 6, 12, 6), ink);
    QFont f;
    // Whole-number division sets the letter height: 67 gives 33 pixels, 45 gives 22.
    f.setPixelSize(h / 2);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink);
    // Taking 6 pixels off the bottom centres the text in the space above the row of squares, which
    // is 6 pixels high.
    p.drawText(image.rect().adjusted(8, 0, -8, -6), Qt::AlignCenter, QString::fromUtf8(text));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltadpics DIR\n");
        return 2;
    }
    // Qt picks its platform plugin when the application object is constructed, so this must come
    // first; the application in turn must exist before Draw uses fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString dir = QString::fromLocal8Bit(argv[1]) + "/";
    QImage welcome = Draw(484, 67, QColor(20, 60, 160), QColor(90, 170, 255), "Willkommen bei Zentrix", Qt::white)
                         .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QImage summer = Draw(484, 67, QColor(255, 200, 40), QColor(230, 80, 20), "Sommer-Angebote", QColor(60, 20, 0));
    QImage small = Draw(300, 45, QColor(30, 130, 60), QColor(30, 130, 60), "Neu: Teil 3", QColor(240, 240, 200));
    // The chain stops at the first save that fails, so the pictures after it are not written.
    bool ok = welcome.save(dir + "ad_welcome.bmp", "BMP") && summer.save(dir + "ad_summer.jpg", "JPG", 90) &&
              small.save(dir + "ad_small.jpg", "JPG", 90);
    if (!ok) std::fprintf(stderr, "veltadpics: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
