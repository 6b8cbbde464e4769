/*
 * Reads an xlsx workbook held in memory. OpenMemory follows the package relationships to the
 * workbook part and lists its worksheets in workbook order. It also loads the shared strings and
 * each cell style's number format. A worksheet part is parsed only when first needed, by
 * UsedRowCount, UsedColCount, MergedRanges or ReadSheet. Each parse keeps the sheet's cells as
 * compact StoredCell records plus one UTF-16 text pool, and these stay until another sheet is
 * parsed, so switching back and forth reparses. ReadSheet then replays the stored cells to a sink
 * in the order the part lists them. IsEncryptedPackage checks instead whether the image is an OLE2
 * compound file with an EncryptionInfo stream.
 */
#include "xlsx/xlsx_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

#include "compound_file/ole2_storage.h"
#include "package_paths.h"
#include "text/date_time.h"
#include "text/error.h"
#include "xls/xls_format.h"
#include "xlsx/zip_package.h"
#include "xml_parts.h"

namespace ln40 {

using xlsx::AppendUtf8AsUtf16;
using xlsx::Attribute;
using xlsx::LocalName;
using xlsx::ParseXmlPart;
using xlsx::TXmlPartHandler;

namespace {

constexpr int kMaxRows = 1048576;  // rows 1 to 1,048,576 ([ECMA-376] Part 1, 18.3.1.73)
constexpr int kMaxCols = 16384;    // columns A to XFD

bool EndsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// Only a leading integer is needed: "12x" gives 12, while null, "", " 12" and "+12" give the
// fallback, since from_chars takes no sign or space.
int ToInt(const char* text, int fallback = 0) {
  if (!text) return fallback;
  int value = fallback;
  const char* end = text + std::char_traits<char>::length(text);
  const auto result = std::from_chars(text, end, value);
  return result.ec == std::errc() ? value : fallback;
}

bool IsTrue(const char* text) {
  // Only these two spellings count; "TRUE" or "yes" read as false.
  return text && (std::string_view(text) == "1" || std::string_view(text) == "true");
}

// "AB12" -> row 11, column 27 (0-based). False for anything else or outside a worksheet.
bool ParseCellReference(std::string_view ref, int& row, int& col) {
  // Up to four capital letters are read as a base-26 column counted from 1: "XFD" is 24·676 + 6·26
  // + 4 = 16384. Lowercase or "$" leaves c at 0 and fails.
  std::size_t i = 0;
  int c = 0;
  while (i < ref.size() && i < 4 && ref[i] >= 'A' && ref[i] <= 'Z') c = c * 26 + (ref[i++] - 'A' + 1);
  if (c == 0 || c > kMaxCols) return false;
  int r = 0;
  const auto result = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
  // The digits must run to the end of the text, so "A1x" fails, as do a row of 0 and a row beyond
  // the limit.
  if (result.ec != std::errc() || result.ptr != ref.data() + ref.size() || r < 1 || r > kMaxRows) return false;
  row = r - 1;
  col = c - 1;
  return true;
}

// A relationships part: each relationship's type and target part by its id.
struct Relationship {
  std::string Type;
  std::string Target;  // resolved part name
};

class RelationshipsHandler final : public TXmlPartHandler {
 public:
  explicit RelationshipsHandler(std::string source) : source_(std::move(source)) {}
  void Start(std::string_view name, const char** attributes) override {
    if (name != "Relationship") return;
    const char* mode = Attribute(attributes, "TargetMode");
    // An external relationship points outside the package, so it has no part to resolve.
    if (mode && std::string_view(mode) == "External") return;
    const char* id = Attribute(attributes, "Id");
    const char* type = Attribute(attributes, "Type");
    const char* target = Attribute(attributes, "Target");
    if (!id || !type || !target) return;
    // A repeated Id overwrites the earlier one; the target is stored already resolved against the
    // source part.
    Found[id] = {type, xlsx::ResolveTarget(source_, target)};
  }
  std::unordered_map<std::string, Relationship> Found;

 private:
  std::string source_;
};

// The relationships of `part`; none when the package has no relationships part for it.
std::unordered_map<std::string, Relationship> ReadRelationships(const TZipPackage& package, const std::string& part) {
  const std::string rels = xlsx::RelationshipsPartOf(part);
  RelationshipsHandler handler(part);
  // A missing relationships part is not an error; the map is simply empty.
  if (package.Has(rels)) ParseXmlPart(package.Read(rels), handler, package.DisplayName(), rels);
  return std::move(handler.Found);
}

std::optional<Relationship> FindByType(const std::unordered_map<std::string, Relationship>& rels,
                                       std::string_view type_suffix) {
  // When several relationships match, the one returned depends on the map's iteration order.
  for (const auto& [id, rel] : rels) {
    if (EndsWith(rel.Type, type_suffix)) return rel;
  }
  return std::nullopt;
}

struct SheetEntry {
  std::u16string Name;
  std::string RelationshipId;
};

// [ECMA-376] Part 1, 18.2.27 workbook: the date system and the sheets in order.
class WorkbookHandler final : public TXmlPartHandler {
 public:
  void Start(std::string_view name, const char** attributes) override {
    if (name == "workbookPr") {
      Date1904 = IsTrue(Attribute(attributes, "date1904"));
    } else if (name == "sheet") {
      SheetEntry sheet;
      // A sheet with no name gets an empty one. The id is matched by local name, so a prefixed id
      // attribute is found too.
      if (const char* sheet_name = Attribute(attributes, "name")) AppendUtf8AsUtf16(sheet_name, sheet.Name);
      if (const char* id = Attribute(attributes, "id")) sheet.RelationshipId = id;
      // Sheets are kept even without an id; OpenMemory drops those it cannot resolve.
      Sheets.push_back(std::move(sheet));
    }
  }
  bool Date1904 = false;
  std::vector<SheetEntry> Sheets;
};

// [ECMA-376] Part 1, 18.4.9 sst: each string item's text, its rich text runs joined and
// its phonetic runs (rPh) left out.
class SharedStringsHandler final : public TXmlPartHandler {
 public:
  void Start(std::string_view name, const char** /*attributes*/) override {
    // Each item starts with empty text, so items never share runs.
    if (name == "si") {
      in_item_ = true;
      utf8_.clear();
    } else if (name == "rPh") {
      // A counter rather than a flag, so text stays off until every open rPh has closed.
      ++in_phonetic_;
    } else if (name == "t") {
      wants_text_ = in_item_ && in_phonetic_ == 0;
    }
  }
  void End(std::string_view name) override {
    if (name == "t") {
      wants_text_ = false;
    } else if (name == "rPh") {
      --in_phonetic_;
    } else if (name == "si") {
      in_item_ = false;
      // One string per item, even an empty one, so a shared-string index from a cell matches the
      // item's position.
      Strings.emplace_back();
      AppendUtf8AsUtf16(utf8_, Strings.back());
    }
  }
  void Text(std::string_view text) override { utf8_ += text; }
  std::vector<std::u16string> Strings;

 private:
  bool in_item_ = false;
  int in_phonetic_ = 0;
  std::string utf8_;
};

// [ECMA-376] Part 1, 18.8 styles: the workbook's own number formats and the number format
// of each cell style (cellXfs).
class StylesHandler final : public TXmlPartHandler {
 public:
  void Start(std::string_view name, const char** attributes) override {
    if (name == "numFmt") {
      std::u16string code;
      if (const char* format_code = Attribute(attributes, "formatCode")) AppendUtf8AsUtf16(format_code, code);
      // A missing or non-integer numFmtId files the code under -1; a repeated id keeps the later
      // code.
      Codes[ToInt(Attribute(attributes, "numFmtId"), -1)] = std::move(code);
    } else if (name == "cellXfs") {
      // Only xf elements inside cellXfs are counted, so each one's position in XfFormats equals
      // the style index a cell's s attribute refers to.
      in_cell_xfs_ = true;
    } else if (name == "xf" && in_cell_xfs_) {
      // An xf without numFmtId gets format 0.
      XfFormats.push_back(ToInt(Attribute(attributes, "numFmtId")));
    }
  }
  void End(std::string_view name) override {
    if (name == "cellXfs") in_cell_xfs_ = false;
  }
  std::unordered_map<int, std::u16string> Codes;
  std::vector<int> XfFormats;

 private:
  bool in_cell_xfs_ = false;
};

// "2024-05-17", "2024-05-17T10:20:30.5" or "10:20:30" ([ECMA-376] Part 1, 18.17.4 dates as
// ISO 8601 text) as days since 1899-12-30.
std::optional<double> IsoDateTime(std::string_view text) {
  // The defaults are the day the result counts from, so a time alone gives only the day fraction:
  // "10:20:30" is 37230/86400.
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0;
  double second = 0;
  const auto number = [&text](std::size_t at, std::size_t length, int& value) {
    if (at + length > text.size()) return false;
    const auto result = std::from_chars(text.data() + at, text.data() + at + length, value);
    return result.ec == std::errc() && result.ptr == text.data() + at + length;
  };
  std::size_t at = 0;
  // A date is read only when the fifth character is '-'; the 'T' after it is optional.
  if (text.size() >= 10 && text[4] == '-') {
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) return std::nullopt;
    at = 10;
    if (at < text.size() && text[at] == 'T') ++at;
  }
  if (at < text.size()) {
    // The character between hour and minute is not checked.
    if (!number(at, 2, hour) || !number(at + 3, 2, minute)) return std::nullopt;
    at += 5;
    if (at < text.size() && text[at] == ':') {
      // Seconds run over digits and dots, and anything after them, such as a zone suffix, is
      // ignored. A ':' with nothing after it fails, because from_chars reads no number from the
      // empty range.
      std::size_t end = at + 1;
      while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
      const auto result = std::from_chars(text.data() + at + 1, text.data() + end, second);
      if (result.ec != std::errc()) return std::nullopt;
    }
  }
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date) || hour > 23 || minute > 59 || second >= 60) return std::nullopt;
  // "2024-05-17T10:20:30.5" adds (10·3600 + 20·60 + 30.5)/86400 to the date's day count.
  return date + (hour * 3600 + minute * 60 + second) / 86400.0;
}

}  // namespace

// A cell as the sheet's parse keeps it until it is read: 24 bytes, its text (other than a
// shared string) in the sheet's text pool.
struct TXlsxReader::StoredCell {
  enum class Kind : std::uint8_t { Empty, Number, Boolean, Shared, Text };
  std::int32_t Row = 0;
  std::uint16_t Col = 0;
  Kind What = Kind::Empty;
  TSheetCell::Source From = TSheetCell::Source::Blank;
  std::uint32_t Xf = 0;
  bool IsError = false;
  std::uint32_t TextSize = 0;
  // Number holds numbers and booleans, as 0 or 1. Index holds a text cell's offset into the pool,
  // or a shared string's index plus one, where 0 means none.
  union {
    double Number;
    std::uint64_t Index;  // of the shared string, or where the text begins in the pool
  };
  StoredCell() : Number(0) {}
};

struct TXlsxReader::SheetOutline {
  int UsedRows = 0;
  int UsedCols = 0;
  TMergedRangeIndex Merged;
};

struct TXlsxReader::Opened {
  Opened(std::span<const std::uint8_t> image, const std::string& name) : package(image, name) {}
  TZipPackage package;
  DateSystem dates = DateSystem::d1900;
  struct Sheet {
    std::u16string Name;
    std::string Part;
    std::optional<SheetOutline> Outline;
  };
  std::vector<Sheet> sheets;
  std::vector<std::u16string> shared_strings;
  // After OpenMemory this has at least one entry, so NumberFormat always has entry 0 to fall back
  // on.
  std::vector<std::u16string> xf_codes;  // the number format of each cell style
  // The cells of the sheet read last, kept from its one parse until another sheet is read.
  int stored_sheet = 0;
  std::vector<StoredCell> cells;
  std::u16string texts;  // the texts of its cells that are not shared strings, one after another
};

namespace {

// Where the cells of a sheet part are, with or without their values. Cells without a
// reference follow the cell before them; rows without a number follow the row before.
class SheetCellsHandler : public TXmlPartHandler {
 public:
  SheetCellsHandler(std::string file, std::string part) : file_(std::move(file)), part_(std::move(part)) {}

  // Called for each cell at its end tag, with the cell's type and value text.
  virtual void OnCell(int row, int col, int xf, std::string_view type) = 0;
  virtual void OnMerge(const TXlsRange& /*range*/) {}

  // Attributes are walked once per cell rather than looked up by name, since a sheet has one c
  // element per cell.
  void Start(std::string_view name, const char** attributes) override {
    if (name == "c") {
      // The cell's attributes in one pass: a sheet has as many of them as it has cells.
      const char* ref = nullptr;
      const char* type = nullptr;
      const char* style = nullptr;
      for (const char** a = attributes; a[0]; a += 2) {
        // A one-character name cannot carry a prefix, so the LocalName lookup is skipped for it;
        // "x:r" still reduces to "r".
        const std::string_view attribute = a[0][0] != '\0' && a[0][1] == '\0' ? std::string_view(a[0]) : LocalName(a[0]);
        if (attribute == "r") {
          ref = a[1];
        } else if (attribute == "t") {
          type = a[1];
        } else if (attribute == "s") {
          style = a[1];
        }
      }
      if (ref) {
        if (!ParseCellReference(ref, row_, col_)) return BadReference(ref);
      } else {
        // A cell without a reference goes one column right of the previous cell. After a row
        // start, col_ is -1, so the row's first such cell is column A.
        ++col_;
        if (col_ >= kMaxCols) return BadReference("");
      }
      type_ = type ? type : "";
      // A missing, non-integer or negative style becomes style 0.
      xf_ = std::max(0, ToInt(style));
      value_.clear();
      inline_.clear();
      in_cell_ = true;
    } else if (name == "row") {
      // A row without a number follows the previous one: after row index 4 the default is 6, which
      // gives index 5. The first row defaults to number 1.
      const int number = ToInt(Attribute(attributes, "r"), row_ + 2);
      if (number < 1 || number > kMaxRows) return BadReference(Attribute(attributes, "r"));
      row_ = number - 1;
      col_ = -1;
    } else if (!in_cell_) {
      if (name == "mergeCell") Merge(Attribute(attributes, "ref"));
    } else if (name == "v") {
      wants_text_ = true;
      into_ = &value_;
    } else if (name == "is") {
      in_inline_ = true;
    } else if (name == "rPh") {
      ++in_phonetic_;
    } else if (name == "t" && in_inline_ && in_phonetic_ == 0) {
      wants_text_ = true;
      into_ = &inline_;
    }
  }

  void End(std::string_view name) override {
    if (name == "v" || name == "t") {
      wants_text_ = false;
    } else if (name == "rPh") {
      --in_phonetic_;
    } else if (name == "is") {
      in_inline_ = false;
    } else if (name == "c" && in_cell_) {
      // The cell is reported at its end tag, once its value and inline text are complete.
      in_cell_ = false;
      OnCell(row_, col_, xf_, type_);
    }
  }

  // into_ is set by the last v or t start, so text lands in the value or in the inline string.
  void Text(std::string_view text) override { *into_ += text; }

 protected:
  std::string value_;   // the text of <v>
  std::string inline_;  // the text of an inline string

 private:
  void BadReference(const char* ref) {
    // Fail ends the parse, so the callers return right after calling this.
    Fail("The file \"" + file_ + "\" is damaged: the part \"" + part_ + "\" has a cell reference \"" +
         std::string(ref ? ref : "") + "\" outside a worksheet.");
  }
  void Merge(const char* ref) {
    if (!ref) return;
    const std::string_view text(ref);
    const std::size_t colon = text.find(':');
    TXlsRange range;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    // Takes "A1:B3" or a single cell such as "C5", which is a one-cell range.
    if (!ParseCellReference(text.substr(0, colon), r1, c1)) return BadReference(ref);
    r2 = r1;
    c2 = c1;
    if (colon != std::string_view::npos && !ParseCellReference(text.substr(colon + 1), r2, c2)) {
      return BadReference(ref);
    }
    // Corners are ordered and made 1-based: "B3:A1" becomes rows 1 to 3, columns 1 to 2.
    range = {std::min(r1, r2) + 1, std::min(c1, c2) + 1, std::max(r1, r2) + 1, std::max(c1, c2) + 1};
    OnMerge(range);
  }

  std::string file_;
  std::string part_;
  int row_ = -1;
  int col_ = -1;
  int xf_ = 0;
  std::string type_;
  bool in_cell_ = false;
  bool in_inline_ = false;
  int in_phonetic_ = 0;
  std::string* into_ = &value_;
};

// The cells of a worksheet kept as they are parsed, with the used range and the merged
// ranges. Only cells inside the largest sheet the import takes (65,536 rows, 256 columns) are
// kept; the used range counts every cell, so a larger sheet is refused by its size.
class StoreHandler final : public SheetCellsHandler {
 public:
  using Cell = TXlsxReader::StoredCell;
  static constexpr int kKeptRows = 65536;
  static constexpr int kKeptCols = 256;

  StoreHandler(std::string file, std::string part, DateSystem dates, std::vector<Cell>& cells, std::u16string& texts)
      : SheetCellsHandler(file, part), file_(std::move(file)), part_(std::move(part)), dates_(dates), cells_(cells),
        texts_(texts) {}

  void OnCell(int row, int col, int xf, std::string_view type) override {
    // The used range counts every cell, even ones not kept, so a sheet too large for the import
    // still reports its full size.
    UsedRows = std::max(UsedRows, row + 1);
    UsedCols = std::max(UsedCols, col + 1);
    if (row >= kKeptRows || col >= kKeptCols) return;
    // Each place once is what a worksheet can hold; more is a damaged or hostile file.
    if (cells_.size() >= static_cast<std::size_t>(kKeptRows) * kKeptCols) {
      // The cap is 65,536 × 256 = 16,777,216 cells, reached only when places repeat.
      return Fail("The file \"" + file_ + "\" is damaged: the part \"" + part_ + "\" has more cells than a worksheet.");
    }
    Cell& cell = cells_.emplace_back();
    cell.Row = row;
    cell.Col = static_cast<std::uint16_t>(col);
    cell.Xf = static_cast<std::uint32_t>(xf);
    cell.From = TSheetCell::Source::Label;
    if (type == "s") {
      cell.What = Cell::Kind::Shared;
      cell.From = TSheetCell::Source::SharedString;
      // The index is stored plus one: "7" gives 8, while an empty, non-integer or negative value
      // gives 0, which ReadSheet reads as an empty string.
      cell.Index = static_cast<std::uint64_t>(std::max(ToInt(value_.c_str(), -1), -1) + 1);  // 0: no string
    } else if (type == "inlineStr") {
      Text(cell, inline_);
    } else if (type == "str") {
      Text(cell, value_);
    } else if (type == "b") {
      cell.What = Cell::Kind::Boolean;
      cell.From = TSheetCell::Source::BoolErr;
      // Any nonzero integer is true; a value that is not an integer reads as false.
      cell.Number = ToInt(value_.c_str()) != 0 ? 1 : 0;
    } else if (type == "e") {
      // An error cell keeps its code as text, marked with IsError.
      cell.From = TSheetCell::Source::BoolErr;
      cell.IsError = true;
      Text(cell, value_);
    } else if (value_.empty()) {
      cell.From = TSheetCell::Source::Blank;
    } else if (type == "d") {
      cell.From = TSheetCell::Source::Number;
      if (const std::optional<double> serial = IsoDateTime(value_)) {
        cell.What = Cell::Kind::Number;
        // IsoDateTime counts from 1899-12-30; in the 1904 date system the same day's serial is
        // 1462 lower.
        cell.Number = dates_ == DateSystem::d1904 ? *serial - 1462 : *serial;
      } else {
        Text(cell, value_);
      }
    } else {
      cell.From = TSheetCell::Source::Number;
      double number = 0;
      const auto result = std::from_chars(value_.data(), value_.data() + value_.size(), number);
      // The whole value must be a number: "1e3" is taken, " 12" or "12 " is kept as text.
      if (result.ec == std::errc() && result.ptr == value_.data() + value_.size()) {
        cell.What = Cell::Kind::Number;
        cell.Number = number;
      } else {
        Text(cell, value_);
      }
    }
  }
  void OnMerge(const TXlsRange& range) override { Merged.push_back(range); }

  int UsedRows = 0;
  int UsedCols = 0;
  std::vector<TXlsRange> Merged;

 private:
  // The text is appended to the shared pool; Index and TextSize are in UTF-16 units.
  void Text(Cell& cell, std::string_view utf8) {
    cell.What = Cell::Kind::Text;
    cell.Index = texts_.size();
    AppendUtf8AsUtf16(utf8, texts_);
    cell.TextSize = static_cast<std::uint32_t>(texts_.size() - cell.Index);
  }

  std::string file_;
  std::string part_;
  DateSystem dates_;
  std::vector<Cell>& cells_;
  std::u16string& texts_;
};

}  // namespace

TXlsxReader::TXlsxReader() = default;
TXlsxReader::~TXlsxReader() = default;

void TXlsxReader::OpenMemory(std::span<const std::uint8_t> image, const std::string& display_name) {
  // Everything is built into a local first, so opened_ changes only once the whole workbook has
  // been read.
  auto opened = std::make_unique<Opened>(image, display_name);
  const TZipPackage& package = opened->package;
  if (!package.Has("[Content_Types].xml")) package.Read("[Content_Types].xml");  // the "missing" message

  const auto root = ReadRelationships(package, "");
  const std::optional<Relationship> office = FindByType(root, "/officeDocument");
  // Without an officeDocument relationship, the usual workbook part name is tried.
  const std::string workbook_part = office && !office->Target.empty() ? office->Target : "xl/workbook.xml";
  WorkbookHandler workbook;
  ParseXmlPart(package.Read(workbook_part), workbook, display_name, workbook_part);
  opened->dates = workbook.Date1904 ? DateSystem::d1904 : DateSystem::d1900;

  const auto rels = ReadRelationships(package, workbook_part);
  for (const SheetEntry& entry : workbook.Sheets) {
    const auto rel = rels.find(entry.RelationshipId);
    // Sheets whose id is unknown, whose type is not a worksheet, or whose target left the package
    // are skipped. Sheet numbers therefore count only the worksheets kept.
    if (rel == rels.end() || !EndsWith(rel->second.Type, "/worksheet") || rel->second.Target.empty()) continue;
    opened->sheets.push_back({entry.Name, rel->second.Target, std::nullopt});
  }
  if (opened->sheets.empty()) throw Error("The file \"" + display_name + "\" is damaged: the workbook names no worksheet.");

  // Shared strings are optional; without them every shared-string cell reads as empty.
  if (const auto strings = FindByType(rels, "/sharedStrings"); strings && !strings->Target.empty()) {
    SharedStringsHandler handler;
    ParseXmlPart(package.Read(strings->Target), handler, display_name, strings->Target);
    opened->shared_strings = std::move(handler.Strings);
  }
  if (const auto styles = FindByType(rels, "/styles"); styles && !styles->Target.empty()) {
    StylesHandler handler;
    ParseXmlPart(package.Read(styles->Target), handler, display_name, styles->Target);
    for (const int id : handler.XfFormats) {
      const auto own = handler.Codes.find(id);
      // The workbook's own codes take precedence over the built-in code for the same id.
      opened->xf_codes.push_back(own != handler.Codes.end() ? own->second : BuiltInFormatCode(id));
      // LibreOffice declares the general format as a format of its own.
      if (opened->xf_codes.back() == u"General") opened->xf_codes.back().clear();
    }
  }
  // A workbook without styles still gets one empty entry, which reads as the general format.
  if (opened->xf_codes.empty()) opened->xf_codes.emplace_back();
  opened_ = std::move(opened);
}

int TXlsxReader::SheetCount() const { return opened_ ? static_cast<int>(opened_->sheets.size()) : 0; }

std::u16string TXlsxReader::SheetName(int sheet) const {
  // Sheets are numbered from 1; any other number gives an empty name.
  if (sheet < 1 || sheet > SheetCount()) return {};
  return opened_->sheets[static_cast<std::size_t>(sheet - 1)].Name;
}

TXlsxReader::SheetOutline& TXlsxReader::Outline(int sheet) {
  if (sheet < 1 || sheet > SheetCount()) throw Error("Sheet " + std::to_string(sheet) + " does not exist");
  Opened::Sheet& entry = opened_->sheets[static_cast<std::size_t>(sheet - 1)];
  // A sheet is reparsed when it has no outline yet, or when the stored cells belong to another
  // sheet. Stored_sheet is zeroed first, so a parse that throws leaves no sheet marked as stored.
  if (!entry.Outline || opened_->stored_sheet != sheet) {
    // One parse of the part, streamed as it is expanded, keeps the cells for ReadSheet.
    opened_->stored_sheet = 0;
    opened_->cells.clear();
    opened_->texts.clear();
    StoreHandler handler(opened_->package.DisplayName(), entry.Part, opened_->dates, opened_->cells, opened_->texts);
    ParseXmlPart(opened_->package, entry.Part, handler);
    opened_->stored_sheet = sheet;
    entry.Outline = SheetOutline{handler.UsedRows, handler.UsedCols, TMergedRangeIndex(std::move(handler.Merged))};
  }
  return *entry.Outline;
}

int TXlsxReader::UsedRowCount(int sheet) { return Outline(sheet).UsedRows; }
int TXlsxReader::UsedColCount(int sheet) { return Outline(sheet).UsedCols; }
const TMergedRangeIndex& TXlsxReader::MergedRanges(int sheet) { return Outline(sheet).Merged; }
DateSystem TXlsxReader::Dates() const { return opened_ ? opened_->dates : DateSystem::d1900; }

const std::u16string& TXlsxReader::NumberFormat(int xf) const {
  static const std::u16string kGeneral;
  if (!opened_) return kGeneral;
  const auto& codes = opened_->xf_codes;
  // A style outside the table falls back to entry 0.
  return xf >= 0 && static_cast<std::size_t>(xf) < codes.size() ? codes[static_cast<std::size_t>(xf)] : codes[0];
}

void TXlsxReader::ReadSheet(int sheet, TSheetSink& sink) {
  // This ensures the stored cells are this sheet's, and throws for a sheet that does not exist.
  Outline(sheet);
  const std::vector<std::u16string>& shared = opened_->shared_strings;
  const std::u16string& texts = opened_->texts;
  CellValue value;
  TSheetCell out;
  // Every cell passes the same CellValue, rewritten each time, so a sink that keeps the pointer
  // sees only the latest cell.
  out.Value = &value;
  sink.BeginSheet(sheet, TXlsSheetKind::Worksheet);
  for (const StoredCell& cell : opened_->cells) {
    out.Row = cell.Row;
    out.Col = cell.Col;
    out.Xf = static_cast<int>(cell.Xf);
    out.From = cell.From;
    out.IsError = cell.IsError;
    // Raw stays 0 for every kind but shared strings, which carry their index into the table.
    out.Raw = 0;
    switch (cell.What) {
      case StoredCell::Kind::Empty: value.kind = CellValue::Kind::Empty; break;
      case StoredCell::Kind::Number:
        value.kind = CellValue::Kind::Number;
        value.number = cell.Number;
        break;
      case StoredCell::Kind::Boolean:
        value.kind = CellValue::Kind::Boolean;
        value.boolean = cell.Number != 0;
        break;
      case StoredCell::Kind::Shared:
        // A string the table does not have reads as empty.
        value.kind = CellValue::Kind::String;
        out.Raw = static_cast<std::uint32_t>(cell.Index > 0 ? cell.Index - 1 : 0);
        if (cell.Index > 0 && cell.Index <= shared.size()) {
          value.text = shared[cell.Index - 1];
        } else {
          value.text.clear();
        }
        break;
      case StoredCell::Kind::Text:
        value.kind = CellValue::Kind::String;
        // Copies the cell's own span of the pool, starting at Index and TextSize units long.
        value.text.assign(texts, cell.Index, cell.TextSize);
        break;
    }
    sink.Cell(out);
  }
  sink.EndSheet();
}

bool IsEncryptedPackage(std::span<const std::uint8_t> image) {
  // An encrypted workbook is an OLE2 compound file with an EncryptionInfo stream. An image that
  // fails to open as OLE2 throws Error, which reads as not encrypted here; other exception types
  // pass through.
  try {
    TOle2Storage storage = TOle2Storage::OpenMemory(image);
    for (const TOle2Element& element : storage.ListElements()) {
      if (element.Type == TOle2ElementType::Stream && element.Name == "EncryptionInfo") return true;
    }
  } catch (const Error&) {
  }
  return false;
}

}  // namespace ln40
