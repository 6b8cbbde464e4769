#include "json_check.h"

#include <stdexcept>

namespace ln40::testing {
namespace {

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  JsonValue Document() {
    JsonValue value = Value();
    SkipSpace();
    if (at_ != text_.size()) Fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(what + " at offset " + std::to_string(at_));
  }
  void SkipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
  }
  // White space is skipped before the comparison, so callers can look for punctuation anywhere
  // between tokens; on a mismatch the offset stays past the skipped space.
  bool Take(char c) {
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected ") + c);
  }
  // No white space is skipped here, and at_ advances with each matched letter; a text ending in
  // "tru" fails on the length check rather than reading past the end.
  void Word(const char* word) {
    for (const char* p = word; *p; ++p, ++at_) {
      if (at_ >= text_.size() || text_[at_] != *p) Fail("bad literal");
    }
  }

  JsonValue Value() {
    SkipSpace();
    if (at_ >= text_.size()) Fail("no value");
    JsonValue value;
    const char c = text_[at_];
    if (c == '{') {
      value.kind = JsonValue::Kind::Object;
      ++at_;
      // Both {} and { } return at once; otherwise at least one member is read, so {"a":1,} fails
      // inside String on the missing quote.
      if (Take('}')) return value;
      do {
        SkipSpace();
        const std::string key = String();
        Expect(':');
        value.fields[key] = Value();
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      value.kind = JsonValue::Kind::Array;
      ++at_;
      if (Take(']')) return value;
      do value.items.push_back(Value());
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      value.kind = JsonValue::Kind::String;
      value.text = String();
    } else if (c == 't' || c == 'f') {
      value.kind = JsonValue::Kind::Bool;
      value.text = c == 't' ? "true" : "false";
      Word(c == 't' ? "true" : "false");
    } else if (c == 'n') {
      // null keeps the default Kind::Null and an empty text.
      Word("null");
    } else {
      // Anything else is read as a number: an optional minus, then any run of digits, '.', 'e',
      // 'E', '+' and '-', kept as text and never converted. A lone '-', or a first character
      // outside that set such as 'x', leaves nothing usable and fails.
      value.kind = JsonValue::Kind::Number;
      const size_t start = at_;
      if (text_[at_] == '-') ++at_;
      while (at_ < text_.size() && std::string("0123456789.eE+-").find(text_[at_]) != std::string::npos) ++at_;
      value.text = text_.substr(start, at_ - start);
      if (value.text.empty() || value.text == "-") Fail("bad number");
    }
    return value;
  }

  // The range of the code point picks one to four bytes; U+00C5 is below 0x800, so it becomes 0xC3
  // then 0x85.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  unsigned Hex4() {
    if (at_ + 4 > text_.size()) Fail("short \\u escape");
    const unsigned code = static_cast<unsigned>(std::stoul(text_.substr(at_, 4), nullptr, 16));
    at_ += 4;
    return code;
  }

  std::string String() {
    if (at_ >= text_.size() || text_[at_] != '"') Fail("expected a string");
    ++at_;
    std::string out;
    while (true) {
      if (at_ >= text_.size()) Fail("unterminated string");
      const char c = text_[at_++];
      if (c == '"') return out;
      // Raw bytes below 0x20, such as a literal newline, end the parse.
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) Fail("unterminated escape");
      const char e = text_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = Hex4();
          if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
            at_ += 2;
            code = 0x10000 + ((code - 0xD800) << 10) + (Hex4() - 0xDC00);
          }
          AppendUtf8(out, code);
          break;
        }
        default: Fail("bad escape");
      }
    }
  }

  // A reference, so the parser must not outlive the string given to its constructor; ParseJson
  // uses both within a single expression.
  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

// A missing key throws std::runtime_error naming the key; Has lets a caller test an optional field
// first.
const JsonValue& JsonValue::operator[](const std::string& key) const {
  const auto found = fields.find(key);
  if (found == fields.end()) throw std::runtime_error("no field " + key);
  return found->second;
}

JsonValue ParseJson(const std::string& text) { return Parser(text).Document(); }

}  // namespace ln40::testing
