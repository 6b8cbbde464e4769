#include "iof/iof_export.h"

#include <cmath>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <vector>

#include "iof/iof_format.h"
#include "reports/lists.h"
#include "sheet/runner_sheet.h"
#include "text/codepage.h"
#include "text/error.h"
#include "text/file_replace.h"

namespace ln40 {
namespace {

using namespace runner_sheet;

// A sheet row as a list placed it, with its place on a result list.
struct ListedRunner {
  int row = 0;
  std::string place;
};

struct ListedClass {
  std::string name;
  std::vector<ListedRunner> runners;
};

constexpr int kRowNumberDigits = 8;

std::string TwoDigits(int value) { return std::string(1, char('0' + value / 10)) + char('0' + value % 10); }

// The computer's UTC offset at a local time, looked up once per quarter of an hour: the
// time zone rules change offsets at such instants only, and asking the C library each time
// costs it a look at the zone file.
class UtcOffsets {
 public:
  int At(TDateTime local) {
    const long long quarter = static_cast<long long>(std::floor(local * 96 + 1e-6));
    const auto found = offsets_.find(quarter);
    if (found != offsets_.end()) return found->second;
    return offsets_[quarter] = UtcOffsetMinutes(static_cast<double>(quarter) / 96);
  }

 private:
  std::unordered_map<long long, int> offsets_;
};

std::string RowNumberText(int row) {
  std::string text = std::to_string(row);
  return std::string(kRowNumberDigits - text.size(), '0') + text;
}

// The classes and runners of the printed list, in its order: the list is built from a copy
// of the sheet that carries each row's number in a column of its own after the others. The
// numbers rise down the sheet, so on ties they keep the order the list gives without them.
std::vector<ListedClass> ListOrder(IofListKind kind, const TGridTable& sheet) {
  TGridTable numbered = sheet;
  const int number_col = numbered.ColCount();
  numbered.AddColumn();
  for (int row = 1; row < numbered.RowCount(); ++row) numbered.SetCell(number_col, row, RowNumberText(row));
  const bool results = kind == IofListKind::ResultList;
  const ListDocument doc = results ? BuildResultList(numbered, "", "") : BuildStartList(numbered, "", "");
  const TGridTable& list = doc.table;
  // Where the number column went: the result list keeps the sheet's columns from the club
  // on, the start list has them one to the left.
  const int list_col = results ? number_col : number_col - 1;

  std::vector<ListedClass> classes;
  for (int row = 1; row < list.RowCount(); ++row) {
    const RowKind row_kind = list.KindOfRow(row);
    if (row_kind == RowKind::GroupHeading) {
      classes.push_back({list.Cell(1, row), {}});
    } else if (row_kind == RowKind::Body && !classes.empty()) {
      const std::string& number = list.Cell(list_col, row);
      if (number.empty()) continue;
      classes.back().runners.push_back({std::stoi(number), results ? list.Cell(result_list::kPlace, row) : ""});
    }
  }
  return classes;
}

bool IsHeadingRow(const TGridTable& sheet, int row) {
  const std::vector<std::string>& headings = RunnerSheetHeadings();
  return sheet.Cell(kStartTime, row) == headings[kStartTime] || sheet.Cell(kNetTime, row) == headings[kNetTime] ||
         sheet.Cell(kFirstName, row) == headings[kFirstName];
}

bool IsLeftOut(const TGridTable& sheet, int row) {
  const std::string& first = sheet.Cell(kFirstName, row);
  const std::string& last = sheet.Cell(kLastName, row);
  if (first.empty() && last.empty()) return true;           // a vacant place
  if (first == "Unknown" && last == "Runner") return true;  // a start number nobody had
  return IsHeadingRow(sheet, row);
}

// The runners of the list, then every other runner at the end of its class (a class of
// its own at the end when the list has none).
std::vector<ListedClass> RunnersInOrder(IofListKind kind, const TGridTable& sheet) {
  std::vector<ListedClass> classes = ListOrder(kind, sheet);
  std::vector<bool> listed(sheet.RowCount(), false);
  for (const ListedClass& cls : classes) {
    for (const ListedRunner& runner : cls.runners) listed[runner.row] = true;
  }
  for (int row = 1; row < sheet.RowCount(); ++row) {
    if (listed[row] || IsLeftOut(sheet, row)) continue;
    const std::string& name = sheet.Cell(kClass, row);
    ListedClass* found = nullptr;
    for (ListedClass& cls : classes) {
      if (cls.name == name) found = &cls;
    }
    if (!found) found = &classes.emplace_back(ListedClass{name, {}});
    found->runners.push_back({row, ""});
  }
  for (ListedClass& cls : classes) {
    std::erase_if(cls.runners, [&](const ListedRunner& runner) { return IsLeftOut(sheet, runner.row); });
  }
  std::erase_if(classes, [](const ListedClass& cls) { return cls.runners.empty(); });
  return classes;
}

// Appends text with the five characters XML reserves escaped (quotes matter in attributes
// only, but escaping them everywhere keeps one rule). Control characters XML 1.0 does not
// allow are left out.
void AppendEscaped(std::string& out, const std::string& cp1252) {
  for (const char c : cp1252) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // UTF-8 of the code page's character: two bytes below U+0800, three above.
      const char32_t code = Cp1252ToCodePoint(byte);
      if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
      } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      }
      out += static_cast<char>(0x80 | (code & 0x3F));
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\r': out += "&#13;"; break;  // a reader would read a carriage return as a line feed
      default:
        if (byte < 0x20 && c != '\t' && c != '\n') break;
        out += c;
    }
  }
}

class Writer {
 public:
  void Open(const char* tag) {
    Indent();
    out_ += '<';
    out_ += tag;
    out_ += ">\n";
    ++depth_;
  }
  void OpenWith(const std::string& start_tag) {
    Indent();
    out_ += start_tag;
    out_ += '\n';
    ++depth_;
  }
  void Close(const char* tag) {
    --depth_;
    Indent();
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
  }
  // An element with text (Windows-1252).
  void Text(const char* tag, const std::string& text) {
    Indent();
    out_ += '<';
    out_ += tag;
    out_ += '>';
    AppendEscaped(out_, text);
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
  }
  // An element whose text is already XML (numbers, times).
  void Raw(const char* tag, const std::string& xml) {
    Indent();
    out_ += '<';
    out_ += tag;
    out_ += '>';
    out_ += xml;
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
  }
  std::string& Out() { return out_; }

 private:
  void Indent() { out_.append(2 * static_cast<std::size_t>(depth_), ' '); }
  std::string out_;
  int depth_ = 0;
};

// The time of day a cell holds, and the date when it holds one too.
struct CellTime {
  TDateTime time_of_day = 0;
  std::optional<TDateTime> date;
};

std::optional<CellTime> ReadCellTime(const std::string& text, const Locale& locale) {
  if (text.empty()) return std::nullopt;
  TDateTime value = 0;
  if (TryReadTimeOfDay(text, locale, value)) return CellTime{value, std::nullopt};
  if (TryReadDateTime(text, locale, 2000, value)) return CellTime{value - DateOf(value), DateOf(value)};
  return std::nullopt;
}

// Seconds as xs:double: whole seconds without a fraction, else to the millisecond.
std::string SecondsText(double seconds) {
  const long long ms = std::llround(seconds * 1000);
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

std::string StampText(TDateTime local, UtcOffsets& offsets) { return IofDateTime(local, offsets.At(local)); }

std::optional<double> NetSeconds(const TGridTable& sheet, int row) {
  TDateTime value = 0;
  if (!TryReadTimeOfDay(sheet.Cell(kNetTime, row), sheet.GetLocale(), value)) return std::nullopt;
  return std::round(value * 86400.0 * 1000) / 1000;
}

class ListWriter {
 public:
  ListWriter(IofListKind kind, const TGridTable& sheet, const IofExportOptions& options)
      : kind_(kind), sheet_(sheet), options_(options) {}

  std::string Write() {
    const char* root = kind_ == IofListKind::StartList ? "StartList" : "ResultList";
    std::string& out = w_.Out();
    out.reserve(1024 + 700 * static_cast<std::size_t>(sheet_.RowCount()));
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    w_.OpenWith(std::string("<") + root + " xmlns=\"" + iof::kNamespace + "\" iofVersion=\"" + iof::kVersion +
                "\" createTime=\"" + IofDateTime(options_.create_time) + "\" creator=\"" + iof::kCreator + "\">");
    w_.Open("Event");
    w_.Text("Name", options_.race_name);
    w_.Close("Event");
    const char* group = kind_ == IofListKind::StartList ? "ClassStart" : "ClassResult";
    for (const ListedClass& cls : RunnersInOrder(kind_, sheet_)) {
      w_.Open(group);
      w_.Open("Class");
      w_.Text("Name", cls.name);
      w_.Close("Class");
      std::optional<double> winner;
      for (const ListedRunner& runner : cls.runners) {
        if (kind_ == IofListKind::StartList) {
          WriteStart(runner.row);
        } else {
          const std::optional<double> time = runner.place.empty() ? std::nullopt : NetSeconds(sheet_, runner.row);
          if (time && !winner) winner = time;
          WriteResult(runner, time, winner);
        }
      }
      w_.Close(group);
    }
    w_.Close(root);
    return std::move(out);
  }

 private:
  const std::string& Cell(int col, int row) const { return sheet_.Cell(col, row); }

  void WritePersonAndClub(int row) {
    const std::string& sex = Cell(kSex, row);
    std::string person = "<Person";
    if (sex == "M" || sex == "m") person += " sex=\"M\"";
    if (sex == "K" || sex == "k" || sex == "F" || sex == "f") person += " sex=\"F\"";
    w_.OpenWith(person + ">");
    if (!Cell(kId, row).empty()) w_.Text("Id", Cell(kId, row));
    w_.Open("Name");
    w_.Text("Family", Cell(kLastName, row));
    w_.Text("Given", Cell(kFirstName, row));
    w_.Close("Name");
    w_.Close("Person");
    if (!Cell(kClub, row).empty()) {
      w_.Open("Organisation");
      w_.Text("Name", Cell(kClub, row));
      w_.Close("Organisation");
    }
  }

  void WriteCourse(int row) {
    if (Cell(kCourse, row).empty()) return;
    w_.Open("Course");
    w_.Text("Name", Cell(kCourse, row));
    w_.Close("Course");
  }

  void WriteOptional(const char* tag, int col, int row) {
    if (!Cell(col, row).empty()) w_.Text(tag, Cell(col, row));
  }

  std::optional<TDateTime> Stamp(int col, int row, std::optional<TDateTime> not_before = std::nullopt) const {
    const std::optional<CellTime> time = ReadCellTime(Cell(col, row), sheet_.GetLocale());
    if (!time) return std::nullopt;
    TDateTime stamp = time->date.value_or(DateOf(options_.race_date)) + time->time_of_day;
    if (!time->date && not_before && stamp < *not_before) stamp += 1;  // past midnight
    return stamp;
  }

  void WriteStart(int row) {
    w_.Open("PersonStart");
    WritePersonAndClub(row);
    w_.Open("Start");
    WriteOptional("BibNumber", kStartNumber, row);
    if (const auto start = Stamp(kStartTime, row)) w_.Raw("StartTime", StampText(*start, offsets_));
    WriteCourse(row);
    WriteOptional("ControlCard", kChip, row);
    w_.Close("Start");
    w_.Close("PersonStart");
  }

  void WriteResult(const ListedRunner& runner, std::optional<double> time, std::optional<double> winner) {
    const int row = runner.row;
    w_.Open("PersonResult");
    WritePersonAndClub(row);
    w_.Open("Result");
    WriteOptional("BibNumber", kStartNumber, row);
    const std::optional<TDateTime> start = Stamp(kStartTime, row);
    if (start) w_.Raw("StartTime", StampText(*start, offsets_));
    if (const auto finish = Stamp(kFinish, row, start)) w_.Raw("FinishTime", StampText(*finish, offsets_));
    if (time) {
      w_.Raw("Time", SecondsText(*time));
      w_.Raw("TimeBehind", SecondsText(*time - *winner));
      w_.Raw("Position", runner.place);
      w_.Raw("Status", "OK");
    } else {
      w_.Raw("Status", Cell(kFinish, row).empty() ? "DidNotStart" : "Finished");
    }
    WriteCourse(row);
    WriteOptional("ControlCard", kChip, row);
    w_.Close("Result");
    w_.Close("PersonResult");
  }

  IofListKind kind_;
  const TGridTable& sheet_;
  const IofExportOptions& options_;
  Writer w_;
  UtcOffsets offsets_;
};

}  // namespace

int UtcOffsetMinutes(TDateTime local) {
  const DateParts date = DecodeDate(local);
  const TimeParts time = DecodeTime(local);
  std::tm parts{};
  parts.tm_year = date.year - 1900;
  parts.tm_mon = date.month - 1;
  parts.tm_mday = date.day;
  parts.tm_hour = time.hour;
  parts.tm_min = time.minute;
  parts.tm_sec = time.second;
  parts.tm_isdst = -1;
  const std::time_t moment = std::mktime(&parts);
  std::tm resolved{};
  if (moment == static_cast<std::time_t>(-1) || !localtime_r(&moment, &resolved)) return 0;
  return static_cast<int>(resolved.tm_gmtoff / 60);
}

std::string IofDateTime(TDateTime local, int offset_minutes) {
  const DateParts date = DecodeDate(local);
  const TimeParts time = DecodeTime(local);
  const char sign = offset_minutes < 0 ? '-' : '+';
  const int size = std::abs(offset_minutes);
  std::string text = std::to_string(date.year);
  text.insert(0, 4 - std::min<std::size_t>(4, text.size()), '0');
  text += "-" + TwoDigits(date.month) + "-" + TwoDigits(date.day) + "T" + TwoDigits(time.hour) + ":" +
          TwoDigits(time.minute) + ":" + TwoDigits(time.second);
  if (time.millisecond != 0) text += "." + std::to_string(1000 + time.millisecond).substr(1);
  return text + sign + TwoDigits(size / 60) + ":" + TwoDigits(size % 60);
}

std::string IofDateTime(TDateTime local) { return IofDateTime(local, UtcOffsetMinutes(local)); }

std::string WriteIofList(IofListKind kind, const TGridTable& sheet, const IofExportOptions& options) {
  return ListWriter(kind, sheet, options).Write();
}

void ExportIofFile(IofListKind kind, const TGridTable& sheet, const IofExportOptions& options,
                   const std::string& path) {
  const std::string document = WriteIofList(kind, sheet, options);
  ReplaceFileWith(path, document, "Cannot create the IOF XML file " + Utf8ToCp1252(path));
}

}  // namespace ln40
