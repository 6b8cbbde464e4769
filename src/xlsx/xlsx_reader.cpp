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
using xlsx::ParseXmlPart;
using xlsx::TXmlPartHandler;

namespace {

constexpr int kMaxRows = 1048576;  // rows 1 to 1,048,576 ([ECMA-376] Part 1, 18.3.1.73)
constexpr int kMaxCols = 16384;    // columns A to XFD

bool EndsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

int ToInt(const char* text, int fallback = 0) {
  if (!text) return fallback;
  int value = fallback;
  const char* end = text + std::char_traits<char>::length(text);
  const auto result = std::from_chars(text, end, value);
  return result.ec == std::errc() ? value : fallback;
}

bool IsTrue(const char* text) {
  return text && (std::string_view(text) == "1" || std::string_view(text) == "true");
}

// "AB12" -> row 11, column 27 (0-based). False for anything else or outside a worksheet.
bool ParseCellReference(std::string_view ref, int& row, int& col) {
  std::size_t i = 0;
  int c = 0;
  while (i < ref.size() && i < 4 && ref[i] >= 'A' && ref[i] <= 'Z') c = c * 26 + (ref[i++] - 'A' + 1);
  if (c == 0 || c > kMaxCols) return false;
  int r = 0;
  const auto result = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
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
    if (mode && std::string_view(mode) == "External") return;
    const char* id = Attribute(attributes, "Id");
    const char* type = Attribute(attributes, "Type");
    const char* target = Attribute(attributes, "Target");
    if (!id || !type || !target) return;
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
  if (package.Has(rels)) ParseXmlPart(package.Read(rels), handler, package.DisplayName(), rels);
  return std::move(handler.Found);
}

std::optional<Relationship> FindByType(const std::unordered_map<std::string, Relationship>& rels,
                                       std::string_view type_suffix) {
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
      if (const char* sheet_name = Attribute(attributes, "name")) AppendUtf8AsUtf16(sheet_name, sheet.Name);
      if (const char* id = Attribute(attributes, "id")) sheet.RelationshipId = id;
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
    if (name == "si") {
      in_item_ = true;
      utf8_.clear();
    } else if (name == "rPh") {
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
      Codes[ToInt(Attribute(attributes, "numFmtId"), -1)] = std::move(code);
    } else if (name == "cellXfs") {
      in_cell_xfs_ = true;
    } else if (name == "xf" && in_cell_xfs_) {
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
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0;
  double second = 0;
  const auto number = [&text](std::size_t at, std::size_t length, int& value) {
    if (at + length > text.size()) return false;
    const auto result = std::from_chars(text.data() + at, text.data() + at + length, value);
    return result.ec == std::errc() && result.ptr == text.data() + at + length;
  };
  std::size_t at = 0;
  if (text.size() >= 10 && text[4] == '-') {
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) return std::nullopt;
    at = 10;
    if (at < text.size() && text[at] == 'T') ++at;
  }
  if (at < text.size()) {
    if (!number(at, 2, hour) || !number(at + 3, 2, minute)) return std::nullopt;
    at += 5;
    if (at < text.size() && text[at] == ':') {
      std::size_t end = at + 1;
      while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
      const auto result = std::from_chars(text.data() + at + 1, text.data() + end, second);
      if (result.ec != std::errc()) return std::nullopt;
    }
  }
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date) || hour > 23 || minute > 59 || second >= 60) return std::nullopt;
  return date + (hour * 3600 + minute * 60 + second) / 86400.0;
}

}  // namespace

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
  std::vector<std::u16string> xf_codes;  // the number format of each cell style
  // The XML of the sheet read last: read once for its outline, once more for its cells.
  int xml_sheet = 0;
  std::string xml;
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

  void Start(std::string_view name, const char** attributes) override {
    if (name == "c") {
      const char* ref = Attribute(attributes, "r");
      if (ref) {
        if (!ParseCellReference(ref, row_, col_)) return BadReference(ref);
      } else {
        ++col_;
        if (col_ >= kMaxCols) return BadReference("");
      }
      const char* type = Attribute(attributes, "t");
      type_ = type ? type : "";
      xf_ = std::max(0, ToInt(Attribute(attributes, "s")));
      value_.clear();
      inline_.clear();
      in_cell_ = true;
    } else if (name == "row") {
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
      in_cell_ = false;
      OnCell(row_, col_, xf_, type_);
    }
  }

  void Text(std::string_view text) override { *into_ += text; }

 protected:
  std::string value_;   // the text of <v>
  std::string inline_;  // the text of an inline string

 private:
  void BadReference(const char* ref) {
    Fail("The file \"" + file_ + "\" is damaged: the part \"" + part_ + "\" has a cell reference \"" +
         std::string(ref ? ref : "") + "\" outside a worksheet.");
  }
  void Merge(const char* ref) {
    if (!ref) return;
    const std::string_view text(ref);
    const std::size_t colon = text.find(':');
    TXlsRange range;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (!ParseCellReference(text.substr(0, colon), r1, c1)) return BadReference(ref);
    r2 = r1;
    c2 = c1;
    if (colon != std::string_view::npos && !ParseCellReference(text.substr(colon + 1), r2, c2)) {
      return BadReference(ref);
    }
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

class OutlineHandler final : public SheetCellsHandler {
 public:
  using SheetCellsHandler::SheetCellsHandler;
  void OnCell(int row, int col, int /*xf*/, std::string_view /*type*/) override {
    UsedRows = std::max(UsedRows, row + 1);
    UsedCols = std::max(UsedCols, col + 1);
  }
  void OnMerge(const TXlsRange& range) override { Merged.push_back(range); }
  int UsedRows = 0;
  int UsedCols = 0;
  std::vector<TXlsRange> Merged;
};

class ValuesHandler final : public SheetCellsHandler {
 public:
  ValuesHandler(std::string file, std::string part, const std::vector<std::u16string>& shared, DateSystem dates,
                TSheetSink& sink)
      : SheetCellsHandler(std::move(file), std::move(part)), shared_(shared), dates_(dates), sink_(sink) {}

  void OnCell(int row, int col, int xf, std::string_view type) override {
    TSheetCell cell;
    cell.Row = row;
    cell.Col = col;
    cell.Xf = xf;
    cell.Value = &value;
    cell.From = TSheetCell::Source::Label;
    if (type == "s") {
      const int index = ToInt(value_.c_str(), -1);
      cell.From = TSheetCell::Source::SharedString;
      cell.Raw = static_cast<std::uint32_t>(std::max(index, 0));
      SetString();
      if (index >= 0 && static_cast<std::size_t>(index) < shared_.size()) value.text = shared_[static_cast<std::size_t>(index)];
    } else if (type == "inlineStr") {
      SetString();
      AppendUtf8AsUtf16(inline_, value.text);
    } else if (type == "str") {
      SetString();
      AppendUtf8AsUtf16(value_, value.text);
    } else if (type == "b") {
      cell.From = TSheetCell::Source::BoolErr;
      value = CellValue::Boolean(ToInt(value_.c_str()) != 0);
    } else if (type == "e") {
      cell.From = TSheetCell::Source::BoolErr;
      cell.IsError = true;
      SetString();
      AppendUtf8AsUtf16(value_, value.text);
    } else if (value_.empty()) {
      cell.From = TSheetCell::Source::Blank;
      value.kind = CellValue::Kind::Empty;
    } else if (type == "d") {
      cell.From = TSheetCell::Source::Number;
      if (const std::optional<double> serial = IsoDateTime(value_)) {
        value = CellValue::Number(dates_ == DateSystem::d1904 ? *serial - 1462 : *serial);
      } else {
        SetString();
        AppendUtf8AsUtf16(value_, value.text);
      }
    } else {
      cell.From = TSheetCell::Source::Number;
      double number = 0;
      const auto result = std::from_chars(value_.data(), value_.data() + value_.size(), number);
      if (result.ec == std::errc() && result.ptr == value_.data() + value_.size()) {
        value.kind = CellValue::Kind::Number;
        value.number = number;
      } else {
        SetString();
        AppendUtf8AsUtf16(value_, value.text);
      }
    }
    sink_.Cell(cell);
  }

  CellValue value;  // reused from cell to cell

 private:
  void SetString() {
    value.kind = CellValue::Kind::String;
    value.text.clear();
  }
  const std::vector<std::u16string>& shared_;
  DateSystem dates_;
  TSheetSink& sink_;
};

}  // namespace

TXlsxReader::TXlsxReader() = default;
TXlsxReader::~TXlsxReader() = default;

void TXlsxReader::OpenMemory(std::span<const std::uint8_t> image, const std::string& display_name) {
  auto opened = std::make_unique<Opened>(image, display_name);
  const TZipPackage& package = opened->package;
  if (!package.Has("[Content_Types].xml")) package.Read("[Content_Types].xml");  // the "missing" message

  const auto root = ReadRelationships(package, "");
  const std::optional<Relationship> office = FindByType(root, "/officeDocument");
  const std::string workbook_part = office && !office->Target.empty() ? office->Target : "xl/workbook.xml";
  WorkbookHandler workbook;
  ParseXmlPart(package.Read(workbook_part), workbook, display_name, workbook_part);
  opened->dates = workbook.Date1904 ? DateSystem::d1904 : DateSystem::d1900;

  const auto rels = ReadRelationships(package, workbook_part);
  for (const SheetEntry& entry : workbook.Sheets) {
    const auto rel = rels.find(entry.RelationshipId);
    if (rel == rels.end() || !EndsWith(rel->second.Type, "/worksheet") || rel->second.Target.empty()) continue;
    opened->sheets.push_back({entry.Name, rel->second.Target, std::nullopt});
  }
  if (opened->sheets.empty()) throw Error("The file \"" + display_name + "\" is damaged: the workbook names no worksheet.");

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
      opened->xf_codes.push_back(own != handler.Codes.end() ? own->second : BuiltInFormatCode(id));
      // LibreOffice declares the general format as a format of its own.
      if (opened->xf_codes.back() == u"General") opened->xf_codes.back().clear();
    }
  }
  if (opened->xf_codes.empty()) opened->xf_codes.emplace_back();
  opened_ = std::move(opened);
}

int TXlsxReader::SheetCount() const { return opened_ ? static_cast<int>(opened_->sheets.size()) : 0; }

std::u16string TXlsxReader::SheetName(int sheet) const {
  if (sheet < 1 || sheet > SheetCount()) return {};
  return opened_->sheets[static_cast<std::size_t>(sheet - 1)].Name;
}

TXlsxReader::SheetOutline& TXlsxReader::Outline(int sheet) {
  if (sheet < 1 || sheet > SheetCount()) throw Error("Sheet " + std::to_string(sheet) + " does not exist");
  Opened::Sheet& entry = opened_->sheets[static_cast<std::size_t>(sheet - 1)];
  if (opened_->xml_sheet != sheet) {
    opened_->xml = opened_->package.Read(entry.Part);
    opened_->xml_sheet = sheet;
  }
  if (!entry.Outline) {
    OutlineHandler handler(opened_->package.DisplayName(), entry.Part);
    ParseXmlPart(opened_->xml, handler, opened_->package.DisplayName(), entry.Part);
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
  return xf >= 0 && static_cast<std::size_t>(xf) < codes.size() ? codes[static_cast<std::size_t>(xf)] : codes[0];
}

void TXlsxReader::ReadSheet(int sheet, TSheetSink& sink) {
  Outline(sheet);  // the sheet's XML, checked once already
  const std::string& part = opened_->sheets[static_cast<std::size_t>(sheet - 1)].Part;
  ValuesHandler handler(opened_->package.DisplayName(), part, opened_->shared_strings, opened_->dates, sink);
  sink.BeginSheet(sheet, TXlsSheetKind::Worksheet);
  ParseXmlPart(opened_->xml, handler, opened_->package.DisplayName(), part);
  sink.EndSheet();
}

bool IsEncryptedPackage(std::span<const std::uint8_t> image) {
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
