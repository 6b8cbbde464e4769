#include "iof/xml_stream_reader.h"

#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "text/codepage.h"
#include "text/error.h"
#include "text/file_replace.h"
#include "text/regular_file.h"

namespace ln40 {
namespace {

// Names come from expat as "namespace\nlocal": a line feed cannot be part of a namespace
// name that a document can declare in an attribute value (it is normalised to a blank).
constexpr char kNamespaceSeparator = '\n';

// All that expat allocates for one document. A document that would need more is refused
// with expat's "out of memory" error, which the reader reports as this bound.
constexpr std::size_t kMaxParserMemory = 64u << 20;

constexpr std::size_t kPieceBytes = 64 * 1024;

struct Split {
  std::string_view ns;
  std::string_view name;
};

Split SplitName(const char* qualified) {
  const char* separator = std::strchr(qualified, kNamespaceSeparator);
  if (!separator) return {{}, std::string_view(qualified)};
  return {std::string_view(qualified, static_cast<std::size_t>(separator - qualified)), std::string_view(separator + 1)};
}

// Checks UTF-8 piece by piece, a sequence split between two pieces included. No overlong
// forms, no surrogates, nothing above U+10FFFF.
class Utf8Check {
 public:
  // The offset within `bytes` of the first byte that cannot be UTF-8, or npos.
  std::size_t Find(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (needed_ == 0) {
        // Runs of ASCII, most of a document, eight bytes at a time.
        while (i + 8 <= bytes.size()) {
          std::uint64_t word;
          std::memcpy(&word, bytes.data() + i, 8);
          if (word & 0x8080808080808080ull) break;
          i += 8;
        }
        if (i == bytes.size()) break;
      }
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (needed_ == 0) {
        if (byte < 0x80) continue;
        if (byte >= 0xC2 && byte <= 0xDF) {
          needed_ = 1, low_ = 0x80, high_ = 0xBF;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
          needed_ = 2;
          low_ = byte == 0xE0 ? 0xA0 : 0x80;   // no overlong form
          high_ = byte == 0xED ? 0x9F : 0xBF;  // no surrogate
        } else if (byte >= 0xF0 && byte <= 0xF4) {
          needed_ = 3;
          low_ = byte == 0xF0 ? 0x90 : 0x80;
          high_ = byte == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
        } else {
          return i;
        }
        continue;
      }
      if (byte < low_ || byte > high_) return i;
      low_ = 0x80, high_ = 0xBF;
      --needed_;
    }
    return std::string_view::npos;
  }
  bool InsideSequence() const { return needed_ != 0; }

 private:
  int needed_ = 0;
  unsigned char low_ = 0x80, high_ = 0xBF;
};

bool IsUtf8Name(std::string_view encoding) {
  std::string lower(encoding);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "utf-8" || lower == "utf8" || lower == "us-ascii" || lower == "ascii";
}

// expat's memory, counted: each block carries its size in front of it.
struct MemoryCount {
  std::size_t used = 0;
};
thread_local MemoryCount* current_count = nullptr;

constexpr std::size_t kHeader = alignof(std::max_align_t);

void* CountedMalloc(std::size_t size) {
  if (current_count->used + size > kMaxParserMemory) return nullptr;
  auto* block = static_cast<char*>(std::malloc(size + kHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  current_count->used += size;
  return block + kHeader;
}

void CountedFree(void* pointer) {
  if (!pointer) return;
  char* block = static_cast<char*>(pointer) - kHeader;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  current_count->used -= size;
  std::free(block);
}

void* CountedRealloc(void* pointer, std::size_t size) {
  if (!pointer) return CountedMalloc(size);
  char* block = static_cast<char*>(pointer) - kHeader;
  std::size_t old_size = 0;
  std::memcpy(&old_size, block, sizeof old_size);
  if (size > old_size && current_count->used + (size - old_size) > kMaxParserMemory) return nullptr;
  auto* moved = static_cast<char*>(std::realloc(block, size + kHeader));
  if (!moved) return nullptr;
  std::memcpy(moved, &size, sizeof size);
  current_count->used = current_count->used - old_size + size;
  return moved + kHeader;
}

// The memory functions find their count through a thread-local pointer, set around every
// call into expat.
class CountScope {
 public:
  explicit CountScope(MemoryCount& count) : saved_(current_count) { current_count = &count; }
  ~CountScope() { current_count = saved_; }

 private:
  MemoryCount* saved_;
};

}  // namespace

struct XmlStreamReader::Impl {
  XmlStreamReader* owner = nullptr;
  XmlStreamHandler* handler = nullptr;
  std::string what;
  XmlStreamLimits limits;
  MemoryCount memory;
  XML_Parser parser = nullptr;

  int depth = 0;
  std::string text;                      // the open elements' texts, one after the other
  // Where each open element's text begins; kNoText for an element whose text is not wanted.
  static constexpr std::size_t kNoText = static_cast<std::size_t>(-1);
  std::vector<std::size_t> text_starts;
  std::vector<XmlAttribute> attributes;
  std::optional<std::string> refusal;    // why the document is refused, set inside a callback
  std::exception_ptr handler_error;      // an exception of the handler, thrown on after the parse
  Utf8Check utf8;
  unsigned long long fed = 0;            // bytes fed so far
  // Bytes fed in pieces that gave no event: what expat holds of an item that has not ended
  // yet (give or take the piece of the last event).
  unsigned long long quiet_bytes = 0;
  bool event_in_piece = false;

  // Refuses the document from inside a callback: expat cannot pass an exception through.
  void Refuse(const std::string& why) {
    if (!refusal) refusal = why + " (line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ")";
    XML_StopParser(parser, XML_FALSE);
  }
  void Progress() { event_in_piece = true; }

  static void OnStart(void* data, const char* name, const char** atts) {
    auto& self = *static_cast<Impl*>(data);
    self.Progress();
    if (++self.depth > self.limits.max_depth) {
      self.Refuse(self.what + " nests elements more than " + std::to_string(self.limits.max_depth) +
                  " deep, which no such document does: refused");
      return;
    }
    self.attributes.clear();
    for (int i = 0; atts[i]; i += 2) {
      const Split split = SplitName(atts[i]);
      self.attributes.push_back({split.ns, split.name, atts[i + 1]});
    }
    const Split split = SplitName(name);
    bool wanted = false;
    self.Call([&] { wanted = self.handler->StartElement(split.ns, split.name, self.attributes); });
    self.text_starts.push_back(wanted ? self.text.size() : kNoText);
  }

  static void OnEnd(void* data, const char*) {
    auto& self = *static_cast<Impl*>(data);
    self.Progress();
    const std::size_t start = self.text_starts.back();
    self.text_starts.pop_back();
    --self.depth;
    const std::string_view text = start == kNoText ? std::string_view() : std::string_view(self.text).substr(start);
    self.Call([&] { self.handler->EndElement(text); });
    if (start != kNoText) self.text.resize(start);
  }

  static void OnText(void* data, const char* s, int len) {
    auto& self = *static_cast<Impl*>(data);
    self.Progress();
    if (self.text_starts.empty() || self.text_starts.back() == kNoText) return;
    if (self.text.size() - self.text_starts.back() + static_cast<std::size_t>(len) > self.limits.max_text_bytes) {
      self.Refuse(self.what + " has a text longer than " + std::to_string(self.limits.max_text_bytes >> 20) +
                  " MB between two tags, which no such document has: refused");
      return;
    }
    self.text.append(s, static_cast<std::size_t>(len));
  }

  static void OnComment(void* data, const char*) { static_cast<Impl*>(data)->Progress(); }

  static void OnXmlDecl(void* data, const char*, const char* encoding, int) {
    auto& self = *static_cast<Impl*>(data);
    if (encoding && !IsUtf8Name(encoding)) {
      self.Refuse(self.what + " declares the encoding " + Utf8ToCp1252(encoding) +
                  "; it is read as UTF-8 only: save it as UTF-8 and try again");
    }
  }

  static void OnEntityDecl(void* data, const char* name, int, const char*, int, const char*, const char* system_id,
                           const char*, const char*) {
    auto& self = *static_cast<Impl*>(data);
    std::string what = self.what + " declares the entity \"" + Utf8ToCp1252(name) + "\"";
    if (system_id) what += " with the external file \"" + Utf8ToCp1252(system_id) + "\"";
    self.Refuse(what + "; entities are not read from such documents: refused");
  }

  static int OnExternalEntity(XML_Parser parser, const char*, const char*, const char* system_id, const char*) {
    auto& self = *static_cast<Impl*>(XML_GetUserData(parser));
    self.Refuse(self.what + " refers to the external file \"" + Utf8ToCp1252(system_id ? system_id : "") +
                "\", which is never read: refused");
    return XML_STATUS_ERROR;
  }

  template <typename F>
  void Call(F&& call) {
    if (owner->stopped_ || refusal || handler_error) return;
    try {
      call();
    } catch (...) {
      handler_error = std::current_exception();
      XML_StopParser(parser, XML_FALSE);
      return;
    }
    if (owner->stopped_) XML_StopParser(parser, XML_FALSE);
  }

  [[noreturn]] void ThrowParseError() {
    const XML_Error code = XML_GetErrorCode(parser);
    if (code == XML_ERROR_NO_MEMORY) {
      throw Error(what + " needs more than " + std::to_string(kMaxParserMemory >> 20) +
                  " MB of memory to read, which no such document does: refused");
    }
    throw Error(what + " is not well-formed XML at line " + std::to_string(XML_GetCurrentLineNumber(parser)) +
                ", column " + std::to_string(XML_GetCurrentColumnNumber(parser) + 1) + ": " +
                XML_ErrorString(code));
  }
};

XmlStreamReader::XmlStreamReader(XmlStreamHandler& handler, std::string what, XmlStreamLimits limits)
    : impl_(new Impl) {
  impl_->owner = this;
  impl_->handler = &handler;
  impl_->what = std::move(what);
  impl_->limits = limits;
  CountScope scope(impl_->memory);
  static const XML_Memory_Handling_Suite kCounted = {&CountedMalloc, &CountedRealloc, &CountedFree};
  const char separator[2] = {kNamespaceSeparator, 0};
  // The encoding is fixed to UTF-8 whatever the document declares (OnXmlDecl refuses others).
  impl_->parser = XML_ParserCreate_MM("UTF-8", &kCounted, separator);
  if (!impl_->parser) throw Error("Not enough memory to read " + impl_->what);
  XML_Parser p = impl_->parser;
  XML_SetUserData(p, impl_);
  XML_SetElementHandler(p, &Impl::OnStart, &Impl::OnEnd);
  XML_SetCharacterDataHandler(p, &Impl::OnText);
  XML_SetCommentHandler(p, &Impl::OnComment);
  XML_SetXmlDeclHandler(p, &Impl::OnXmlDecl);
  XML_SetEntityDeclHandler(p, &Impl::OnEntityDecl);
  XML_SetExternalEntityRefHandler(p, &Impl::OnExternalEntity);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
#ifdef LN40_EXPAT_AMPLIFICATION_LIMIT
  // A second guard behind the refusal of entity declarations.
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, 10.0f);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(p, 1 << 20);
#endif
}

XmlStreamReader::~XmlStreamReader() {
  CountScope scope(impl_->memory);
  XML_ParserFree(impl_->parser);
  delete impl_;
}

void XmlStreamReader::Stop() { stopped_ = true; }

void XmlStreamReader::Feed(std::string_view bytes, bool last) {
  if (stopped_) return;
  Impl& self = *impl_;
  CheckUtf8(bytes, last);
  CountScope scope(self.memory);
  const XML_Status status =
      XML_Parse(self.parser, bytes.data(), static_cast<int>(bytes.size()), last ? XML_TRUE : XML_FALSE);
  AfterParse(status, bytes.size());
}

void XmlStreamReader::CheckUtf8(std::string_view bytes, bool last) {
  Impl& self = *impl_;
  const std::size_t bad = self.utf8.Find(bytes);
  if (bad == std::string_view::npos && !(last && self.utf8.InsideSequence())) return;
  // The line is expat's once it has read up to the byte: the valid bytes before it go in
  // first (an error of theirs is reported instead).
  const std::size_t at = bad == std::string_view::npos ? bytes.size() : bad;
  {
    // A copy: the bytes may lie in expat's own buffer, which XML_Parse may move.
    const std::string valid(bytes.substr(0, at));
    CountScope scope(self.memory);
    const XML_Status status = XML_Parse(self.parser, valid.data(), static_cast<int>(valid.size()), XML_FALSE);
    if (status != XML_STATUS_OK || self.refusal || self.handler_error) AfterParse(status, at);
  }
  throw Error(self.what + " is not UTF-8: the byte at offset " + std::to_string(self.fed + at) + " (line " +
              std::to_string(XML_GetCurrentLineNumber(self.parser)) + ") cannot be read. Save it as UTF-8 and try again.");
}

void XmlStreamReader::AfterParse(int status, std::size_t bytes_parsed) {
  Impl& self = *impl_;
  self.fed += bytes_parsed;
  if (self.handler_error) std::rethrow_exception(self.handler_error);
  if (self.refusal) throw Error(*self.refusal);
  if (stopped_) return;
  if (status != XML_STATUS_OK) self.ThrowParseError();
  self.quiet_bytes = self.event_in_piece ? 0 : self.quiet_bytes + bytes_parsed;
  self.event_in_piece = false;
  if (self.quiet_bytes > self.limits.max_item_bytes) {
    throw Error(self.what + " has a tag or comment longer than " + std::to_string(self.limits.max_item_bytes >> 20) +
                " MB at line " + std::to_string(XML_GetCurrentLineNumber(self.parser)) +
                ", which no such document has: refused");
  }
}

void XmlStreamReader::ReadAll(std::string_view document) {
  // In pieces too, so the limit on a single item holds as it does for a file.
  do {
    const std::string_view piece = document.substr(0, kPieceBytes);
    document.remove_prefix(piece.size());
    Feed(piece, document.empty());
  } while (!document.empty() && !stopped_);
}

void XmlStreamReader::ReadFile(const std::string& path) {
  const RegularFile file = OpenRegularFile(path, O_RDONLY);
  if (!file) {
    const std::string why = file.other ? NotARegularFileText(file.other) : PlatformErrorText(file.error);
    throw Error("Cannot read " + Utf8ToCp1252(path) + ": " + why);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{file.fd};
  Impl& self = *impl_;
  while (!stopped_) {
    // Each piece is read into expat's own buffer, which saves a copy of the document.
    void* buffer = nullptr;
    {
      CountScope scope(self.memory);
      buffer = XML_GetBuffer(self.parser, static_cast<int>(kPieceBytes));
    }
    if (!buffer) self.ThrowParseError();
    const ssize_t got = ::read(file.fd, buffer, kPieceBytes);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Error("Cannot read " + Utf8ToCp1252(path) + ": " + PlatformErrorText(errno));
    }
    const bool last = got == 0;
    const std::string_view piece(static_cast<const char*>(buffer), static_cast<std::size_t>(got));
    CheckUtf8(piece, last);
    CountScope scope(self.memory);
    const XML_Status status = XML_ParseBuffer(self.parser, static_cast<int>(got), last ? XML_TRUE : XML_FALSE);
    AfterParse(status, static_cast<std::size_t>(got));
    if (last) break;
  }
}

}  // namespace ln40
