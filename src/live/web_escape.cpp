/*
 * Escapes UTF-8 text for HTML, for JSON string literals and for URL path segments. The HTML
 * escaping copies runs of ordinary text in one piece and replaces only the five markup characters.
 * The JSON escaping decodes each non-plain sequence to decide how to write it. Malformed UTF-8
 * becomes one replacement escape per bad byte. The percent encoding works byte by byte.
 */
#include "live/web_escape.h"

#include <cstdint>

namespace ln40 {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendUnicodeEscape(std::string& out, std::uint32_t unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(unit >> shift) & 0xF];
}

// The length of the well-formed UTF-8 sequence at the start of `text` and its code point;
// 0 when the bytes there are not one.
size_t DecodeUtf8(std::string_view text, std::uint32_t& code_point) {
  // Reads byte 0 without a size check, so `text` must not be empty.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code_point = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code_point = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code_point = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is malformed.
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below its minimum of 0x80), values past U+10FFFF,
  // and surrogate halves.
  if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  return length;
}

bool IsPlainJsonByte(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\' && byte != '<' && byte != '>' && byte != '&';
}

}  // namespace

void AppendHtmlEscaped(std::string& out, std::string_view utf8) {
  // Runs of plain characters go in whole: most texts have nothing to escape.
  size_t start = 0;
  while (start < utf8.size()) {
    const size_t special = utf8.find_first_of("&<>\"'", start);
    // When no special character is left, special is npos, and substr clamps the count to the rest
    // of the text.
    out.append(utf8.substr(start, special - start));
    if (special == std::string_view::npos) break;
    switch (utf8[special]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // The only character left in the set is the single quote.
      default: out += "&#39;"; break;
    }
    start = special + 1;
  }
}

std::string HtmlEscape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  AppendHtmlEscaped(out, utf8);
  return out;
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  size_t i = 0;
  while (i < utf8.size()) {
    // A run of printable ASCII that needs no escape goes in whole.
    const size_t plain = i;
    while (i < utf8.size() && IsPlainJsonByte(static_cast<unsigned char>(utf8[i]))) ++i;
    out.append(utf8.substr(plain, i - plain));
    if (i == utf8.size()) break;
    std::uint32_t code_point = 0;
    const size_t length = DecodeUtf8(utf8.substr(i), code_point);
    if (length == 0) {
      out += "\\uFFFD";
      ++i;
      continue;
    }
    switch (code_point) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<':
      case '>':
      case '&':
      case 0x2028:
      // Markup characters and U+2028/U+2029 are escaped, so the JSON can be embedded in a page's
      // HTML or script.
      case 0x2029: AppendUnicodeEscape(out, code_point); break;
      default:
        // Valid non-ASCII sequences are copied as raw UTF-8; only control characters and DEL
        // become escapes.
        if (code_point < 0x20 || code_point == 0x7F) AppendUnicodeEscape(out, code_point);
        else out.append(utf8.substr(i, length));
    }
    i += length;
  }
  out += '"';
}

std::string JsonString(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  AppendJsonString(out, utf8);
  return out;
}

std::string PercentEncode(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += c;
    } else {
      // Each byte of a multi-byte character is encoded alone, and a space in "H 21" gives
      // "H%2021".
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xF];
    }
  }
  return out;
}

}  // namespace ln40
