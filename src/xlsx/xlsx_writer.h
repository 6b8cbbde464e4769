#pragma once
// Writing Office Open XML workbooks (.xlsx): the worksheets of a workbook built in memory
// (TXLSFile, as the exchange builds it for an Excel 97-2003 file) written as the parts of a
// package ([ECMA-376] Part 1, 18.3 worksheets, 18.8 styles), with their typed cells, number
// formats, fonts, fills, borders, alignment, column widths, row heights, outline levels and
// merged ranges. A new package keeps its texts in a shared string table; a package that is
// updated gets them written in the cells, so that its own shared strings are left alone.
//
// A new package holds the book's sheets in their order. An existing package (a file image
// read into memory) is updated instead: a sheet of the same name is replaced in place and
// keeps its place, its sheet id and its part name; the others are added after the last
// sheet; every other part (the user's sheets, shared strings, defined names, pictures) is
// copied as it is, and the book's formats are added after the styles the package has, whose
// indexes stay valid. Errors are ln40::Error: those of zip_package.h and xlsx_reader.h for
// an existing package that cannot be read, and "Error writing output file".
// Not thread-safe.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace ln40 {

class TXLSFile;

// The text of the formula in a cell of the book ("=SUM(A1:A3)"), by sheet, row and column
// (1-based): the book keeps formulas compiled, the package wants their text. A cell whose
// text is not given (empty, or not beginning with "=") is written with its result only.
using TFormulaTexts = std::function<std::u16string(int sheet, int row, int col)>;

// The package of the worksheets of `book`, sheet `selected_sheet` (1-based) shown when a new
// package is opened. `macro_enabled`: the workbook is declared as that of an .xlsm file, the
// type spreadsheet programs expect of that name (the package holds no macros).
std::string WriteXlsxPackage(TXLSFile& book, int selected_sheet = 1, const TFormulaTexts& formulas = {},
                             bool macro_enabled = false);

// `existing` (a package, named `display_name` in messages) with the worksheets of `book`
// put in, as described above.
std::string UpdateXlsxPackage(TXLSFile& book, std::span<const std::uint8_t> existing, const std::string& display_name,
                              const TFormulaTexts& formulas = {});

}  // namespace ln40
