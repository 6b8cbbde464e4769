#include "live/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace ln40 {

QrCode MakeQrCode(const std::string& utf8) {
  QrCode code;
  if (utf8.empty()) return code;
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> encoded(
      QRcode_encodeString8bit(utf8.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
  if (!encoded) return code;
  code.size = encoded->width;
  const size_t count = static_cast<size_t>(code.size) * static_cast<size_t>(code.size);
  code.modules.resize(count);
  // Bit 0 of each byte is the module's colour; the other bits say what the module is for.
  for (size_t i = 0; i < count; ++i) code.modules[i] = (encoded->data[i] & 1) != 0;
  return code;
}

std::string QrCodeSvg(const QrCode& code) {
  if (code.size == 0) return {};
  constexpr int kQuietZone = 4;
  const std::string side = std::to_string(code.size + 2 * kQuietZone);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"qr\" viewBox=\"0 0 " + side + " " + side +
                    "\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"QR code\">"
                    "<rect width=\"" + side + "\" height=\"" + side + "\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
  // One horizontal run of dark modules per path segment keeps the picture small.
  for (int y = 0; y < code.size; ++y) {
    int x = 0;
    while (x < code.size) {
      if (!code.Dark(x, y)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < code.size && code.Dark(x, y)) ++x;
      svg += "M" + std::to_string(start + kQuietZone) + " " + std::to_string(y + kQuietZone) + "h" +
             std::to_string(x - start) + "v1h-" + std::to_string(x - start) + "z";
    }
  }
  svg += "\"/></svg>";
  return svg;
}

}  // namespace ln40
