#include "xml_parts.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

#include "text/error.h"

namespace ln40::xlsx {
namespace {

// What the callbacks are given: the handler, and the parser to stop at a declaration.
struct ParseState {
  XML_Parser parser;
  TXmlPartHandler* handler;
  bool doctype = false;
};


void XMLCALL OnEnd(void* data, const XML_Char* name) {
  static_cast<ParseState*>(data)->handler->End(LocalName(name));
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  TXmlPartHandler* handler = static_cast<ParseState*>(data)->handler;
  if (handler->WantsText()) handler->Text(std::string_view(text, static_cast<std::size_t>(length)));
}

void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* state = static_cast<ParseState*>(data);
  state->doctype = true;
  XML_StopParser(state->parser, XML_FALSE);
}

}  // namespace

struct ParseCallbacks {
  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    TXmlPartHandler* handler = static_cast<ParseState*>(data)->handler;
    handler->qualified_name_ = name;
    handler->Start(LocalName(name), attributes);
  }
};

void ParseXmlPart(std::string_view xml, TXmlPartHandler& handler, const std::string& file, const std::string& part) {
  ParseState state{XML_ParserCreate("UTF-8"), &handler};
  if (!state.parser) throw std::bad_alloc();
  XML_SetUserData(state.parser, &state);
  XML_SetElementHandler(state.parser, ParseCallbacks::OnStart, OnEnd);
  XML_SetCharacterDataHandler(state.parser, OnText);
  XML_SetStartDoctypeDeclHandler(state.parser, OnDoctype);
  handler.parser_ = state.parser;
  // expat takes at most INT_MAX bytes a call.
  constexpr std::size_t kChunk = 1 << 24;
  XML_Status status = XML_STATUS_OK;
  std::size_t at = 0;
  do {
    const std::size_t length = std::min(kChunk, xml.size() - at);
    at += length;
    status = XML_Parse(state.parser, xml.data() + at - length, static_cast<int>(length),
                       at == xml.size() ? XML_TRUE : XML_FALSE);
  } while (status == XML_STATUS_OK && at < xml.size());
  handler.parser_ = nullptr;
  if (!handler.failure_.empty()) {
    XML_ParserFree(state.parser);
    throw Error(handler.failure_);
  }
  if (status != XML_STATUS_OK) {
    const std::string reason =
        state.doctype ? "a document type declaration" : XML_ErrorString(XML_GetErrorCode(state.parser));
    const auto line = XML_GetCurrentLineNumber(state.parser);
    XML_ParserFree(state.parser);
    throw Error("The file \"" + file + "\" is damaged: the part \"" + part + "\" is not well-formed XML (line " +
                std::to_string(line) + ": " + reason + ").");
  }
  XML_ParserFree(state.parser);
}

void TXmlPartHandler::Fail(std::string message) {
  if (!failure_.empty()) return;
  failure_ = std::move(message);
  if (parser_) XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

std::size_t TXmlPartHandler::ByteIndex() const {
  return static_cast<std::size_t>(XML_GetCurrentByteIndex(static_cast<XML_Parser>(parser_)));
}

std::size_t TXmlPartHandler::ByteCount() const {
  return static_cast<std::size_t>(XML_GetCurrentByteCount(static_cast<XML_Parser>(parser_)));
}

std::string_view LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? std::string_view(colon + 1) : std::string_view(name);
}

const char* Attribute(const char** attributes, std::string_view local_name) {
  for (; attributes[0]; attributes += 2) {
    if (LocalName(attributes[0]) == local_name) return attributes[1];
  }
  return nullptr;
}

void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      out += static_cast<char16_t>(c);
      ++p;
      continue;
    }
    char32_t code = 0;
    int more = 0;
    if (c >= 0xF0) {
      code = c & 0x07;
      more = 3;
    } else if (c >= 0xE0) {
      code = c & 0x0F;
      more = 2;
    } else {
      code = c & 0x1F;
      more = 1;
    }
    ++p;
    for (; more > 0 && p < end; --more, ++p) code = (code << 6) | (*p & 0x3F);
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void AppendEscaped(std::string_view utf8, std::string& out) {
  for (const char c : utf8) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "&#13;"; break;  // kept through the parser's line-end rule
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
}

std::string Escaped(std::string_view utf8) {
  std::string out;
  AppendEscaped(utf8, out);
  return out;
}

}  // namespace ln40::xlsx
