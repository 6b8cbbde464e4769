#pragma once
// The QR code of a text as a picture for the screen: whole pixels per module, so every
// module is sharp, with the quiet zone of four modules that scanners need around it.
#include <QImage>
#include <string>

namespace ln40::gui {

// Black on white, as large as fits in `max_side` pixels (at least one pixel per module); a
// null image when the text cannot be encoded.
QImage QrCodeImage(const std::string& utf8, int max_side);

// The modules of quiet zone on each side.
inline constexpr int kQrQuietZone = 4;

}  // namespace ln40::gui
