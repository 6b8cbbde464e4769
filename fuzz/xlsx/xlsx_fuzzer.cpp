// libFuzzer harness of the .xlsx reader. The first byte chooses what the rest is:
//   even  a whole package (zip) opened with TXlsxReader::OpenMemory
//   odd   the XML of a worksheet, put into a small package beside a fixed workbook,
//         shared strings and styles, so that mutations reach the sheet's parser rather
//         than the zip container's checksums
// Every worksheet's used range, merged ranges and cells are read. Input may only end in
// ln40::Error; a sheet that is read gives cells inside its used range, each with a value.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "text/error.h"
#include "xls/sheet_sink.h"
#include "xlsx/xlsx_reader.h"
#include "xlsx/zip_package.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class CheckingSink final : public ln40::TSheetSink {
 public:
  CheckingSink(int rows, int cols) : rows_(rows), cols_(cols) {}
  void Cell(const ln40::TSheetCell& cell) override {
    Check(cell.Row >= 0 && cell.Row < rows_ && cell.Col >= 0 && cell.Col < cols_);
    Check(cell.Value != nullptr);
  }

 private:
  int rows_, cols_;
};

std::string PackageAround(std::string sheet) {
  ln40::TZipWriter writer;
  writer.Add("[Content_Types].xml", "<Types/>");
  writer.Add("_rels/.rels",
             R"(<Relationships><Relationship Id="r" Type="x/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
  writer.Add("xl/workbook.xml",
             R"(<workbook xmlns:r="r"><workbookPr date1904="1"/><sheets><sheet name="S" r:id="a"/></sheets></workbook>)");
  writer.Add("xl/_rels/workbook.xml.rels",
             R"(<Relationships><Relationship Id="a" Type="x/worksheet" Target="s.xml"/>)"
             R"(<Relationship Id="b" Type="x/sharedStrings" Target="t.xml"/>)"
             R"(<Relationship Id="c" Type="x/styles" Target="/xl/y.xml"/></Relationships>)");
  writer.Add("xl/t.xml", "<sst><si><t>a</t></si><si><r><t>b</t></r><rPh><t>c</t></rPh></si></sst>");
  writer.Add("xl/y.xml",
             R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="dd.mm.yyyy hh:mm"/></numFmts>)"
             R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="10"/></cellXfs></styleSheet>)");
  writer.Add("xl/s.xml", std::move(sheet));
  return writer.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string image;
  std::span<const std::uint8_t> bytes(data + 1, size - 1);
  try {
    if (data[0] & 1) {
      image = PackageAround(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
      bytes = {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()};
    }
    ln40::TXlsxReader reader;
    reader.OpenMemory(bytes, "fuzz.xlsx");
    for (int sheet = 1; sheet <= reader.SheetCount(); ++sheet) {
      const int rows = reader.UsedRowCount(sheet);
      const int cols = reader.UsedColCount(sheet);
      Check(rows >= 0 && rows <= 1048576 && cols >= 0 && cols <= 16384);
      for (const ln40::TXlsRange& range : reader.MergedRanges(sheet).Ranges()) {
        Check(range.FirstRow <= range.LastRow && range.FirstCol <= range.LastCol);
      }
      CheckingSink sink(rows, cols);
      reader.ReadSheet(sheet, sink);
    }
  } catch (const ln40::Error&) {
  }
  return 0;
}
