#pragma once
// The library's pictures (resources/images, our own drawing), by their resource numbers.

#include <QtGui/QIcon>
#include <QtGui/QPixmap>

namespace admin {

/// Icon 128, the applet's and the sheet's icon, at 16, 32 and 48 pixels.
QIcon Icon128();
/// Icon 128 at one size.
QPixmap Icon128Pixmap(int size);
/// Bitmap 129, the product picture.
QPixmap Bitmap129();
/// Bitmap 131, the cache browser's eight 16-pixel images on the mask colour RGB(128, 0, 128).
QPixmap Bitmap131();

} // namespace admin
