#include "admin/Artwork.h"

// The resource file is compiled into a static library; naming it here keeps it linked in.
static void InitZeltaResources() {
    Q_INIT_RESOURCE(Zelta);
}

namespace admin {
namespace {

void EnsureResources() {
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

QPixmap Bitmap131() {
    EnsureResources();
    return QPixmap(QStringLiteral(":/bitmaps/131.png"));
}

} // namespace admin
