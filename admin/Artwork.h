#pragma once
// The library's pictures (resources/images, our own drawing), by their resource numbers.

#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <vector>

namespace admin {

/// Icon 128, the applet's and the sheet's icon, at 16, 32 and 48 pixels.
QIcon Icon128();
/// Icon 128 at one size.
QPixmap Icon128Pixmap(int size);
/// Bitmap 129, the product picture.
QPixmap Bitmap129();
/// Bitmap 130, the protocol icon strip: 19 images of 16 x 16, a kind's code is its image's
/// index; RGB(128,0,128) is the mask colour, transparent here.
std::vector<QIcon> ProtocolIcons();
/// Image `index` of the protocol icon strip, or a null pixmap outside it.
QPixmap ProtocolIconPixmap(int index);
/// Bitmap 131, the cache browser's eight 16-pixel images on the mask colour RGB(128, 0, 128).
QPixmap Bitmap131();

} // namespace admin
