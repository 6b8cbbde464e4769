#pragma once
// The QR code of the live site's address: the module matrix (for the window to draw) and an
// SVG picture of it (for the site's front page). Thread-safe.
#include <string>
#include <vector>

namespace ln40 {

// A square of size x size modules, row by row; true is a dark module. Size 0 when the text
// could not be encoded (too long) or was empty. The quiet zone around it is not included.
struct QrCode {
  int size = 0;
  std::vector<bool> modules;

  bool Dark(int x, int y) const { return modules[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)]; }
};

// The text as 8-bit data, error correction level M, the smallest version that holds it.
QrCode MakeQrCode(const std::string& utf8);

// A scalable SVG element of the code with a quiet zone of four modules, black on white;
// empty for a code of size 0.
std::string QrCodeSvg(const QrCode& code);

}  // namespace ln40
