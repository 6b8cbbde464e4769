#pragma once
// Reading the XML parts of a package with expat, and the small conversions the parts need.
// Element and attribute names are compared by their local names (the prefix before ':' is
// dropped), as producers choose their own prefixes. A part with a document type declaration
// is refused: the parts of a workbook have none, and no entity is ever expanded.
#include <string>
#include <string_view>

namespace ln40 {
class TZipPackage;
}

namespace ln40::xlsx {

class TXmlPartHandler {
 public:
  virtual ~TXmlPartHandler() = default;
  // `attributes` alternates names and values and ends with null, as expat gives them.
  virtual void Start(std::string_view name, const char** attributes) = 0;
  virtual void End(std::string_view /*name*/) {}
  // Character data, in pieces; only delivered while WantsText() is true.
  virtual void Text(std::string_view /*text*/) {}
  bool WantsText() const { return wants_text_; }
  const std::string& Failure() const { return failure_; }
  // Where the event being handled lies in the part: its first byte and its length (0 for
  // the end of an empty element, which has no tag of its own).
  std::size_t ByteIndex() const;
  std::size_t ByteCount() const;
  // The name of the element being started, with its prefix.
  std::string_view QualifiedName() const { return qualified_name_; }

 protected:
  // Ends the parse with `message` as its error: a handler never throws through expat.
  void Fail(std::string message);

  bool wants_text_ = false;

 private:
  friend class XmlPartParser;
  friend struct ParseCallbacks;
  void* parser_ = nullptr;
  const char* qualified_name_ = "";
  std::string failure_;
};

// Parses `xml` (the part `part` of the file `file`) into `handler`. "The file "%s" is
// damaged: the part "%s" is not well-formed XML (line %d: <expat's reason>)." on failure,
// or the handler's own message when it failed.
void ParseXmlPart(std::string_view xml, TXmlPartHandler& handler, const std::string& file, const std::string& part);

// The same for the part `part` of `package`, parsed as it is expanded.
void ParseXmlPart(const TZipPackage& package, const std::string& part, TXmlPartHandler& handler);

// The name without its prefix.
std::string_view LocalName(const char* name);
// The value of the attribute with that local name, or null.
const char* Attribute(const char** attributes, std::string_view local_name);

// UTF-8 (as expat gives it, so well-formed) appended as UTF-16.
void AppendUtf8AsUtf16(std::string_view utf8, std::u16string& out);
// UTF-16 as UTF-8.
std::string Utf16ToUtf8(std::u16string_view text);

// The text escaped for element content or an attribute value in double quotes. Characters
// XML 1.0 does not allow (controls other than tab, CR and LF) are left out.
void AppendEscaped(std::string_view utf8, std::string& out);
std::string Escaped(std::string_view utf8);

}  // namespace ln40::xlsx
