#pragma once
// A streaming XML reader for documents from other systems, built on expat: the bytes are
// fed in pieces, so a document of any size is read in bounded memory, and the events name
// each element by its namespace and local name. What a hostile document could use against
// the reader is refused with a message that says what was found:
//   - entity declarations (<!ENTITY ...>): none of the documents read here has them, and
//     they carry entity expansion bombs and references to other files; external entities
//     and external DTD subsets are never read
//   - more than Limits::max_depth nested elements
//   - a text between two tags longer than Limits::max_text_bytes
//   - a single tag, comment or other item longer than Limits::max_item_bytes (expat keeps a
//     whole item in memory until it ends)
//   - bytes that are not UTF-8 (the documents are read as UTF-8 only)
// Errors are thrown as ln40::Error with the line and column where the document went wrong.
//
// Not thread-safe; one reader per document.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ln40 {

// An attribute of a start tag: namespace (empty for none), local name and value, UTF-8.
struct XmlAttribute {
  std::string_view ns;
  std::string_view name;
  std::string_view value;
};

class XmlStreamHandler {
 public:
  virtual ~XmlStreamHandler() = default;
  // Names and texts are UTF-8 and valid only during the call. Returns whether the element's
  // text is wanted: only then is it kept (and held to Limits::max_text_bytes).
  virtual bool StartElement(std::string_view ns, std::string_view name, const std::vector<XmlAttribute>& attributes) = 0;
  // The end of the element started last and not yet ended, with its whole text (its
  // character data outside child elements, joined; empty when it was not wanted).
  virtual void EndElement(std::string_view text) = 0;
};

struct XmlStreamLimits {
  int max_depth = 256;
  std::size_t max_text_bytes = 1 << 20;
  std::size_t max_item_bytes = 8 << 20;
};

class XmlStreamReader {
 public:
  // `what` names the document in messages ("The file /tmp/x.xml").
  XmlStreamReader(XmlStreamHandler& handler, std::string what, XmlStreamLimits limits = {});
  ~XmlStreamReader();
  XmlStreamReader(const XmlStreamReader&) = delete;
  XmlStreamReader& operator=(const XmlStreamReader&) = delete;

  // Feeds the next piece of the document; `last` after its final piece. Throws Error.
  void Feed(std::string_view bytes, bool last);

  // Ends the reading from inside a handler without an error: Feed returns, and further
  // pieces are ignored.
  void Stop();
  bool Stopped() const { return stopped_; }

  // The whole document in memory.
  void ReadAll(std::string_view document);
  // The file at `path` (UTF-8 name), read in pieces; a file that cannot be opened or is no
  // regular file throws an Error that names it and the reason.
  void ReadFile(const std::string& path);

 private:
  // Throws the error of bytes that are not UTF-8 (after parsing those before them, for the line).
  void CheckUtf8(std::string_view bytes, bool last);
  // After expat has parsed `bytes_parsed` more bytes with `status`: throws what it found.
  void AfterParse(int status, std::size_t bytes_parsed);

  struct Impl;
  Impl* impl_;
  bool stopped_ = false;
};

}  // namespace ln40
