// The exchange's .xlsx reading and writing, driven from the interop checks:
//   xlsx_tool read IN OUT.csv     IN opened as "Open excel file" opens it; the table's body
//                                 rows as UTF-8 CSV (comma, RFC 4180 quotes, LF)
//   xlsx_tool write IN.csv OUT    the CSV's rows (UTF-8, comma, no header row) saved as "Save
//                                 as excel file" saves the runner sheet, the read-times
//                                 table empty; OUT's extension chooses the kind of workbook
// The worked-example regional settings (dd.MM.yyyy, HH:mm:ss, '.') are used throughout.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/grid_excel_io.h"
#include "exchange/workbook_commands.h"
#include "text/codepage.h"
#include "text/error.h"

namespace {

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::vector<std::vector<std::string>> ReadCsv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else if (c != '\r') {
      field += c;
    }
  }
  if (!field.empty() || !rows.back().empty()) {
    rows.back().push_back(field);
  } else {
    rows.pop_back();
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: xlsx_tool read IN OUT.csv | write IN.csv OUT\n";
    return 2;
  }
  const std::string command = argv[1];
  try {
    if (command == "read") {
      ln40::TGridTable table(12);
      ln40::TGridExcelIO exchange(table);
      exchange.SetLocale(ln40::Locale{});
      exchange.ImportFile(ln40::Utf8ToCp1252(argv[2]));
      std::ofstream out(argv[3], std::ios::binary);
      for (int row = 1; row < table.RowCount(); ++row) {
        for (int col = 0; col < table.ColCount(); ++col) {
          if (col) out << ',';
          out << CsvField(ln40::Cp1252ToUtf8(table.Cell(col, row)));
        }
        out << '\n';
      }
      return 0;
    }
    if (command == "write") {
      const auto rows = ReadCsv(argv[2]);
      std::size_t width = 12;
      for (const auto& row : rows) width = std::max(width, row.size());
      ln40::TGridTable sheet(static_cast<int>(width)), times(8);
      sheet.SetRowCount(static_cast<int>(rows.size()) + 1);
      for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
          sheet.SetCell(static_cast<int>(c), static_cast<int>(r) + 1, ln40::Utf8ToCp1252(rows[r][c]));
        }
      }
      ln40::TGridExcelIO sheet_exchange(sheet), times_exchange(times);
      sheet_exchange.SetLocale(ln40::Locale{});
      times_exchange.SetLocale(ln40::Locale{});
      ln40::SaveBothTables(sheet_exchange, times_exchange, argv[3]);
      return 0;
    }
  } catch (const ln40::Error& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  std::cerr << "unknown command " << command << '\n';
  return 2;
}
