// The .xlsx package and reader: part names, damaged and hostile packages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "compound_file/ole2_storage.h"
#include "exchange/grid_excel_io.h"
#include "package_paths.h"
#include "text/error.h"
#include "xlsx/xlsx_reader.h"
#include "xlsx/zip_package.h"

namespace ln40 {
namespace {

// A target is resolved against the folder of its source part. A leading "/" starts at the package
// root, and "." and ".." are resolved. A target that climbs above the root, or an empty target,
// gives "".
TEST(PackagePaths, ResolvesTargetsInsideThePackageOnly) {
  struct Case {
    const char* source;
    const char* target;
    const char* part;
  } cases[] = {
      {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "/xl/styles.xml", "xl/styles.xml"},
      {"xl/workbook.xml", "./styles.xml", "xl/styles.xml"},
      {"xl/workbook.xml", "../docProps/app.xml", "docProps/app.xml"},
      {"", "xl/workbook.xml", "xl/workbook.xml"},
      {"xl/workbook.xml", "../../etc/passwd", ""},
      {"", "../x", ""},
      {"xl/workbook.xml", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(xlsx::ResolveTarget(c.source, c.target), c.part) << c.target;
  // The relationships part sits in "_rels" beside its part with ".rels" appended; an empty source
  // means the package root.
  EXPECT_EQ(xlsx::RelationshipsPartOf("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
  EXPECT_EQ(xlsx::RelationshipsPartOf(""), "_rels/.rels");
}

// A package of the given parts, through the writer the export uses.
std::string Package(const std::map<std::string, std::string>& parts) {
  // The zip image is built from the map, so parts are added in sorted name order.
  TZipWriter writer;
  for (const auto& [name, bytes] : parts) writer.Add(name, bytes);
  return writer.Finish();
}

// A view over the string's bytes; the string must outlive every use of the span.
std::span<const std::uint8_t> Bytes(const std::string& image) {
  return {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()};
}

// The id chain is: the sheet's r:id "s1" matches the Id in kWorkbookRels, whose target
// "worksheets/sheet1.xml" resolves against "xl/workbook.xml" to the default sheet part.
const char* const kRootRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="r1" Type="http://x/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const char* const kWorkbook =
    R"(<workbook xmlns:r="r"><sheets><sheet name="S" sheetId="1" r:id="s1"/></sheets></workbook>)";
const char* const kWorkbookRels =
    R"(<Relationships><Relationship Id="s1" Type="http://x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)";

// A one-sheet workbook whose parts are the defaults with `changes` (an empty text removes a
// part).
std::map<std::string, std::string> Workbook(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> parts = {
      {"[Content_Types].xml", "<Types/>"},
      {"_rels/.rels", kRootRels},
      {"xl/workbook.xml", kWorkbook},
      {"xl/_rels/workbook.xml.rels", kWorkbookRels},
      {"xl/worksheets/sheet1.xml", R"(<worksheet><sheetData><row r="1"><c r="B2"><v>1</v></c></row></sheetData></worksheet>)"},
  };
  // An empty text erases the part; any other text replaces or adds it.
  for (const auto& [name, bytes] : changes) {
    if (bytes.empty()) {
      parts.erase(name);
    } else {
      parts[name] = bytes;
    }
  }
  return parts;
}

// Opens the package, then counts and reads sheet 1 (sheets are numbered from 1). It returns the
// text of the first Error, or "" when every step succeeds.
std::string OpenError(const std::string& image) {
  try {
    TXlsxReader reader;
    reader.OpenMemory(Bytes(image), "book.xlsx");
    TSheetSink sink;
    reader.UsedRowCount(1);
    reader.ReadSheet(1, sink);
  } catch (const Error& error) {
    return error.what();
  }
  return "";
}

TEST(XlsxReader, ReadsTheSmallestWorkbook) {
  const std::string image = Package(Workbook({}));
  TXlsxReader reader;
  reader.OpenMemory(Bytes(image), "book.xlsx");
  EXPECT_EQ(reader.SheetCount(), 1);
  EXPECT_EQ(reader.SheetName(1), u"S");
  // The one cell's reference B2 sets two used rows and two columns, even though its row element
  // says 1.
  EXPECT_EQ(reader.UsedRowCount(1), 2);
  EXPECT_EQ(reader.UsedColCount(1), 2);
}

TEST(XlsxReader, RefusesDamagedPackagesWithTheirReason) {
  struct Case {
    std::string image;
    std::string message;
  } cases[] = {
      {"PK\x03\x04 not really a zip", "The file \"book.xlsx\" is damaged: Not a zip archive."},
      {Package(Workbook({{"xl/workbook.xml", ""}})),
       "The file \"book.xlsx\" is damaged: the part \"xl/workbook.xml\" is missing."},
      {Package(Workbook({{"[Content_Types].xml", ""}})),
       "The file \"book.xlsx\" is damaged: the part \"[Content_Types].xml\" is missing."},
      {Package(Workbook({{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row></worksheet>"}})),
       "The file \"book.xlsx\" is damaged: the part \"xl/worksheets/sheet1.xml\" is not well-formed XML (line 1: "
       "mismatched tag)."},
      {Package(Workbook({{"xl/worksheets/sheet1.xml", R"(<worksheet><sheetData><c r="XFE1"/></sheetData></worksheet>)"}})),
       "The file \"book.xlsx\" is damaged: the part \"xl/worksheets/sheet1.xml\" has a cell reference \"XFE1\" "
       "outside a worksheet."},
      // Entity definitions are never expanded: the declaration alone is refused.
      {Package(Workbook({{"xl/workbook.xml", R"(<!DOCTYPE w [<!ENTITY a "aaaa">]><workbook>&a;</workbook>)"}})),
       "The file \"book.xlsx\" is damaged: the part \"xl/workbook.xml\" is not well-formed XML (line 1: a "
       "document type declaration)."},
      // A target outside the package names no part: the sheet is not there.
      {Package(Workbook({{"xl/_rels/workbook.xml.rels",
                          R"(<Relationships><Relationship Id="s1" Type="http://x/worksheet" Target="../../../etc/passwd"/></Relationships>)"}})),
       "The file \"book.xlsx\" is damaged: the workbook names no worksheet."},
  };
  // Each image must fail with exactly its message, so the reasons stay distinct.
  for (const Case& c : cases) EXPECT_EQ(OpenError(c.image), c.message);
}

TEST(XlsxReader, NamesWithParentFoldersAreOnlyNames) {
  // A part named "../x.xml" is found by its name and never touches the disk.
  const std::string image = Package(Workbook({{"xl/_rels/workbook.xml.rels",
      R"(<Relationships><Relationship Id="s1" Type="http://x/worksheet" Target="/../evil/sheet.xml"/></Relationships>)"},
      {"../evil/sheet.xml", "<worksheet/>"}, {"/abs.xml", "<x/>"}}));
  // TZipPackage finds parts by their exact stored names; "../" and a leading "/" are just
  // characters here.
  TZipPackage package(Bytes(image), "book.xlsx");
  EXPECT_TRUE(package.Has("../evil/sheet.xml"));
  EXPECT_EQ(package.Read("/abs.xml"), "<x/>");
  // Nothing was written relative to the working folder.
  EXPECT_FALSE(std::filesystem::exists("../evil/sheet.xml"));
  // "/../evil/sheet.xml" climbs above the root and names no part, so the stored
  // "../evil/sheet.xml" is never reached.
  EXPECT_EQ(OpenError(image), "The file \"book.xlsx\" is damaged: the workbook names no worksheet.");
}

TEST(XlsxReader, RefusesAPartThatExpandsPastItsLimit) {
  // fixtures/bomb.xlsx: 201 MB of spaces deflated to 200 kB, past both 100 times the file
  // and 200 MB.
  std::ifstream in(std::string(LN40_XLSX_FIXTURES) + "/bomb.xlsx", std::ios::binary);
  // An absent fixture gives an empty image, which the next check turns into a clear failure.
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(image.size(), 100000u);
  // 209,715,200 is 200 × 1024 × 1024.
  EXPECT_EQ(OpenError(image), "The file \"book.xlsx\" is refused: the part \"xl/worksheets/data.xml\" expands past "
                              "209,715,200 bytes, more than a workbook of its size holds (a zip bomb).");
}

TEST(XlsxImport, RefusesAnEncryptedPackage) {
  // An encrypted .xlsx is a compound file with the package's encryption streams.
  std::vector<std::uint8_t> image;
  // The compound file is built in memory in `image` and then written to disk, so ImportFile sees a
  // file that is not a zip.
  TOle2Storage storage = TOle2Storage::CreateMemory(image);
  storage.OpenStream("EncryptionInfo").Write(std::vector<std::uint8_t>(64, 4));
  storage.OpenStream("EncryptedPackage").Write(std::vector<std::uint8_t>(4096, 7));
  storage.Release();
  const std::string path = testing::TempDir() + "/encrypted.xlsx";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  // ImportFile must throw; reaching FAIL means the file was opened.
  TGridTable table(12);
  TGridExcelIO exchange(table);
  try {
    exchange.ImportFile(path);
    FAIL() << "opened";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "File is password protected");
  }
}

TEST(XlsxImport, RefusesASheetBeyondOneWorksheetBeforeTheTableIsTouched) {
  const std::string image = Package(Workbook({{"xl/worksheets/sheet1.xml",
      R"(<worksheet><sheetData><row r="70000"><c r="A70000"><v>1</v></c></row></sheetData></worksheet>)"}}));
  const std::string path = testing::TempDir() + "/long.xlsx";
  std::ofstream(path, std::ios::binary) << image;
  TGridTable table(12);
  // This cell shows whether the import changed the table before refusing.
  table.SetCell(0, 1, "kept");
  TGridExcelIO exchange(table);
  try {
    exchange.ImportFile(path);
    FAIL() << "opened";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "The first sheet of the workbook has 70,000 rows; a worksheet holds at most 65,536.");
  }
  // The cell is unchanged, so the row limit was checked before anything was written.
  EXPECT_EQ(table.Cell(0, 1), "kept");
}

}  // namespace
}  // namespace ln40
