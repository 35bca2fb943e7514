/*
 * Loads the library's pictures from the Qt resources compiled into it. Each loader first makes
 * sure the resources are registered, since a path under ":/" finds nothing before that. The
 * protocol icons are cut from one strip, which is decoded and made transparent once and then
 * shared.
 */
#include "admin/Artwork.h"

#include <QtGui/QImage>

// The resource file is compiled into a static library; naming it here keeps it linked in.
static void InitZeltaResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands outside admin.
    Q_INIT_RESOURCE(Zelta);
}

namespace admin {
namespace {

constexpr int kProtocolIconCount = 19;
constexpr int kProtocolIconSize = 16;

void EnsureResources() {
    // The static's initializer runs once, on the first call.
    static bool done = (InitZeltaResources(), true);
    (void)done;
}

} // namespace

QIcon Icon128() {
    EnsureResources();
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icons/128-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap Icon128Pixmap(int size) {
    EnsureResources();
    return QPixmap(QStringLiteral(":/icons/128-%1.png").arg(size));
}

QPixmap Bitmap129() {
    EnsureResources();
    return QPixmap(QStringLiteral(":/bitmaps/129.png"));
}

std::vector<QIcon> ProtocolIcons() {
    std::vector<QIcon> icons;
    for (int i = 0; i < kProtocolIconCount; ++i)
        icons.emplace_back(ProtocolIconPixmap(i));
    return icons;
}

QPixmap ProtocolIconPixmap(int index) {
    if (index < 0 || index >= kProtocolIconCount)
        return {};
    EnsureResources();
    static const QImage strip = [] {
        // In this format a pixel is one QRgb with an alpha byte, which the direct access to the
        // scan lines below relies on.
        QImage image = QImage(QStringLiteral(":/bitmaps/130.png")).convertToFormat(QImage::Format_ARGB32);
        const QRgb mask = qRgb(128, 0, 128);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // The alpha byte is left out of the comparison.
                if ((line[x] & 0xFFFFFF) == (mask & 0xFFFFFF))
                    line[x] = qRgba(0, 0, 0, 0);
            }
        }
        return image;
    }();
    // Image 3, for example, is the square from x = 48 to 63.
    return QPixmap::fromImage(strip.copy(index * kProtocolIconSize, 0, kProtocolIconSize, kProtocolIconSize));
}

QPixmap Bitmap131() {
    EnsureResources();
    return QPixmap(QStringLiteral(":/bitmaps/131.png"));
}

} // namespace admin
