// Hostile documents against the IOF reader: each is refused with a message that says what
// was found, without reading other files and in bounded memory.
#include "iof/xml_stream_reader.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "iof/iof_import.h"
#include "text/error.h"

namespace ln40 {
namespace {

namespace fs = std::filesystem;

// The start tag of an IOF 3.0 start list, left open so that each case adds the rest or leaves it
// unclosed.
const char* const kRoot = "<StartList xmlns=\"http://www.orienteering.org/datastandard/3.0\" iofVersion=\"3.0\">";

// Returns the message of the thrown Error, or "(not refused)", so that a missing refusal fails the
// message checks and shows this text.
std::string Refusal(const std::string& document) {
  try {
    ParseIofRunnerList(document, "The file hostile.xml");
  } catch (const Error& error) {
    return error.what();
  }
  return "(not refused)";
}

// Ten entities, each but lol0 made of ten references to the one before, so lol9 would expand to
// 10^9 copies of "lol", 3 × 10^9 bytes; the expected message names lol0, so the refusal comes at
// the first declaration, before anything is expanded.
std::string BillionLaughs() {
  std::string dtd = "<!DOCTYPE StartList [\n<!ENTITY lol0 \"lol\">\n";
  for (int i = 1; i < 10; ++i) {
    dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) dtd += "&lol" + std::to_string(i - 1) + ";";
    dtd += "\">\n";
  }
  return "<?xml version=\"1.0\"?>\n" + dtd + "]>\n" + kRoot + "<Event><Name>&lol9;</Name></Event></StartList>";
}

// On Linux, ru_maxrss is the peak resident size in kilobytes; the peak never falls, so the
// difference of two readings is how far it rose between them.
long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(XmlStreamReaderTest, RefusesHostileDocumentsSayingWhatWasFound) {
  std::string deep = std::string("<?xml version=\"1.0\"?>") + kRoot;
  // 100,000 start tags that are never closed; the reader must stop at 256 levels.
  for (int i = 0; i < 100000; ++i) deep += "<ClassStart>";
  const struct {
    const char* name;
    std::string document;
    std::string message_part;
  } cases[] = {
      {"billion laughs", BillionLaughs(), "declares the entity \"lol0\""},
      {"external entity", std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE StartList [<!ENTITY xxe SYSTEM "
                                      "\"file:///etc/passwd\">]>\n") + kRoot +
                              "<Event><Name>&xxe;</Name></Event></StartList>",
       "declares the entity \"xxe\" with the external file \"file:///etc/passwd\""},
      {"parameter entity", std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE StartList [<!ENTITY % p SYSTEM "
                                       "\"file:///etc/passwd\"> %p;]>\n") + kRoot + "</StartList>",
       "declares the entity \"p\" with the external file \"file:///etc/passwd\""},
      {"100,000 nested elements", deep, "nests elements more than 256 deep"},
      {"invalid UTF-8", std::string(kRoot) + "\n<Event><Name>Bj\xC3\x28rn</Name></Event></StartList>",
       "is not UTF-8: the byte at offset 98 (line 2)"},
      {"overlong UTF-8", std::string(kRoot) + "<Event><Name>\xC0\xBC</Name></Event></StartList>", "is not UTF-8"},
      {"UTF-8 cut short", std::string(kRoot) + "<Event><Name>x</Name></Event></StartList>\xE2\x82", "is not UTF-8"},
      {"another encoding", std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + kRoot + "</StartList>",
       "declares the encoding ISO-8859-1; it is read as UTF-8 only"},
      {"a long comment", std::string(kRoot) + "<!--" + std::string(20 << 20, 'c') + "-->", "longer than 8 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = Refusal(c.document);
    // Every refusal must name the source label as well as what was found.
    EXPECT_NE(message.find("The file hostile.xml"), std::string::npos) << message;
    EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
  }
}

TEST(XmlStreamReaderTest, AnExternalDtdIsNeverRead) {
  // Without a declaration of its own the reference to xxe is left unresolved: nothing of
  // /etc/passwd reaches the sheet, whether the document is refused or not.
  const std::string document = std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE StartList SYSTEM \"file:///etc/passwd\">\n") +
                               kRoot + "<Event><Name>a&xxe;b</Name></Event></StartList>";
  // Either outcome passes as long as nothing from the referenced file shows: no "root" in the
  // event name if the document is read, and no "root:" in the message if it is refused.
  try {
    const IofRunnerList list = ParseIofRunnerList(document, "The file hostile.xml");
    EXPECT_EQ(list.event_name.find("root"), std::string::npos);
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()).find("root:"), std::string::npos);
  }
}

TEST(XmlStreamReaderTest, RefusesAHundredMegabyteTextInBoundedMemory) {
  const fs::path path = fs::temp_directory_path() / ("iof_huge_text_" + std::to_string(::getpid()) + ".xml");
  {
    // The inner block closes the stream, so the whole file is written before it is read.
    std::ofstream out(path, std::ios::binary);
    out << kRoot << "<Event><Name>";
    // 1 << 20 bytes is 1 MB, written 100 times into a single Name element.
    const std::string megabyte(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) out << megabyte;
    out << "</Name></Event></StartList>";
  }
  const long before = PeakKilobytes();
  std::string message;
  try {
    ReadIofRunnerList(path.string());
  } catch (const Error& error) {
    message = error.what();
  }
  const long grown = PeakKilobytes() - before;
  // The file is removed before the checks, so a failure does not leave 100 MB behind.
  fs::remove(path);
  EXPECT_NE(message.find("has a text longer than 1 MB between two tags"), std::string::npos) << message;
  // 32 * 1024 kB is 32 MB, less than a third of the text, so the reader cannot have held it whole.
  EXPECT_LT(grown, 32 * 1024) << "the peak memory grew by " << grown << " kB";
}

TEST(XmlStreamReaderTest, AFileThatIsNotUtf8IsRefusedWithWhereItWentWrong) {
  // Read from a file the bytes go straight into the parser's buffer: the same check holds,
  // also for a bad byte far into the file, after many pieces.
  const fs::path path = fs::temp_directory_path() / ("iof_latin1_" + std::to_string(::getpid()) + ".xml");
  std::string document = std::string(kRoot) + "\n";
  for (int i = 0; i < 20000; ++i) document += "<!-- line -->\n";
  // <Event><Name>Bj is 15 bytes, so the single byte after it sits at the document's size so far
  // plus 15.
  const std::size_t offset = document.size() + 15;
  document += "<Event><Name>Bj\xF8rn</Name></Event></StartList>";  // Latin-1, not UTF-8
  std::ofstream(path, std::ios::binary) << document;
  std::string message;
  try {
    ReadIofRunnerList(path.string());
  } catch (const Error& error) {
    message = error.what();
  }
  fs::remove(path);
  EXPECT_NE(message.find("is not UTF-8: the byte at offset " + std::to_string(offset) + " (line 20002)"),
            std::string::npos) << message;
}

TEST(XmlStreamReaderTest, KeepsTextsOfElementsApartAndSplitsNames) {
  // Recorder writes each start tag as namespace|name with its attributes, and each end as the text
  // it is given in brackets, using a stack of open names to close each one.
  struct Recorder : XmlStreamHandler {
    std::string seen;
    std::vector<std::string> open;
    bool StartElement(std::string_view ns, std::string_view name, const std::vector<XmlAttribute>& attributes) override {
      seen += "<" + std::string(ns) + "|" + std::string(name);
      for (const XmlAttribute& a : attributes) seen += " " + std::string(a.name) + "=" + std::string(a.value);
      seen += ">";
      open.emplace_back(name);
      // Returning false for c says its text is not wanted.
      return name != "c";
    }
    void EndElement(std::string_view text) override {
      seen += "[" + std::string(text) + "]</" + open.back() + ">";
      open.pop_back();
    }
  } recorder;
  XmlStreamReader reader(recorder, "The text");
  // The expected output shows that the default namespace urn:a applies to b and c, the xmlns
  // attribute is not passed on, &amp; is decoded in k, b's text stays out of a's, and a's pieces
  // are joined with the CDATA content as literal text.
  reader.ReadAll("<a xmlns='urn:a' k='v &amp; w'>one<b>two</b>three<![CDATA[<four>]]><c>five</c></a>");
  // The text of c is not wanted: it is neither given nor kept.
  EXPECT_EQ(recorder.seen, "<urn:a|a k=v & w><urn:a|b>[two]</b><urn:a|c>[]</c>[onethree<four>]</a>");
}

}  // namespace
}  // namespace ln40
