#include "xml_parts.h"

#include <expat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <cstring>

#include "text/error.h"
#include "xlsx/zip_package.h"

namespace ln40::xlsx {
// One parse of a part: expat with the handler's callbacks. A handler never throws through
// expat: it fails, and the parse stops.
class XmlPartParser {
 public:
  XmlPartParser(TXmlPartHandler& handler, std::string file, std::string part)
      : handler_(handler), file_(std::move(file)), part_(std::move(part)), parser_(XML_ParserCreate("UTF-8")) {
    if (!parser_) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser_, OnText);
    // A document type declaration stops the parse: no entity of a part is ever defined.
    XML_SetStartDoctypeDeclHandler(parser_, OnDoctype);
    handler_.parser_ = parser_;
  }
  ~XmlPartParser() {
    handler_.parser_ = nullptr;
    XML_ParserFree(parser_);
  }
  XmlPartParser(const XmlPartParser&) = delete;
  XmlPartParser& operator=(const XmlPartParser&) = delete;

  // Parses the next piece of the part; false once the parse has failed.
  bool Feed(std::string_view bytes, bool last) {
    // expat takes at most INT_MAX bytes a call.
    constexpr std::size_t kChunk = 1 << 24;
    std::size_t at = 0;
    do {
      const std::size_t length = std::min(kChunk, bytes.size() - at);
      at += length;
      const bool final = last && at == bytes.size();
      if (XML_Parse(parser_, bytes.data() + at - length, static_cast<int>(length), final ? XML_TRUE : XML_FALSE) !=
          XML_STATUS_OK) {
        return false;
      }
    } while (at < bytes.size());
    return true;
  }

  // Throws the failure of a parse that Feed ended.
  [[noreturn]] void ThrowFailure() const {
    if (!handler_.failure_.empty()) throw Error(handler_.failure_);
    const std::string reason = doctype_ ? "a document type declaration" : XML_ErrorString(XML_GetErrorCode(parser_));
    throw Error("The file \"" + file_ + "\" is damaged: the part \"" + part_ + "\" is not well-formed XML (line " +
                std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " + reason + ").");
  }

 private:
  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    TXmlPartHandler& handler = static_cast<XmlPartParser*>(data)->handler_;
    handler.qualified_name_ = name;
    handler.Start(LocalName(name), attributes);
  }
  static void XMLCALL OnEnd(void* data, const XML_Char* name) {
    static_cast<XmlPartParser*>(data)->handler_.End(LocalName(name));
  }
  static void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    TXmlPartHandler& handler = static_cast<XmlPartParser*>(data)->handler_;
    if (handler.WantsText()) handler.Text(std::string_view(text, static_cast<std::size_t>(length)));
  }
  static void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* self = static_cast<XmlPartParser*>(data);
    self->doctype_ = true;
    XML_StopParser(self->parser_, XML_FALSE);
  }

  TXmlPartHandler& handler_;
  std::string file_;
  std::string part_;
  XML_Parser parser_;
  bool doctype_ = false;
};

void ParseXmlPart(std::string_view xml, TXmlPartHandler& handler, const std::string& file, const std::string& part) {
  XmlPartParser parser(handler, file, part);
  if (!parser.Feed(xml, true)) parser.ThrowFailure();
}

namespace {

// The expanded pieces of a part on their way from the thread that expands them to the
// parser: at most a few at a time, so memory stays bounded whatever the part's size.
class ChunkQueue {
 public:
  // Producer: false once the consumer has stopped taking.
  bool Push(std::string_view chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return chunks_.size() < kMaxChunks || stopped_; });
    if (stopped_) return false;
    chunks_.emplace_back(chunk);
    ready_.notify_one();
    return true;
  }
  void Finish(std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    failure_ = std::move(failure);
    ready_.notify_one();
  }
  // Consumer: the next piece, or false at the end (the producer's failure rethrown).
  bool Pop(std::string& chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !chunks_.empty() || finished_; });
    if (chunks_.empty()) {
      if (failure_) std::rethrow_exception(failure_);
      return false;
    }
    chunk = std::move(chunks_.front());
    chunks_.pop_front();
    room_.notify_one();
    return true;
  }
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    room_.notify_one();
  }

 private:
  static constexpr std::size_t kMaxChunks = 8;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<std::string> chunks_;
  bool finished_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;
};

}  // namespace

void ParseXmlPart(const TZipPackage& package, const std::string& part, TXmlPartHandler& handler) {
  XmlPartParser parser(handler, package.DisplayName(), part);
  // The part is expanded on a second thread while this one parses what has come: the two
  // halves of the work of a large sheet side by side.
  ChunkQueue queue;
  std::thread expander([&package, &part, &queue] {
    std::exception_ptr failure;
    try {
      package.ReadChunks(part, [&queue](std::string_view chunk) { return queue.Push(chunk); });
    } catch (...) {
      failure = std::current_exception();
    }
    queue.Finish(failure);
  });
  bool parsed = true;
  std::exception_ptr failure;
  try {
    std::string chunk;
    while (parsed && queue.Pop(chunk)) parsed = parser.Feed(chunk, false);
  } catch (...) {
    failure = std::current_exception();
  }
  queue.Stop();
  expander.join();
  if (failure) std::rethrow_exception(failure);
  if (!parsed || !parser.Feed({}, true)) parser.ThrowFailure();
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
  // One pass for the end and the last colon: called for every element of a large sheet.
  const char* local = name;
  const char* at = name;
  for (; *at != '\0'; ++at) {
    if (*at == ':') local = at + 1;
  }
  return std::string_view(local, static_cast<std::size_t>(at - local));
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
