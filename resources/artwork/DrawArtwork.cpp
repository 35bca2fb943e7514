// Draws the product's artwork into resources/images/: icon 128 (the applet's and the sheet's icon,
// at 16, 32 and 48 pixels), bitmap 129 (the product picture of the General page and the About
// box) and bitmaps 132 and 133 (the console's small and large service pictures). Icon 128 is also
// drawn at the desktop's usual sizes for the installed menu entry (packaging/). Bitmap 131 holds
// the cache browser's images.
//
// The pictures are checked in; run this only to change them:
//   cmake --build build/admin --target norvo_draw_artwork && build/admin/bin/norvo_draw_artwork resources/images

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cstdio>

namespace {

const QColor kDeep(16, 63, 110);
const QColor kSky(46, 134, 193);
const QColor kGate(242, 153, 29);
const QColor kLight(250, 250, 250);

/// The motif: a tile holding a gateway bar with traffic passing through it both ways.
void DrawMotif(QPainter& p, const QRectF& r) {
    const double s = r.width();
    QLinearGradient tile(r.topLeft(), r.bottomLeft());
    tile.setColorAt(0, kSky);
    tile.setColorAt(1, kDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(r, s * 0.18, s * 0.18);

    // Two arrows, one each way; thick enough to survive 16 pixels.
    const double w = s * 0.11;
    auto arrow = [&](double y, bool rightwards) {
        double x0 = r.left() + s * 0.14, x1 = r.right() - s * 0.14;
        double tip = rightwards ? x1 : x0, tail = rightwards ? x0 : x1;
        double back = rightwards ? -s * 0.2 : s * 0.2;
        QPainterPath path;
        path.moveTo(tail, y - w / 2);
        path.lineTo(tip + back, y - w / 2);
        path.lineTo(tip + back, y - w * 1.5);
        path.lineTo(tip, y);
        path.lineTo(tip + back, y + w * 1.5);
        path.lineTo(tip + back, y + w / 2);
        path.lineTo(tail, y + w / 2);
        path.closeSubpath();
        p.setBrush(kLight);
        p.drawPath(path);
    };
    arrow(r.top() + s * 0.32, true);
    arrow(r.top() + s * 0.68, false);

    // The gateway: an upright bar the traffic passes through.
    QRectF bar(r.center().x() - s * 0.08, r.top() + s * 0.1, s * 0.16, s * 0.8);
    p.setBrush(kGate);
    p.drawRoundedRect(bar, s * 0.04, s * 0.04);
}

QImage Icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawMotif(p, QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    return image;
}

/// The product picture: the motif above a small network whose machines reach it.
QImage ProductPicture() {
    const int width = 96, height = 192;
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, height);
    back.setColorAt(0, QColor(232, 241, 250));
    back.setColorAt(1, QColor(196, 218, 238));
    p.fillRect(image.rect(), back);

    // The Internet: a globe.
    QRectF globe(22, 10, 52, 52);
    p.setPen(QPen(kDeep, 2));
    p.setBrush(QColor(120, 180, 225));
    p.drawEllipse(globe);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kDeep, 1.4));
    p.drawEllipse(globe.adjusted(14, 0, -14, 0));
    p.drawLine(QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
    p.drawLine(QPointF(globe.center().x(), globe.top()), QPointF(globe.center().x(), globe.bottom()));
    p.drawArc(globe.adjusted(4, 10, -4, -30), 0, 180 * 16);
    p.drawArc(globe.adjusted(4, 30, -4, -10), 180 * 16, 180 * 16);

    // The gateway between them.
    p.setPen(QPen(kDeep, 2.5));
    p.drawLine(QPointF(48, 62), QPointF(48, 80));
    DrawMotif(p, QRectF(28, 80, 40, 40));

    // The local network: three machines on one line.
    p.setPen(QPen(kDeep, 2.5));
    p.drawLine(QPointF(48, 120), QPointF(48, 138));
    p.drawLine(QPointF(16, 138), QPointF(80, 138));
    for (double x : {16.0, 48.0, 80.0}) {
        p.setPen(QPen(kDeep, 2.5));
        p.drawLine(QPointF(x, 138), QPointF(x, 148));
        p.setPen(QPen(kDeep, 1.5));
        p.setBrush(kLight);
        p.drawRoundedRect(QRectF(x - 11, 148, 22, 16), 2, 2);
        p.setBrush(kSky);
        p.drawRect(QRectF(x - 8, 151, 16, 9));
        p.setBrush(kDeep);
        p.drawRect(QRectF(x - 6, 165, 12, 3));
    }

    p.setPen(kDeep);
    QFont font("DejaVu Sans");
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, 170, width, 20), Qt::AlignCenter, "Norvo");
    return image;
}

/// Bitmap 131: eight 16-pixel images in a row on the mask colour RGB(128, 0, 128): a globe, a
/// globe with a magnifying glass, a page with a globe and a page with a picture, each followed by
/// its selected form, which adds a small red arrow. Drawn without smoothing so that the mask
/// colour stays exact.
QImage CacheImages() {
    const QColor mask(128, 0, 128);
    QImage image(8 * 16, 16, QImage::Format_RGB32);
    image.fill(mask);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    auto globe = [&](int x, int y, int size) {
        p.setPen(kDeep);
        p.setBrush(QColor(120, 180, 225));
        p.drawEllipse(QRect(x, y, size - 1, size - 1));
        p.setBrush(Qt::NoBrush);
        p.drawLine(x, y + size / 2, x + size - 1, y + size / 2);
        p.drawLine(x + size / 2, y, x + size / 2, y + size - 1);
        p.drawEllipse(QRect(x + size / 4, y, size / 2 - 1, size - 1));
        p.setPen(QColor(60, 150, 60));
        p.drawPoint(x + size / 4, y + size / 4 + 1);
        p.drawPoint(x + 3 * size / 4 - 1, y + 3 * size / 4 - 1);
    };
    auto page = [&](int x) {
        p.setPen(QColor(80, 80, 80));
        p.setBrush(kLight);
        p.drawPolygon(
            QPolygon({QPoint(x + 2, 0), QPoint(x + 10, 0), QPoint(x + 13, 3), QPoint(x + 13, 15), QPoint(x + 2, 15)}));
        p.drawLine(x + 10, 0, x + 10, 3);
        p.drawLine(x + 10, 3, x + 13, 3);
    };
    auto arrow = [&](int x) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 0, 0));
        p.drawPolygon(QPolygon({QPoint(x + 10, 9), QPoint(x + 15, 12), QPoint(x + 10, 15)}));
        p.fillRect(QRect(x + 7, 11, 3, 3), QColor(220, 0, 0));
    };
    for (int selected = 0; selected < 2; ++selected) {
        int x = 16 * selected;
        globe(x + 1, 1, 14); // root
        x += 32;
        globe(x, 0, 11); // site: a globe under a magnifying glass
        p.setPen(QPen(QColor(60, 60, 60), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRect(x + 7, 7, 6, 6));
        p.drawLine(x + 12, 12, x + 15, 15);
        x += 32;
        page(x); // document: a page with a globe
        globe(x + 4, 6, 8);
        x += 32;
        page(x); // picture: a page with a landscape
        p.fillRect(QRect(x + 4, 5, 8, 8), QColor(150, 200, 240));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 150, 60));
        p.drawPolygon(
            QPolygon({QPoint(x + 4, 12), QPoint(x + 7, 8), QPoint(x + 9, 11), QPoint(x + 10, 9), QPoint(x + 12, 12)}));
        p.fillRect(QRect(x + 9, 6, 2, 2), QColor(240, 200, 0));
    }
    for (int i = 0; i < 4; ++i)
        arrow(32 * i + 16);
    return image;
}

bool Save(const QImage& image, const QString& directory, const QString& name) {
    QString path = directory + "/" + name;
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/images");
    bool ok = Save(Icon(16), dir, "icon128-16.png") && Save(Icon(32), dir, "icon128-32.png") &&
              Save(Icon(48), dir, "icon128-48.png") && Save(ProductPicture(), dir, "bitmap129.png") &&
              Save(Icon(16), dir, "bitmap132.png") && Save(Icon(32), dir, "bitmap133.png") &&
              Save(CacheImages(), dir, "bitmap131.png");
    for (int size : {22, 24, 64, 128, 256})
        ok = ok && Save(Icon(size), dir, QString("icon128-%1.png").arg(size));
    return ok ? 0 : 1;
}
