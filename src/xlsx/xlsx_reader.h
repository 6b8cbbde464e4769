#pragma once
// TXlsxReader: the worksheets of an Office Open XML workbook (.xlsx, .xlsm) read straight
// from their XML into a TSheetSink, as TWorkbookReader reads an Excel 97-2003 workbook: for
// an import that needs only what each cell shows.
//
// Opening reads the package's workbook, relationships, shared strings and styles
// ([ECMA-376] Part 1, 18.2 workbook, 18.4 shared strings, 18.8 styles). A worksheet's XML is
// parsed once, as it is expanded, when the sheet is first asked about: its used range and
// merged ranges are known then, and its cells are kept compactly (those inside 65,536 rows
// and 256 columns, the most the import takes) until ReadSheet hands them to the sink. Each cell comes with its style index, whose number format
// (built-in or the workbook's own) renders it through number_format.h; shared and inline
// strings come as their plain text (the runs of rich text joined, phonetic runs left out),
// booleans as booleans, error values as their text, formulas as their cached values, and
// dates stored as ISO 8601 text as serials of the workbook's date system.
//
// Sheets are the workbook's worksheets (chart sheets are left out), numbered from 1 in the
// workbook's order; rows and columns are 1-based in the answers and 0-based in the sink's
// cells, as for TWorkbookReader. Errors are ln40::Error (those of zip_package.h and):
//   The file "%s" is damaged: the part "%s" is not well-formed XML (line %d: <reason>).
//   The file "%s" is damaged: the part "%s" has a cell reference "%s" outside a worksheet.
//   The file "%s" is damaged: the part "%s" has more cells than a worksheet.
//   The file "%s" is damaged: the workbook names no worksheet.
// Not thread-safe.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "xls/merged_range_index.h"
#include "xls/number_format.h"
#include "xls/sheet_sink.h"

namespace ln40 {

class TXlsxReader {
 public:
  TXlsxReader();
  ~TXlsxReader();
  TXlsxReader(const TXlsxReader&) = delete;
  TXlsxReader& operator=(const TXlsxReader&) = delete;

  // Opens a package held in memory, which must outlive the reader; `display_name` stands
  // for the file in messages.
  void OpenMemory(std::span<const std::uint8_t> image, const std::string& display_name = "(memory)");

  int SheetCount() const;
  std::u16string SheetName(int sheet) const;
  // The used range: the last row and column that hold a cell (a styled empty cell
  // included); 0 for an empty sheet.
  int UsedRowCount(int sheet);
  int UsedColCount(int sheet);
  const TMergedRangeIndex& MergedRanges(int sheet);
  DateSystem Dates() const;
  // The number format code of cell style `xf`; an index outside the styles gives style 0's.
  const std::u16string& NumberFormat(int xf) const;

  // Reads the cells of sheet `sheet` into `sink`, in the order of the part, from
  // BeginSheet to EndSheet.
  void ReadSheet(int sheet, TSheetSink& sink);

 public:
  struct StoredCell;

 private:
  struct Opened;
  struct SheetOutline;
  SheetOutline& Outline(int sheet);
  std::unique_ptr<Opened> opened_;
};

// Whether a compound file image is an encrypted Office Open XML package (it holds an
// "EncryptionInfo" stream, [MS-OFFCRYPTO] 2.3.4): such a file is refused with "File is
// password protected".
bool IsEncryptedPackage(std::span<const std::uint8_t> image);

}  // namespace ln40
