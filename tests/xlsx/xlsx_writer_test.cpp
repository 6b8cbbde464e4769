// The .xlsx export: tables saved and opened again through the exchange, an existing package
// updated, and what a save refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "exchange/grid_excel_io.h"
#include "text/error.h"
#include "xlsx/xlsx_reader.h"
#include "xlsx/zip_package.h"

namespace ln40 {
namespace {

namespace fs = std::filesystem;

// Each test works in its own folder under the test temp directory, named with the process id and
// emptied both before and after the test. Path names files inside that folder.
class XlsxExport : public testing::Test {
 protected:
  XlsxExport() : folder_(fs::path(testing::TempDir()) / ("xlsx_export_" + std::to_string(::getpid()))) {
    // Removes anything left from an earlier run that stopped before its destructor ran.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~XlsxExport() override { fs::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // Reads the whole file as raw bytes, so the package can be handed straight to the reader.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  fs::path folder_;
};

TEST_F(XlsxExport, SavedTablesOpenAgainWithTheirTextsAndMerges) {
  TGridTable runners(12), times(6);
  runners.SetLocale(Locale::WorkedExample());
  runners.SetRowCount(4);
  // Keys are (column, row) pairs. The values cover plain and XML-special text, a number, a time, a
  // date, a decimal and a boolean.
  const std::map<std::pair<int, int>, std::string> texts = {
      {{0, 1}, "Kari"}, {{1, 1}, "Ødegård & <Sønn>"}, {{6, 1}, "17"}, {{8, 1}, "10:00:00"},
      {{10, 1}, "17.05.2024"}, {{11, 1}, "12.5"}, {{0, 3}, "merged"}, {{4, 2}, "TRUE"}};
  for (const auto& [place, text] : texts) runners.SetCell(place.first, place.second, text);
  // A span at column 0 of row 3, three wide and one high; it must come back as the range {3, 1, 3,
  // 3}.
  runners.SetMergeSpan(0, 3, 3, 1);
  TGridExcelIO sheet(runners), reads(times);
  // Only the two tables are saved, so the reader must find exactly two sheets; the empty times
  // table spills onto no further sheet.
  ExportTables(Path("race.xlsx"), {{&sheet, "LN40"}, {&reads, "Excel", -1, TLongTable::ContinueOnFurtherSheets}});

  const std::string image = Read(Path("race.xlsx"));
  TXlsxReader reader;
  reader.OpenMemory({reinterpret_cast<const std::uint8_t*>(image.data()), image.size()});
  ASSERT_EQ(reader.SheetCount(), 2);
  EXPECT_EQ(reader.SheetName(1), u"LN40");
  EXPECT_EQ(reader.SheetName(2), u"Excel");
  ASSERT_EQ(reader.MergedRanges(1).Ranges().size(), 1u);
  EXPECT_EQ(reader.MergedRanges(1).Ranges()[0], (TXlsRange{3, 1, 3, 3}));

  TGridTable opened(12);
  opened.SetLocale(Locale::WorkedExample());
  // A temporary exchange opens the saved file into a fresh 12-column table with the same locale,
  // so texts can be compared one to one.
  TGridExcelIO(opened).ImportFile(Path("race.xlsx"));
  for (const auto& [place, text] : texts) {
    // A boolean shows as the general format shows it, as from an .xls file.
    EXPECT_EQ(opened.Cell(place.first, place.second), text == "TRUE" ? "True" : text) << text;
  }
  // Asked at column 1, inside the span rather than at its origin, it still reports the width 3.
  EXPECT_EQ(opened.MergeSpanAt(1, 3)->width, 3);
}

// The same tables are saved once as .xlsm and once as .xlsx. Only the .xlsm's content types name
// the macro-enabled main part, and the .xlsx's mention "macroEnabled" nowhere.
TEST_F(XlsxExport, AnXlsmFileDeclaresItsWorkbookAsSpreadsheetProgramsExpect) {
  TGridTable runners(12), times(6);
  runners.SetCell(0, 1, "Kari");
  TGridExcelIO sheet(runners), reads(times);
  ExportTables(Path("race.xlsm"), {{&sheet, "LN40"}, {&reads, "Excel"}});
  ExportTables(Path("race.xlsx"), {{&sheet, "LN40"}, {&reads, "Excel"}});
  const auto content_types = [this](const std::string& name) {
    const std::string image = Read(Path(name));
    return TZipPackage({reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}, name)
        .Read("[Content_Types].xml");
  };
  EXPECT_NE(content_types("race.xlsm").find("application/vnd.ms-excel.sheet.macroEnabled.main+xml"), std::string::npos);
  EXPECT_EQ(content_types("race.xlsx").find("macroEnabled"), std::string::npos);
}

// A first save leaves a third sheet holding "old read". A second save with only two tables keeps
// that sheet by name but with no used rows.
TEST_F(XlsxExport, FurtherSheetsALongerTableLeftAreEmptied) {
  TGridTable runners(12), times(6), old_times(6);
  old_times.SetCell(0, 1, "old read");
  TGridExcelIO sheet(runners), reads(times), old_reads(old_times);
  ExportTables(Path("race.xlsx"), {{&sheet, "LN40"}, {&reads, "Excel"}, {&old_reads, "Excel (2)"}});
  const std::string before = Read(Path("race.xlsx"));
  TXlsxReader earlier;
  earlier.OpenMemory({reinterpret_cast<const std::uint8_t*>(before.data()), before.size()});
  // Proves the third sheet had content before, so the later count of 0 shows it was emptied.
  ASSERT_GE(earlier.UsedRowCount(3), 1);
  ExportTables(Path("race.xlsx"), {{&sheet, "LN40"}, {&reads, "Excel", -1, TLongTable::ContinueOnFurtherSheets}});

  const std::string image = Read(Path("race.xlsx"));
  TXlsxReader reader;
  reader.OpenMemory({reinterpret_cast<const std::uint8_t*>(image.data()), image.size()});
  ASSERT_EQ(reader.SheetCount(), 3);
  EXPECT_EQ(reader.SheetName(3), u"Excel (2)");
  EXPECT_EQ(reader.UsedRowCount(3), 0);
}

// The file holds text, not a package. The save must throw the exact message below and leave its
// bytes unchanged.
TEST_F(XlsxExport, AnExistingFileThatIsNoPackageIsLeftAsItIs) {
  std::ofstream(Path("notes.xlsx")) << "my notes";
  TGridTable runners(12), times(6);
  TGridExcelIO sheet(runners), reads(times);
  try {
    ExportTables(Path("notes.xlsx"), {{&sheet, "LN40"}, {&reads, "Excel"}});
    // Reached only if the save did not throw.
    FAIL() << "saved";
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Can't write file \"" + Path("notes.xlsx") +
                  "\". It is not an Excel workbook (.xlsx); it is left as it is. Choose another name.");
  }
  EXPECT_EQ(Read(Path("notes.xlsx")), "my notes");
}

TEST_F(XlsxExport, DatesInAPackageOfThe1904SystemKeepTheirDay) {
  // fixtures/openpyxl_1904.xlsx counts days from 1904; the saved date must show the same day.
  fs::copy_file(std::string(LN40_XLSX_FIXTURES) + "/openpyxl_1904.xlsx", Path("mac.xlsx"));
  TGridTable runners(12), times(6);
  runners.SetLocale(Locale::WorkedExample());
  runners.SetCell(10, 1, "17.05.2024");
  runners.SetCell(8, 1, "10:00:00");
  TGridExcelIO sheet(runners), reads(times);
  // Saving into the existing package keeps its own sheet first and puts LN40 and Excel after it.
  ExportTables(Path("mac.xlsx"), {{&sheet, "LN40"}, {&reads, "Excel"}});

  const std::string image = Read(Path("mac.xlsx"));
  TXlsxReader reader;
  reader.OpenMemory({reinterpret_cast<const std::uint8_t*>(image.data()), image.size()});
  // The package keeps its 1904 date system, so serials written into it must count from 1904.
  EXPECT_EQ(reader.Dates(), DateSystem::d1904);
  ASSERT_EQ(reader.SheetCount(), 3);  // the file's own sheet, then LN40 and Excel
  // Collects each cell's value and style index by column. A later cell in the same column
  // overwrites an earlier one, and row 1 is the only row with texts in columns 8 and 10.
  struct Cells final : TSheetSink {
    std::map<int, CellValue> values;
    std::map<int, int> xfs;
    void Cell(const TSheetCell& cell) override {
      values[cell.Col] = *cell.Value;
      xfs[cell.Col] = cell.Xf;
    }
  } cells;
  // Sheet 2 is LN40, since the file's own sheet stays first.
  reader.ReadSheet(2, cells);
  // The date is formatted through the cell's number format under the 1904 system. A serial counted
  // from 1900 would show a day 1462 days later.
  EXPECT_EQ(FormatCellValue(cells.values[10], reader.NumberFormat(cells.xfs[10]), Locale::WorkedExample(),
                            DateSystem::d1904),
            u"17.05.2024");
  EXPECT_EQ(FormatCellValue(cells.values[8], reader.NumberFormat(cells.xfs[8]), Locale::WorkedExample(),
                            DateSystem::d1904),
            u"10:00:00");
}

}  // namespace
}  // namespace ln40
