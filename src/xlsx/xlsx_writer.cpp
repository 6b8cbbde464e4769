/*
 * Builds Office Open XML spreadsheet packages from a TXLSFile book. WriteXlsxPackage makes a new
 * package, and UpdateXlsxPackage rewrites an existing one while keeping the parts it does not
 * replace. Both run the same path. BuildStyleItems first turns every XF of the book into numFmt,
 * font, fill, border and xf items, placed after the StyleBases offsets. Then WorksheetPart writes
 * each worksheet, and its SheetDataWriter receives the cells from book.ReadCells and refers to the
 * XFs through the same xf base. For an update, SpanHandler subclasses record the byte spans of
 * elements in the existing parts, and ApplyEdits splices the new text into them. WorksheetPart
 * switches the book's active sheet, so the styles must be built before any sheet is written.
 */
#include "xlsx/xlsx_writer.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "package_paths.h"
#include "text/error.h"
#include "xls/xls_file.h"
#include "xls/xls_format.h"
#include "xlsx/zip_package.h"
#include "xml_parts.h"

namespace ln40 {

using xlsx::AppendEscaped;
using xlsx::Attribute;
using xlsx::Escaped;
using xlsx::ParseXmlPart;
using xlsx::TXmlPartHandler;

namespace {

// The SpreadsheetML and relationships namespaces, the relationship types and the content types of
// the parts written; an existing package's relationships are recognised only by the endings of
// their types.
constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelationshipsNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kWorksheetType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr const char* kStylesType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
constexpr const char* kWorksheetContent = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr const char* kStylesContent = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// ---- small pieces of text --------------------------------------------------------------

void AppendColumnName(int col, std::string& out) {  // 0-based
  // Bijective base 26: each step takes (c - 1) % 26 as a letter and (c - 1) / 26 as the rest,
  // least significant first, so the letters are appended in reverse. Example: col 27 gives c = 28
  // → 'B', then c = 1 → 'A', written "AB".
  char letters[4];
  int length = 0;
  for (int c = col + 1; c > 0; c = (c - 1) / 26) letters[length++] = static_cast<char>('A' + (c - 1) % 26);
  while (length > 0) out += letters[--length];
}

// Twenty-four bytes hold any long long with its sign, so to_chars cannot run out of room here.
void AppendInt(long long value, std::string& out) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// Both arguments are 0-based and the row is written 1-based: (0, 0) gives "A1" and (9, 27) gives
// "AB10".
void AppendCellReference(int row, int col, std::string& out) {  // 0-based
  AppendColumnName(col, out);
  AppendInt(row + 1, out);
}

// The shortest text that reads back as the same double.
void AppendNumber(double value, std::string& out) {
  // std::to_chars without a format chooses the shorter of fixed and scientific notation that still
  // round-trips: 0.1 gives "0.1" and 1e21 gives "1e+21".
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// UTF-16 text escaped for element content, as UTF-8, in one pass.
void AppendEscapedUtf16(std::u16string_view text, std::string& out) {
  // Printable ASCII other than the four markup characters is copied as it is. Control characters
  // and the markup characters go one at a time through AppendEscaped. Runs of non-ASCII code units
  // are converted together.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x20 && c < 0x80 && c != '<' && c != '>' && c != '&' && c != '"') {
      out += static_cast<char>(c);
    } else if (c < 0x80) {
      AppendEscaped(std::string_view(reinterpret_cast<const char*>(&c), 1), out);
    } else {
      // The whole run of code units at 0x80 and above is gathered before conversion, so a
      // surrogate pair is never split between two calls.
      std::size_t end = i + 1;
      while (end < text.size() && text[end] >= 0x80) ++end;
      out += xlsx::Utf16ToUtf8(text.substr(i, end - i));
      // Set to the last unit of the run because the loop's increment moves past it.
      i = end - 1;
    }
  }
}

std::string Utf8Of(std::u16string_view text) { return xlsx::Utf16ToUtf8(text); }

// ARGB of a palette index (1 to 56); none for automatic and other colours.
std::optional<std::string> PaletteColour(int index) {
  // Index 1 maps to DefaultPalette()[0]. The colour is written as opaque "FF" followed by two hex
  // digits per channel, so red 255, green 0, blue 0 gives "FFFF0000".
  if (index < 1 || index > 56) return std::nullopt;
  const TRgb rgb = DefaultPalette()[static_cast<std::size_t>(index - 1)];
  static const char* const kHex = "0123456789ABCDEF";
  std::string argb = "FF";
  for (const std::uint8_t part : {rgb.R, rgb.G, rgb.B}) {
    argb += kHex[part >> 4];
    argb += kHex[part & 15];
  }
  return argb;
}

void AppendColour(const char* element, int index, std::string& out) {
  // When the index has no palette colour the element is left out altogether, and the consumer uses
  // its own automatic colour.
  if (const auto argb = PaletteColour(index)) out += std::string("<") + element + " rgb=\"" + *argb + "\"/>";
}

// Whether a number format shows a date (so that its serial depends on the date system).
bool ShowsADate(std::u16string_view code) {
  // Text inside double quotes, the character after a backslash and anything in square brackets are
  // skipped. Only a d or y outside them counts. So "dd/mm/yyyy" shows a date, while "0.00\"d\"",
  // "[Red]0" and the time-only "h:mm" do not.
  bool quoted = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char16_t c = code[i];
    if (c == u'"') quoted = !quoted;
    if (quoted) continue;
    if (c == u'\\') {
      ++i;
    } else if (c == u'[') {
      while (i < code.size() && code[i] != u']') ++i;
    } else if (c == u'd' || c == u'D' || c == u'y' || c == u'Y') {
      return true;
    }
  }
  return false;
}

// ---- styles ----------------------------------------------------------------------------

// Where the book's formats go among the styles of the package: the first index each list
// of ours takes. A new package has the two fills and the border every package starts with.
struct StyleBases {
  // Fonts of a new package start at 0, because the book's own fonts are the only ones.
  int Font = 0;
  // After the "none" and "gray125" fills that NewStylesPart writes first.
  int Fill = 2;
  // After the empty border that NewStylesPart writes first.
  int Border = 1;
  int NumberFormat = 164;  // the first id of the workbook's own number formats
  // The book's XF i becomes cellXfs entry Xf + i, and every cell's s attribute is offset by this
  // base.
  int Xf = 0;
};

// Indexed by the book's border style number; numbers outside 0 to 13 are written as "thin".
const char* BorderStyleName(int style) {
  static const char* const kNames[] = {"none",         "thin",        "medium",     "dashed",
                                       "dotted",       "thick",       "double",     "hair",
                                       "mediumDashed", "dashDot",     "mediumDashDot", "dashDotDot",
                                       "mediumDashDotDot", "slantDashDot"};
  return style >= 0 && style < 14 ? kNames[style] : "thin";
}

const char* HorizontalName(THAlign align) {
  // General yields null so that no horizontal attribute is written and the default applies.
  switch (align) {
    case THAlign::Left: return "left";
    case THAlign::Center: return "center";
    case THAlign::Right: return "right";
    case THAlign::Fill: return "fill";
    case THAlign::Justify: return "justify";
    case THAlign::CenterAcross: return "centerContinuous";
    case THAlign::Distributed: return "distributed";
    case THAlign::General: break;
  }
  return nullptr;
}

const char* VerticalName(TVAlign align) {
  switch (align) {
    case TVAlign::Top: return "top";
    case TVAlign::Center: return "center";
    case TVAlign::Justify: return "justify";
    case TVAlign::Distributed: return "distributed";
    case TVAlign::Bottom: break;
  }
  return nullptr;  // bottom is the default
}

// The fonts, fills, borders, number formats and cell formats of every XF of the book, as
// the items of the styles part's lists.
struct StyleItems {
  // Each string holds the items of one list, concatenated without their enclosing element; Section
  // wraps them later with their count.
  std::string NumberFormats, Fonts, Fills, Borders, Xfs;
  int NumberFormatCount = 0, FontCount = 0, FillCount = 0, BorderCount = 0, XfCount = 0;
  // Indexed by the book's XF number; SheetDataWriter uses it to decide whether a number gets the
  // date shift.
  std::vector<bool> XfShowsDate;  // per XF of the book
};

// XFs are visited in book order and each one yields exactly one xf item, so the item's position
// matches the XF number. Number formats, fonts, fills and borders are each deduplicated, so an
// item is appended only the first time it is seen. An XF's ids are its item's position plus the
// list's base.
StyleItems BuildStyleItems(const TXLSFile& book, const StyleBases& bases) {
  StyleItems items;
  std::vector<TCellFont> fonts;
  std::map<int, int> fills;  // solid fill colour -> index among ours
  std::vector<std::array<TCellBorder, 5>> borders;
  std::map<std::u16string, int> codes;
  for (int xf = 0; xf < book.XfCount(); ++xf) {
    const TCellFormat format = book.GetFormat(xf);
    items.XfShowsDate.push_back(ShowsADate(format.NumberFormat));

    int number_format = 0;
    if (!format.NumberFormat.empty()) {
      // The proposed id is computed before emplace inserts, so the first distinct code gets the
      // base and the next one base + 1. Example: "0.00", "0%", "0.00" gives ids 164, 165, 164, and
      // only two numFmt items are written. An empty code keeps id 0.
      auto [it, added] = codes.emplace(format.NumberFormat, bases.NumberFormat + static_cast<int>(codes.size()));
      number_format = it->second;
      if (added) {
        items.NumberFormats += "<numFmt numFmtId=\"";
        AppendInt(number_format, items.NumberFormats);
        items.NumberFormats += "\" formatCode=\"" + Escaped(Utf8Of(format.NumberFormat)) + "\"/>";
        ++items.NumberFormatCount;
      }
    }

    // The search compares whole TCellFont values, so two XFs share a font item only when every
    // field is equal.
    auto font = std::find(fonts.begin(), fonts.end(), format.Font);
    if (font == fonts.end()) {
      const TCellFont& f = format.Font;
      std::string& out = items.Fonts;
      out += "<font>";
      if (f.Bold) out += "<b/>";
      if (f.Italic) out += "<i/>";
      if (f.StrikeOut) out += "<strike/>";
      if (f.Underline == TUnderline::Single || f.Underline == TUnderline::SingleAccounting) out += "<u/>";
      if (f.Underline == TUnderline::Double || f.Underline == TUnderline::DoubleAccounting) out += "<u val=\"double\"/>";
      if (f.Superscript) out += "<vertAlign val=\"superscript\"/>";
      if (f.Subscript) out += "<vertAlign val=\"subscript\"/>";
      out += "<sz val=\"";
      // Size20 is in twentieths of a point: 200 is written as 10.
      AppendNumber(f.Size20 / 20.0, out);
      out += "\"/>";
      AppendColour("color", f.ColorIndex, out);
      out += "<name val=\"" + Escaped(Utf8Of(f.Name)) + "\"/>";
      // Only family values 1 to 5 are written; any other value omits the element.
      if (f.Family > 0 && f.Family <= 5) {
        out += "<family val=\"";
        AppendInt(f.Family, out);
        out += "\"/>";
      }
      out += "</font>";
      fonts.push_back(f);
      font = fonts.end() - 1;
    }
    const int font_index = bases.Font + static_cast<int>(font - fonts.begin());

    int fill_index = 0;
    // Only a pattern above 1 that has a palette foreground gets a fill, and that fill is always
    // written as solid in the foreground colour. Patterns 0 and 1, and non-palette colours, keep
    // fillId 0.
    if (format.FillPattern > 1 && PaletteColour(format.FillForeground)) {
      auto [it, added] = fills.emplace(format.FillForeground, static_cast<int>(fills.size()));
      if (added) {
        items.Fills += "<fill><patternFill patternType=\"solid\">";
        AppendColour("fgColor", format.FillForeground, items.Fills);
        items.Fills += "<bgColor indexed=\"64\"/></patternFill></fill>";
      }
      fill_index = bases.Fill + it->second;
    }

    int border_index = 0;
    // The sides are kept in the order of kSides below, which is also the order the schema requires
    // within a border.
    const std::array<TCellBorder, 5> sides = {format.Left, format.Right, format.Top, format.Bottom, format.Diagonal};
    // An XF whose five sides all have style 0 uses border 0, the empty border every package starts
    // with.
    if (std::any_of(sides.begin(), sides.end(), [](const TCellBorder& b) { return b.Style != 0; })) {
      auto border = std::find(borders.begin(), borders.end(), sides);
      if (border == borders.end()) {
        std::string& out = items.Borders;
        out += "<border>";
        static const char* const kSides[] = {"left", "right", "top", "bottom", "diagonal"};
        for (int s = 0; s < 5; ++s) {
          // A side without a style is still written as an empty element so that the sequence stays
          // complete.
          if (sides[s].Style == 0) {
            out += std::string("<") + kSides[s] + "/>";
            continue;
          }
          out += std::string("<") + kSides[s] + " style=\"" + BorderStyleName(sides[s].Style) + "\">";
          AppendColour("color", sides[s].ColorIndex, out);
          out += std::string("</") + kSides[s] + ">";
        }
        out += "</border>";
        borders.push_back(sides);
        border = borders.end() - 1;
      }
      border_index = bases.Border + static_cast<int>(border - borders.begin());
    }

    std::string& out = items.Xfs;
    out += "<xf numFmtId=\"";
    AppendInt(number_format, out);
    out += "\" fontId=\"";
    AppendInt(font_index, out);
    out += "\" fillId=\"";
    AppendInt(fill_index, out);
    out += "\" borderId=\"";
    AppendInt(border_index, out);
    // xfId 0 points to the single cellStyleXfs entry that a new package writes, or that
    // MergedStylesPart adds when the existing one has none.
    out += "\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\" applyAlignment=\"1\"";
    const char* horizontal = HorizontalName(format.HAlign);
    const char* vertical = VerticalName(format.VAlign);
    // The alignment child is written only when something differs from the defaults; otherwise the
    // xf closes itself. A rotation outside 1 to 180 still opens the alignment element, but no
    // textRotation attribute is written for it.
    if (horizontal || vertical || format.Wrap || format.Indent > 0 || format.Rotation != 0 || format.ShrinkToFit) {
      out += "><alignment";
      if (horizontal) out += std::string(" horizontal=\"") + horizontal + "\"";
      if (vertical) out += std::string(" vertical=\"") + vertical + "\"";
      if (format.Wrap) out += " wrapText=\"1\"";
      if (format.ShrinkToFit) out += " shrinkToFit=\"1\"";
      if (format.Indent > 0) {
        out += " indent=\"";
        AppendInt(format.Indent, out);
        out += "\"";
      }
      if (format.Rotation > 0 && format.Rotation <= 180) {
        out += " textRotation=\"";
        AppendInt(format.Rotation, out);
        out += "\"";
      }
      out += "/></xf>";
    } else {
      out += "/>";
    }
    ++items.XfCount;
  }
  // The counts come from the deduplication containers, so they equal the number of items appended
  // to each string.
  items.FontCount = static_cast<int>(fonts.size());
  items.FillCount = static_cast<int>(fills.size());
  items.BorderCount = static_cast<int>(borders.size());
  return items;
}

// Wraps items in their list element with a count attribute: Section("fonts", 2, items) gives
// "<fonts count=\"2\">" + items + "</fonts>".
std::string Section(const char* name, int count, const std::string& items) {
  std::string out = std::string("<") + name + " count=\"";
  AppendInt(count, out);
  return out + "\">" + items + "</" + name + ">";
}

// Writes the lists in the order the styleSheet schema requires. numFmts is omitted when the book
// has no codes of its own. The fixed first fill, border, cell style XF and Normal style match the
// StyleBases defaults (Fill 2, Border 1) and the xfId 0 of every xf.
std::string NewStylesPart(const StyleItems& items) {
  std::string out = kXmlDeclaration;
  out += std::string("<styleSheet xmlns=\"") + kMainNamespace + "\">";
  if (items.NumberFormatCount > 0) out += Section("numFmts", items.NumberFormatCount, items.NumberFormats);
  out += Section("fonts", items.FontCount, items.Fonts);
  out += Section("fills", items.FillCount + 2,
                 "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>" +
                     items.Fills);
  out += Section("borders", items.BorderCount + 1, "<border><left/><right/><top/><bottom/><diagonal/></border>" + items.Borders);
  out += Section("cellStyleXfs", 1, "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>");
  out += Section("cellXfs", items.XfCount, items.Xfs);
  out += Section("cellStyles", 1, "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>");
  out += "</styleSheet>";
  return out;
}

// ---- worksheets ------------------------------------------------------------------------

const CellValue kNoValue;

// The shared string table of a new package ([ECMA-376] Part 1, 18.4.9 sst): each distinct
// text once, in the order of first use. Cells refer to it by index, which keeps a large
// sheet's XML half the size of texts written in every cell.
class SharedStrings {
 public:
  // Every call counts as a use for the count attribute, and only a new text appends an si item.
  // Index_.size() is read before try_emplace inserts, so a new text gets the next index. Example:
  // "a", "b", "a" gives indices 0, 1, 0, with three uses and two unique texts.
  std::uint32_t Index(const std::u16string& text) {
    ++uses_;
    const auto [it, added] = index_.try_emplace(text, static_cast<std::uint32_t>(index_.size()));
    if (added) {
      // xml:space="preserve" is set when the text has a leading or trailing space or any tab, CR
      // or LF; otherwise XML whitespace handling could change the text on reading.
      const bool keeps_spaces = !text.empty() && (text.front() == u' ' || text.back() == u' ' ||
                                                  text.find_first_of(u"\t\r\n") != std::u16string::npos);
      items_ += keeps_spaces ? "<si><t xml:space=\"preserve\">" : "<si><t>";
      AppendEscapedUtf16(text, items_);
      items_ += "</t></si>";
    }
    return it->second;
  }
  // Valid only after every sheet has been written, since the cells fill the table as they are
  // written.
  std::string Part() const {
    std::string out = kXmlDeclaration;
    out += std::string("<sst xmlns=\"") + kMainNamespace + "\" count=\"";
    AppendInt(uses_, out);
    out += "\" uniqueCount=\"";
    AppendInt(static_cast<long long>(index_.size()), out);
    return out + "\">" + items_ + "</sst>";
  }

 private:
  // Maps each text to its position in items_.
  std::unordered_map<std::u16string, std::uint32_t> index_;
  std::string items_;
  long long uses_ = 0;
};

// The cells of the active sheet of the book, row by row, as the sheetData of a worksheet.
class SheetDataWriter final : public TSheetSink {
 public:
  // Holds references to the book, the output, the date flags and the formula source, so all of
  // them must outlive the writer. xf_base is added to every cell's Xf.
  SheetDataWriter(const TXLSFile& book, int sheet, std::string& out, int xf_base, const std::vector<bool>& shows_date,
                  double date_shift, const TFormulaTexts& formulas, SharedStrings* shared)
      : book_(book),
        sheet_(sheet),
        out_(out),
        xf_base_(xf_base),
        shows_date_(shows_date),
        date_shift_(date_shift),
        formulas_(formulas),
        shared_(shared) {}

  // A row is opened when the first cell of a new row arrives. OpenRow looks only forward from
  // row_, so this relies on ReadCells giving the cells of a row together and the rows in ascending
  // order.
  void Cell(const TSheetCell& cell) override {
    if (cell.Row != row_) OpenRow(cell.Row);
    std::string& out = out_;
    out += "<c r=\"";
    AppendCellReference(cell.Row, cell.Col, out);
    out += "\" s=\"";
    AppendInt(xf_base_ + cell.Xf, out);
    out += "\"";
    std::u16string formula;
    // When formula text is available, it is asked for with 1-based row and column. has_formula
    // needs an '=' followed by at least one character; any other text keeps the cached value.
    if (cell.From == TSheetCell::Source::Formula && formulas_) formula = formulas_(sheet_, cell.Row + 1, cell.Col + 1);
    const bool has_formula = formula.size() > 1 && formula.front() == u'=';
    // The result the book holds for a formula is not calculated: the formula goes without
    // it, to be calculated when the file is opened.
    const CellValue& value = has_formula ? kNoValue : *cell.Value;
    // Numbers and empty values need no t attribute. Text is typed as an error, a formula string, a
    // shared string index or an inline string, in that order of precedence.
    switch (value.kind) {
      case CellValue::Kind::Empty: break;
      case CellValue::Kind::Number: break;
      case CellValue::Kind::Boolean: out += " t=\"b\""; break;
      case CellValue::Kind::String:
        out += cell.IsError ? " t=\"e\"" : has_formula ? " t=\"str\"" : shared_ ? " t=\"s\"" : " t=\"inlineStr\"";
        break;
    }
    // An empty cell without a formula still becomes a self-closing c element, so its style (a
    // styled blank cell) is kept.
    if (value.kind == CellValue::Kind::Empty && !has_formula) {
      out += "/>";
      return;
    }
    out += ">";
    if (has_formula) {
      out += "<f>";
      // The leading '=' is dropped because the f element holds the formula without it.
      AppendEscapedUtf16(std::u16string_view(formula).substr(1), out);
      out += "</f>";
    }
    switch (value.kind) {
      case CellValue::Kind::Empty: break;
      case CellValue::Kind::Number: {
        out += "<v>";
        // The shift applies only when it is non-zero and the cell's XF is known to show a date.
        // Example: serial 45000 with a shift of 1462 is written as 43538; the same number in a
        // plain numeric XF is left unchanged.
        const bool shifted = date_shift_ != 0 && static_cast<std::size_t>(cell.Xf) < shows_date_.size() &&
                             shows_date_[static_cast<std::size_t>(cell.Xf)];
        AppendNumber(shifted ? value.number - date_shift_ : value.number, out);
        out += "</v>";
        break;
      }
      case CellValue::Kind::Boolean: out += value.boolean ? "<v>1</v>" : "<v>0</v>"; break;
      case CellValue::Kind::String:
        // Error texts and formula strings go inline in v. Otherwise the text goes to the shared
        // table when there is one, or into an inline is element that always preserves spaces.
        if (cell.IsError || has_formula) {
          out += "<v>";
          AppendEscapedUtf16(value.text, out);
          out += "</v>";
        } else if (shared_) {
          out += "<v>";
          AppendInt(shared_->Index(value.text), out);
          out += "</v>";
        } else {
          out += "<is><t xml:space=\"preserve\">";
          AppendEscapedUtf16(value.text, out);
          out += "</t></is>";
        }
        break;
    }
    out += "</c>";
  }

  // Closes the last row and writes the rows without cells up to `used_rows` (1-based).
  void Finish(int used_rows) {
    if (row_ >= 0) out_ += "</row>";
    for (int r = row_ + 1; r < used_rows; ++r) {
      if (RowHasLook(r)) {
        OpenRow(r);
        out_ += "</row>";
      }
    }
    row_ = used_rows;
  }

 private:
  // The row is 0-based while the book is asked 1-based. A height of 0 or more, or an outline level
  // above 0, makes a row worth writing even when it has no cells.
  bool RowHasLook(int row) const { return book_.RowHeight(row + 1) >= 0 || book_.RowOutlineLevel(row + 1) > 0; }

  // Before the new row is opened, each row in between that has a look of its own is written as an
  // empty row element, so custom heights and outline levels between cells survive.
  void OpenRow(int row) {
    if (row_ >= 0) out_ += "</row>";
    // Rows without cells but with a height or outline level of their own come first.
    for (int r = row_ + 1; r < row; ++r) {
      if (RowHasLook(r)) {
        row_ = -1;
        WriteRowStart(r);
        out_ += "</row>";
      }
    }
    row_ = row;
    WriteRowStart(row);
  }

  void WriteRowStart(int row) {
    out_ += "<row r=\"";
    AppendInt(row + 1, out_);
    out_ += "\"";
    // Heights are in twentieths of a point: 255 is written as ht="12.75", and customHeight marks
    // it as set rather than automatic.
    const int height = book_.RowHeight(row + 1);
    if (height >= 0) {
      out_ += " ht=\"";
      AppendNumber(height / 20.0, out_);
      out_ += "\" customHeight=\"1\"";
    }
    const int level = book_.RowOutlineLevel(row + 1);
    if (level > 0) {
      out_ += " outlineLevel=\"";
      AppendInt(level, out_);
      out_ += "\"";
    }
    out_ += ">";
  }

  const TXLSFile& book_;
  const int sheet_;
  std::string& out_;
  const int xf_base_;
  const std::vector<bool>& shows_date_;
  const double date_shift_;
  const TFormulaTexts& formulas_;
  SharedStrings* shared_;  // null: texts are written in their cells
  // The 0-based row whose element is open, or -1 before the first row.
  int row_ = -1;
};

// The worksheet part of sheet `sheet` of the book.
// `shared`: the package's shared strings, or null to write texts in their cells.
std::string WorksheetPart(TXLSFile& book, int sheet, int xf_base, const std::vector<bool>& shows_date,
                          double date_shift, bool selected, const TFormulaTexts& formulas, SharedStrings* shared) {
  // Every book call below (used range, widths, cells, merged ranges) reads the active sheet, so
  // this call must come first.
  book.SetActiveSheet(sheet);
  const int used_rows = book.UsedRowCount();
  const int used_cols = book.UsedColCount();
  std::string out;
  // Up to about 56 bytes a cell for a runner sheet: room enough that the text is never moved.
  out.reserve(static_cast<std::size_t>(used_rows) * static_cast<std::size_t>(std::max(used_cols, 1)) * 56 + 4096);
  out += kXmlDeclaration;
  out += std::string("<worksheet xmlns=\"") + kMainNamespace + "\" xmlns:r=\"" + kRelationshipsNamespace + "\">";
  // An empty sheet gets just "A1"; 10 used rows by 3 used columns give "A1:C10".
  out += "<dimension ref=\"A1";
  if (used_rows > 0 && used_cols > 0) {
    out += ":";
    AppendCellReference(used_rows - 1, used_cols - 1, out);
  }
  out += "\"/>";
  out += selected ? "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                  : "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
  int outline = 0;
  // The highest outline level among the used rows goes to outlineLevelRow, so that the consumer
  // draws enough outline buttons.
  for (int r = 1; r <= used_rows; ++r) outline = std::max(outline, book.RowOutlineLevel(r));
  out += "<sheetFormatPr defaultRowHeight=\"12.75\"";
  if (outline > 0) {
    out += " outlineLevelRow=\"";
    AppendInt(outline, out);
    out += "\"";
  }
  out += "/>";
  std::string cols;
  // Only columns with a width of their own (0 or more) get a col element, one per column. Widths
  // are in 1/256 of a character: 2560 becomes 10.
  for (int c = 1; c <= 256; ++c) {
    const int width = book.ColumnWidth(c);
    if (width < 0) continue;
    cols += "<col min=\"";
    AppendInt(c, cols);
    cols += "\" max=\"";
    AppendInt(c, cols);
    cols += "\" width=\"";
    AppendNumber(width / 256.0, cols);
    cols += "\" customWidth=\"1\"/>";
  }
  if (!cols.empty()) out += "<cols>" + cols + "</cols>";
  out += "<sheetData>";
  // The elements follow the order the worksheet schema requires: sheetData after cols and before
  // mergeCells. Finish must run after ReadCells has delivered every cell.
  SheetDataWriter cells(book, sheet, out, xf_base, shows_date, date_shift, formulas, shared);
  book.ReadCells(cells);
  cells.Finish(used_rows);
  out += "</sheetData>";
  // The book's ranges are 1-based and inclusive: rows 1 to 2 and columns 1 to 3 become "A1:C2".
  const std::vector<TXlsRange> merged = book.MergedRanges();
  if (!merged.empty()) {
    out += "<mergeCells count=\"";
    AppendInt(static_cast<long long>(merged.size()), out);
    out += "\">";
    for (const TXlsRange& range : merged) {
      out += "<mergeCell ref=\"";
      AppendCellReference(range.FirstRow - 1, range.FirstCol - 1, out);
      out += ":";
      AppendCellReference(range.LastRow - 1, range.LastCol - 1, out);
      out += "\"/>";
    }
    out += "</mergeCells>";
  }
  // Fixed page margins, since the book's page setup is not carried over.
  out += "<pageMargins left=\"0.75\" right=\"0.75\" top=\"1\" bottom=\"1\" header=\"0.5\" footer=\"0.5\"/>";
  out += "</worksheet>";
  return out;
}

// Sheets of other kinds are skipped, so the returned 1-based book numbers can have gaps: {1, 3, 4}
// when sheet 2 is a chart.
std::vector<int> WorksheetsOf(const TXLSFile& book) {
  std::vector<int> sheets;
  for (int s = 1; s <= book.SheetCount(); ++s) {
    if (book.SheetKind(s) == TXlsSheetKind::Worksheet) sheets.push_back(s);
  }
  return sheets;
}

// ---- package parts ---------------------------------------------------------------------

struct RelationshipEntry {
  std::string Id, Type, Target, TargetMode;
};

// Every attribute is escaped, and TargetMode is written only when it is non-empty.
std::string RelationshipsPart(const std::vector<RelationshipEntry>& relationships) {
  std::string out = kXmlDeclaration;
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const RelationshipEntry& r : relationships) {
    out += "<Relationship Id=\"" + Escaped(r.Id) + "\" Type=\"" + Escaped(r.Type) + "\" Target=\"" + Escaped(r.Target) + "\"";
    if (!r.TargetMode.empty()) out += " TargetMode=\"" + Escaped(r.TargetMode) + "\"";
    out += "/>";
  }
  return out + "</Relationships>";
}

struct ContentTypeEntry {
  bool IsDefault = false;  // Default (by extension) or Override (by part name)
  std::string Key, ContentType;
};

// Default entries match parts by extension and Override entries by part name; keys and types are
// escaped as they are written.
std::string ContentTypesPart(const std::vector<ContentTypeEntry>& entries) {
  std::string out = kXmlDeclaration;
  out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  for (const ContentTypeEntry& e : entries) {
    out += e.IsDefault ? "<Default Extension=\"" : "<Override PartName=\"";
    out += Escaped(e.Key) + "\" ContentType=\"" + Escaped(e.ContentType) + "\"/>";
  }
  return out + "</Types>";
}

// ---- an existing package -----------------------------------------------------------------

bool EndsWith(std::string_view text, std::string_view ending) {
  // An empty ending always matches.
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// Keeps the colon: "x:sheets" gives "x:", and a name without a colon gives an empty prefix, so
// prefix + local name rebuilds the qualified name either way.
std::string PrefixOf(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

using RawAttributes = std::vector<std::pair<std::string, std::string>>;

// The attributes come as name and value pairs ending at a null name. Their order is kept, so a
// sheet can be written back with the attributes it had; the values are escaped again when they are
// written.
RawAttributes RawAttributesOf(const char** attributes) {
  RawAttributes raw;
  for (; attributes[0]; attributes += 2) raw.emplace_back(attributes[0], attributes[1]);
  return raw;
}

// Where an element lies in its part: its start tag and its end tag (the same place for an
// empty element).
struct ElementSpan {
  bool Found = false;
  std::string Prefix;
  // Byte offsets into the part: [StartBegin, StartEnd) is the start tag and [EndBegin, EndEnd) the
  // end tag.
  std::size_t StartBegin = 0, StartEnd = 0, EndBegin = 0, EndEnd = 0;
  // The number of direct children, which is also the length of the list, used for counts and
  // bases.
  int Children = 0;
};

// Records the span of the elements named in `spans` that are children of the root element,
// and counts their own children.
class SpanHandler : public TXmlPartHandler {
 public:
  // depth_ is raised first, so inside OnStart it is the started element's depth and 1 means the
  // root. Only the first child of the root with a registered name is recorded; a repeated one is
  // ignored because Found is already set.
  void Start(std::string_view name, const char** attributes) override {
    ++depth_;
    if (depth_ == 1) {
      // The byte just after the root's start tag, where MergedStylesPart inserts a missing list
      // that has no found list before it.
      RootStartEnd = ByteIndex() + ByteCount();
      RootPrefix = PrefixOf(QualifiedName());
    } else if (depth_ == 2) {
      const auto span = Spans.find(std::string(name));
      current_ = span == Spans.end() ? nullptr : &span->second;
      if (current_ && !current_->Found) {
        current_->Found = true;
        current_->StartBegin = ByteIndex();
        current_->StartEnd = ByteIndex() + ByteCount();
        current_->Prefix = PrefixOf(QualifiedName());
      } else {
        current_ = nullptr;
      }
    } else if (depth_ == 3 && current_) {
      ++current_->Children;
    }
    OnStart(name, attributes);
  }
  // An element that closes itself has an end event with no bytes; its end span then collapses onto
  // StartEnd, so the content between start and end is empty.
  void End(std::string_view /*name*/) override {
    if (depth_ == 2 && current_) {
      const std::size_t count = ByteCount();
      current_->EndBegin = count == 0 ? current_->StartEnd : ByteIndex();
      current_->EndEnd = count == 0 ? current_->StartEnd : ByteIndex() + count;
      current_ = nullptr;
    }
    --depth_;
  }
  virtual void OnStart(std::string_view /*name*/, const char** /*attributes*/) {}

  // Only the names registered here are recorded, and the handlers' callers look them up with at,
  // which requires them to be registered in the constructor.
  std::map<std::string, ElementSpan> Spans;
  std::size_t RootStartEnd = 0;
  std::string RootPrefix;

 protected:
  int depth_ = 0;

 private:
  ElementSpan* current_ = nullptr;
};

struct ExistingSheet {
  std::string Name;  // UTF-8
  int SheetId = 0;
  std::string RelationshipId;
  // All attributes as they were read, so that every existing sheet can be rewritten unchanged when
  // the sheets element is rebuilt.
  RawAttributes Attributes;
};

class WorkbookSheetsHandler final : public SpanHandler {
 public:
  // Registers the one span this handler needs, so that sheets_span can be looked up even when the
  // workbook has no sheets element.
  WorkbookSheetsHandler() { Spans["sheets"]; }
  void OnStart(std::string_view name, const char** attributes) override {
    if (name == "workbookPr") {
      const char* date1904 = Attribute(attributes, "date1904");
      // Only "1" or "true" turn on the 1904 system; a missing attribute or any other value leaves
      // the 1900 system.
      Date1904 = date1904 && (std::string_view(date1904) == "1" || std::string_view(date1904) == "true");
    } else if (name == "sheet" && depth_ == 3) {
      ExistingSheet sheet;
      if (const char* value = Attribute(attributes, "name")) sheet.Name = value;
      // atoi gives 0 for an id that is not a number.
      if (const char* value = Attribute(attributes, "sheetId")) sheet.SheetId = std::atoi(value);
      if (const char* value = Attribute(attributes, "id")) sheet.RelationshipId = value;
      sheet.Attributes = RawAttributesOf(attributes);
      Sheets.push_back(std::move(sheet));
    }
  }
  bool Date1904 = false;
  std::vector<ExistingSheet> Sheets;
};

class RelationshipListHandler final : public TXmlPartHandler {
 public:
  // Every Relationship element is kept, even one without an Id or Target; a missing attribute
  // stays empty.
  void Start(std::string_view name, const char** attributes) override {
    if (name != "Relationship") return;
    RelationshipEntry entry;
    if (const char* value = Attribute(attributes, "Id")) entry.Id = value;
    if (const char* value = Attribute(attributes, "Type")) entry.Type = value;
    if (const char* value = Attribute(attributes, "Target")) entry.Target = value;
    if (const char* value = Attribute(attributes, "TargetMode")) entry.TargetMode = value;
    Entries.push_back(std::move(entry));
  }
  std::vector<RelationshipEntry> Entries;
};

class ContentTypesHandler final : public TXmlPartHandler {
 public:
  // Elements without a ContentType, or without their key attribute, are dropped and will not be
  // written back.
  void Start(std::string_view name, const char** attributes) override {
    const char* type = Attribute(attributes, "ContentType");
    if (!type) return;
    if (name == "Default") {
      if (const char* extension = Attribute(attributes, "Extension")) Entries.push_back({true, extension, type});
    } else if (name == "Override") {
      if (const char* part = Attribute(attributes, "PartName")) Entries.push_back({false, part, type});
    }
  }
  std::vector<ContentTypeEntry> Entries;
};

// The styles part's lists, in the order [ECMA-376] Part 1, 18.8.39 styleSheet gives them.
constexpr const char* kStyleLists[] = {"numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs"};

class StylesSpanHandler final : public SpanHandler {
 public:
  // Registers all six lists so that MergedStylesPart can look up each one, whether it was found or
  // not.
  StylesSpanHandler() {
    for (const char* list : kStyleLists) Spans[list];
  }
  void OnStart(std::string_view name, const char** attributes) override {
    // The highest numFmtId among the existing custom formats, so the book's new ids can start
    // above it.
    if (name == "numFmt" && depth_ == 3) {
      if (const char* id = Attribute(attributes, "numFmtId")) MaxNumberFormat = std::max(MaxNumberFormat, std::atoi(id));
    }
  }
  int MaxNumberFormat = 0;
};

// Replaces the bytes [Begin, End) of the text with Text; Begin equal to End is a pure insertion.
struct Edit {
  std::size_t Begin, End;
  std::string Text;
};

// The edits are sorted by start and must not overlap. The text between edits is copied as it is.
// Example: "abcdef" with {1, 3, "X"} and {4, 4, "Y"} gives "aXdYef".
std::string ApplyEdits(const std::string& text, std::vector<Edit> edits) {
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.Begin < b.Begin; });
  std::string out;
  std::size_t at = 0;
  for (const Edit& edit : edits) {
    out.append(text, at, edit.Begin - at);
    out += edit.Text;
    at = edit.End;
  }
  out.append(text, at, std::string::npos);
  return out;
}

// The existing styles part with the book's items added after each list's own, and the
// bases the book's cells refer to them with.
std::string MergedStylesPart(const std::string& existing, const StylesSpanHandler& spans, const StyleItems& items) {
  // A list that was not found has no children here, so a missing list counts as empty.
  const auto span = [&spans](const char* list) -> const ElementSpan& { return spans.Spans.at(list); };
  // When the existing fills list has fewer than two entries, the "none" and "gray125" fills are
  // added ahead of the book's own fills.
  const bool fills_missing = span("fills").Children < 2;
  const bool borders_missing = span("borders").Children < 1;
  const std::map<std::string, std::pair<int, std::string>> added = {
      {"numFmts", {items.NumberFormatCount, items.NumberFormats}},
      {"fonts", {items.FontCount, items.Fonts}},
      {"fills",
       {items.FillCount + (fills_missing ? 2 : 0),
        (fills_missing ? "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
                       : std::string()) + items.Fills}},
      {"borders",
       {items.BorderCount + (borders_missing ? 1 : 0),
        (borders_missing ? "<border><left/><right/><top/><bottom/><diagonal/></border>" : std::string()) + items.Borders}},
      {"cellStyleXfs",
       {span("cellStyleXfs").Children == 0 ? 1 : 0,
        span("cellStyleXfs").Children == 0 ? "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>" : ""}},
      {"cellXfs", {items.XfCount, items.Xfs}},
  };
  std::vector<Edit> edits;
  // A missing list is inserted after the last found list that precedes it in kStyleLists, or right
  // after the root start tag, which keeps the schema order.
  std::size_t insert_at = spans.RootStartEnd;  // where a missing list goes: after the one before it
  for (const char* list : kStyleLists) {
    const ElementSpan& s = span(list);
    const auto& [count, text] = added.at(list);
    // A found list that gains items is rewritten whole: its qualified name, the count of old plus
    // new items (3 fonts + 2 = count="5"), its old content copied byte for byte, and then the new
    // items. A list that gains nothing is left untouched.
    if (s.Found) {
      if (count > 0) {
        const std::string name = s.Prefix + list;
        std::string replaced = "<" + name + " count=\"";
        AppendInt(s.Children + count, replaced);
        replaced += "\">" + existing.substr(s.StartEnd, s.EndBegin - s.StartEnd) + text + "</" + name + ">";
        edits.push_back({s.StartBegin, s.EndEnd, std::move(replaced)});
      }
      insert_at = s.EndEnd;
    } else if (count > 0) {
      // A missing list takes the root's prefix so that it stays in the styles namespace.
      edits.push_back({insert_at, insert_at, Section((spans.RootPrefix + list).c_str(), count, text)});
    }
  }
  return ApplyEdits(existing, std::move(edits));
}

}  // namespace

// selected_sheet is a book sheet number. If it is not a worksheet, the first tab becomes active.
// Parts, sheet ids and relationship ids all number the worksheets 1 to N by position. Styles take
// rId N+1 and shared strings rId N+2.
std::string WriteXlsxPackage(TXLSFile& book, int selected_sheet, const TFormulaTexts& formulas, bool macro_enabled) {
  const StyleBases bases;
  const StyleItems styles = BuildStyleItems(book, bases);
  const std::vector<int> sheets = WorksheetsOf(book);
  TZipWriter package;
  std::vector<ContentTypeEntry> types = {
      {true, "rels", "application/vnd.openxmlformats-package.relationships+xml"},
      {true, "xml", "application/xml"},
      {false, "/xl/workbook.xml",
       macro_enabled ? "application/vnd.ms-excel.sheet.macroEnabled.main+xml"
                     : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
      {false, "/xl/styles.xml", kStylesContent},
  };
  std::vector<RelationshipEntry> relationships;
  SharedStrings shared;
  std::string workbook = kXmlDeclaration;
  workbook += std::string("<workbook xmlns=\"") + kMainNamespace + "\" xmlns:r=\"" + kRelationshipsNamespace + "\">";
  if (book.Dates() == DateSystem::d1904) workbook += "<workbookPr date1904=\"1\"/>";
  // Example: worksheets {1, 3, 4} with sheet 3 selected give activeTab 1.
  const auto selected = std::find(sheets.begin(), sheets.end(), selected_sheet);
  const int active_tab = selected == sheets.end() ? 0 : static_cast<int>(selected - sheets.begin());
  workbook += "<bookViews><workbookView activeTab=\"";
  AppendInt(active_tab, workbook);
  workbook += "\"/></bookViews><sheets>";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    const std::string part = "worksheets/sheet" + number + ".xml";
    package.Add("xl/" + part, WorksheetPart(book, sheets[i], bases.Xf, styles.XfShowsDate, 0,
                                            static_cast<int>(i) == active_tab, formulas, &shared));
    types.push_back({false, "/xl/" + part, kWorksheetContent});
    relationships.push_back({"rId" + number, kWorksheetType, part, ""});
    workbook += "<sheet name=\"" + Escaped(Utf8Of(book.SheetName(sheets[i]))) + "\" sheetId=\"" + number +
                "\" r:id=\"rId" + number + "\"/>";
  }
  // fullCalcOnLoad makes the opening program calculate the formulas that SheetDataWriter writes
  // without cached values.
  workbook += "</sheets><calcPr fullCalcOnLoad=\"1\"/></workbook>";
  relationships.push_back({"rId" + std::to_string(sheets.size() + 1), kStylesType, "styles.xml", ""});
  relationships.push_back({"rId" + std::to_string(sheets.size() + 2),
                           "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings",
                           "sharedStrings.xml", ""});
  // The shared strings part is built only now, because every worksheet has already added its texts
  // to the table.
  types.push_back({false, "/xl/sharedStrings.xml",
                   "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"});
  package.Add("xl/sharedStrings.xml", shared.Part());
  package.Add("xl/workbook.xml", std::move(workbook));
  package.Add("xl/_rels/workbook.xml.rels", RelationshipsPart(relationships));
  package.Add("xl/styles.xml", NewStylesPart(styles));
  package.Add("_rels/.rels",
              RelationshipsPart({{"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
                                  "xl/workbook.xml", ""}}));
  package.Add("[Content_Types].xml", ContentTypesPart(types));
  // Returns the bytes of the finished package.
  return package.Finish();
}

}  // namespace ln40

namespace ln40 {

// Locates the workbook, its sheets, relationships, content types and styles. It merges the book's
// styles into the package's own, replaces worksheets by name or appends new ones, and drops the
// calculation chain. Every other part is copied as it is.
std::string UpdateXlsxPackage(TXLSFile& book, std::span<const std::uint8_t> existing, const std::string& display_name,
                              const TFormulaTexts& formulas) {
  const TZipPackage package(existing, display_name);
  if (!package.Has("[Content_Types].xml")) package.Read("[Content_Types].xml");  // the "missing" message

  // The workbook part, from the package's relationships.
  RelationshipListHandler root;
  if (package.Has("_rels/.rels")) ParseXmlPart(package.Read("_rels/.rels"), root, display_name, "_rels/.rels");
  std::string workbook_part = "xl/workbook.xml";
  for (const RelationshipEntry& r : root.Entries) {
    // Each officeDocument relationship with a resolvable target replaces the default, so the last
    // one wins; without one, xl/workbook.xml is assumed.
    if (EndsWith(r.Type, "/officeDocument") && !xlsx::ResolveTarget("", r.Target).empty()) {
      workbook_part = xlsx::ResolveTarget("", r.Target);
    }
  }
  const std::string workbook_rels_part = xlsx::RelationshipsPartOf(workbook_part);
  const std::string workbook = package.Read(workbook_part);
  WorkbookSheetsHandler sheets;
  ParseXmlPart(workbook, sheets, display_name, workbook_part);
  const ElementSpan& sheets_span = sheets.Spans.at("sheets");
  // Without a sheets element there is no span to splice the new sheet list into.
  if (!sheets_span.Found) throw Error("The file \"" + display_name + "\" is damaged: the workbook names no worksheet.");
  RelationshipListHandler rels;
  if (package.Has(workbook_rels_part)) {
    ParseXmlPart(package.Read(workbook_rels_part), rels, display_name, workbook_rels_part);
  }
  ContentTypesHandler types;
  ParseXmlPart(package.Read("[Content_Types].xml"), types, display_name, "[Content_Types].xml");

  // The styles: the package's own, with the book's added after them.
  std::string styles_part;
  // Targets are resolved against the workbook part; the last styles relationship wins.
  for (const RelationshipEntry& r : rels.Entries) {
    if (EndsWith(r.Type, "/styles")) styles_part = xlsx::ResolveTarget(workbook_part, r.Target);
  }
  StyleBases bases;
  std::string styles_text;
  StylesSpanHandler style_spans;
  const bool has_styles = !styles_part.empty() && package.Has(styles_part);
  if (has_styles) {
    styles_text = package.Read(styles_part);
    ParseXmlPart(styles_text, style_spans, display_name, styles_part);
    const auto children = [&style_spans](const char* list) { return style_spans.Spans.at(list).Children; };
    // The book's items go after the existing ones. Fills start at 2 or more and borders at 1 or
    // more. Custom number format ids start above the highest existing id and never below 164.
    // Example: existing ids 164 and 170 with 5 cellXfs give the book's XF 0 the style s="5" and
    // its first code id 171.
    bases = {children("fonts"), std::max(children("fills"), 2), std::max(children("borders"), 1),
             std::max(164, style_spans.MaxNumberFormat + 1), children("cellXfs")};
  }
  const StyleItems items = BuildStyleItems(book, bases);
  if (has_styles) {
    styles_text = MergedStylesPart(styles_text, style_spans, items);
  } else {
    styles_part = "xl/styles.xml";
    styles_text = NewStylesPart(items);
    // The package had no styles part: a new one is written, and a relationship and an Override
    // entry are added for it.
    rels.Entries.push_back({"rIdStyles" + std::to_string(rels.Entries.size() + 1), kStylesType, "/" + styles_part, ""});
    types.Entries.push_back({false, "/" + styles_part, kStylesContent});
  }

  // Each sheet of the book replaces the worksheet of its name or comes after the last sheet.
  const auto relationship = [&rels](const std::string& id) -> const RelationshipEntry* {
    for (const RelationshipEntry& r : rels.Entries) {
      if (r.Id == id) return &r;
    }
    return nullptr;
  };
  const std::set<std::string> names(package.Names().begin(), package.Names().end());
  // One above the largest existing sheetId: ids 1, 2 and 5 give 6.
  int next_sheet_id = 1;
  for (const ExistingSheet& sheet : sheets.Sheets) next_sheet_id = std::max(next_sheet_id, sheet.SheetId + 1);
  int next_number = 1;
  // Searches up from the last number it tried for the first rIdN not in use. Every id it hands out
  // is pushed into rels right away, so the next call skips it.
  const auto unused_relationship_id = [&]() {
    for (;; ++next_number) {
      const std::string id = "rId" + std::to_string(next_number);
      if (!relationship(id)) return id;
    }
  };
  // In a 1904 workbook, numbers in date-showing XFs are lowered by 1462; the book's own date
  // system is not consulted here.
  const double date_shift = sheets.Date1904 ? 1462 : 0;
  std::set<std::string> replaced_parts;
  std::vector<std::pair<std::string, std::string>> written;  // part, XML
  std::string new_sheets;
  const std::string prefix = sheets_span.Prefix;
  for (const int sheet : WorksheetsOf(book)) {
    const std::string name = Utf8Of(book.SheetName(sheet));
    std::string part;
    // Names are compared exactly, as UTF-8. The last matching sheet whose relationship is a
    // worksheet gives the part to overwrite.
    for (const ExistingSheet& e : sheets.Sheets) {
      const RelationshipEntry* r = relationship(e.RelationshipId);
      if (e.Name == name && r && EndsWith(r->Type, "/worksheet")) part = xlsx::ResolveTarget(workbook_part, r->Target);
    }
    if (part.empty()) {
      // The smallest n whose xl/worksheets/sheetN.xml is neither in the package nor already
      // claimed by another sheet of this update.
      int n = 1;
      while (names.count("xl/worksheets/sheet" + std::to_string(n) + ".xml") ||
             replaced_parts.count("xl/worksheets/sheet" + std::to_string(n) + ".xml")) {
        ++n;
      }
      part = "xl/worksheets/sheet" + std::to_string(n) + ".xml";
      const std::string id = unused_relationship_id();
      rels.Entries.push_back({id, kWorksheetType, "/" + part, ""});
      types.Entries.push_back({false, "/" + part, kWorksheetContent});
      // The element declares the relationships namespace itself, so r:id resolves whatever
      // prefixes the workbook's root binds. It takes the prefix of the sheets element.
      new_sheets += "<" + prefix + "sheet xmlns:r=\"" + kRelationshipsNamespace + "\" name=\"" + Escaped(name) +
                    "\" sheetId=\"" + std::to_string(next_sheet_id++) + "\" r:id=\"" + id + "\"/>";
    }
    replaced_parts.insert(part);
    // Sheets written by an update are never tab-selected and use inline strings, so no shared
    // strings part needs to change.
    written.emplace_back(part, WorksheetPart(book, sheet, bases.Xf, items.XfShowsDate, date_shift, false, formulas, nullptr));
  }
  // Every existing sheet is written back with its attributes in their original order, and the new
  // sheets follow. A replaced sheet keeps its entry, name and sheetId.
  std::string sheets_element = "<" + prefix + "sheets>";
  for (const ExistingSheet& e : sheets.Sheets) {
    sheets_element += "<" + prefix + "sheet";
    for (const auto& [attribute, value] : e.Attributes) sheets_element += " " + attribute + "=\"" + Escaped(value) + "\"";
    sheets_element += "/>";
  }
  sheets_element += new_sheets + "</" + prefix + "sheets>";

  // The calculation chain names cells of the sheets replaced: it is left out, and rebuilt by
  // the spreadsheet program that opens the file.
  std::string calc_chain;
  // Every calcChain relationship is removed, and the last target is remembered so that its part
  // and its Override entry can be dropped too.
  std::erase_if(rels.Entries, [&](const RelationshipEntry& r) {
    if (!EndsWith(r.Type, "/calcChain")) return false;
    calc_chain = xlsx::ResolveTarget(workbook_part, r.Target);
    return true;
  });
  std::erase_if(types.Entries, [&](const ContentTypeEntry& e) { return !e.IsDefault && !calc_chain.empty() && e.Key == "/" + calc_chain; });

  TZipWriter out;
  out.Add("[Content_Types].xml", ContentTypesPart(types.Entries));
  // Copies each remaining part unchanged. Skipped are directory entries, the parts rewritten
  // below, the calculation chain and the replaced worksheets.
  for (const std::string& name : package.Names()) {
    if (name.empty() || name.back() == '/' || name == "[Content_Types].xml" || name == workbook_part ||
        name == workbook_rels_part || name == styles_part || name == calc_chain || replaced_parts.count(name)) {
      continue;
    }
    // A replaced sheet's own relationships (drawings, comments) belong to its old cells.
    bool of_replaced = false;
    // The relationships part of a replaced worksheet is dropped together with the worksheet.
    for (const std::string& part : replaced_parts) of_replaced = of_replaced || name == xlsx::RelationshipsPartOf(part);
    if (of_replaced) continue;
    out.Add(name, package.Read(name));
  }
  // Only the sheets element is spliced in; the rest of the workbook part is kept byte for byte.
  out.Add(workbook_part, ApplyEdits(workbook, {{sheets_span.StartBegin, sheets_span.EndEnd, sheets_element}}));
  out.Add(workbook_rels_part, RelationshipsPart(rels.Entries));
  out.Add(styles_part, std::move(styles_text));
  for (auto& [part, xml] : written) out.Add(part, std::move(xml));
  return out.Finish();
}

}  // namespace ln40
