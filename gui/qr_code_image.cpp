/*
 * Draws a QR code's dark modules as black squares on a white image, each module a whole number of
 * pixels wide, inside a quiet-zone border.
 */
#include "qr_code_image.h"

#include <QPainter>
#include <algorithm>

#include "live/qr_code.h"

namespace ln40::gui {

QImage QrCodeImage(const std::string& utf8, int max_side) {
  const QrCode code = MakeQrCode(utf8);
  if (code.size == 0) return {};
  const int modules = code.size + 2 * kQrQuietZone;
  // Integer division: a 21-module code plus 8 quiet modules is 29, so with max_side 300 each
  // module gets 10 pixels and the image is 290 square.
  const int module_pixels = std::max(1, max_side / modules);
  QImage image(modules * module_pixels, modules * module_pixels, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < code.size; ++y) {
    for (int x = 0; x < code.size; ++x) {
      if (!code.Dark(x, y)) continue;
      painter.fillRect((x + kQrQuietZone) * module_pixels, (y + kQrQuietZone) * module_pixels, module_pixels,
                       module_pixels, Qt::black);
    }
  }
  return image;
}

}  // namespace ln40::gui
