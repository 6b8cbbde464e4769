/*
 * Reads an IOF XML 3.0 EntryList, StartList or ResultList into rows of runner sheet cells as the
 * XML reader streams it. For each element the reader calls StartElement and EndElement; the
 * handler keeps a stack of frames, one per open element, and a parallel stack of scopes opened by
 * the root, class groups, teams and competitors. Take files an element's text by its path from the
 * nearest scope. When a competitor with a Person closes it becomes a row, and when a class group
 * or team closes it fills the empty cells of the rows begun inside it. A root named EntryList
 * outside the IOF namespace stops the reading, and ImportIofFile hands that file to
 * ImportEntryFile instead.
 */
#include "iof/iof_import.h"

#include <array>
#include <cstdint>
#include <iterator>

#include "iof/iof_format.h"
#include "iof/xml_stream_reader.h"
#include "sheet/runner_sheet.h"
#include "text/codepage.h"
#include "text/error.h"

namespace ln40 {
namespace {

// The elements the import looks at; every other element is Other.
enum class Tag : std::uint8_t {
  // Count is the number of real tags, not a tag; the assertion below keeps it at 32 so that 1u <<
  // tag fits in Frame::children.
  Other, EntryList, StartList, ResultList, Event, Name, ClassStart, ClassResult, TeamEntry, TeamStart,
  TeamResult, PersonEntry, PersonStart, PersonResult, TeamEntryPerson, TeamMemberStart, TeamMemberResult,
  Person, Id, Family, Given, Organisation, ShortName, Class, ControlCard, Start, Result, BibNumber,
  StartTime, Course, Count
};
static_assert(static_cast<int>(Tag::Count) <= 32, "a frame keeps the tags of its children in 32 bits");

// A linear search, case-sensitive: "name" gives Other, and an Other element's text is never taken.
Tag TagOf(std::string_view name) {
  struct Named {
    std::string_view name;
    Tag tag;
  };
  static constexpr Named kTags[] = {
      {"EntryList", Tag::EntryList}, {"StartList", Tag::StartList}, {"ResultList", Tag::ResultList},
      {"Event", Tag::Event}, {"Name", Tag::Name}, {"ClassStart", Tag::ClassStart},
      {"ClassResult", Tag::ClassResult}, {"TeamEntry", Tag::TeamEntry}, {"TeamStart", Tag::TeamStart},
      {"TeamResult", Tag::TeamResult}, {"PersonEntry", Tag::PersonEntry}, {"PersonStart", Tag::PersonStart},
      {"PersonResult", Tag::PersonResult}, {"TeamEntryPerson", Tag::TeamEntryPerson},
      {"TeamMemberStart", Tag::TeamMemberStart}, {"TeamMemberResult", Tag::TeamMemberResult},
      {"Person", Tag::Person}, {"Id", Tag::Id}, {"Family", Tag::Family}, {"Given", Tag::Given},
      {"Organisation", Tag::Organisation}, {"ShortName", Tag::ShortName}, {"Class", Tag::Class},
      {"ControlCard", Tag::ControlCard}, {"Start", Tag::Start}, {"Result", Tag::Result},
      {"BibNumber", Tag::BibNumber}, {"StartTime", Tag::StartTime}, {"Course", Tag::Course},
  };
  // A few dozen short names: comparing the lengths first rejects almost all at once.
  for (const Named& named : kTags) {
    if (named.name.size() == name.size() && named.name == name) return named.tag;
  }
  return Tag::Other;
}

// The elements whose text the import takes.
bool HasText(Tag tag) {
  // StartElement returns this for elements in the IOF namespace, and EndElement passes only those
  // texts, trimmed, to Take.
  switch (tag) {
    case Tag::Name:
    case Tag::Id:
    case Tag::Family:
    case Tag::Given:
    case Tag::ShortName:
    case Tag::ControlCard:
    case Tag::BibNumber:
    case Tag::StartTime: return true;
    default: return false;
  }
}

// None is for elements that open no scope; Root goes to the first element whatever its tag, since
// CheckRoot has already vetted it.
enum class Scope : std::uint8_t { None, Root, ClassGroup, Team, Competitor };

Scope ScopeOf(Tag tag) {
  switch (tag) {
    case Tag::ClassStart:
    case Tag::ClassResult: return Scope::ClassGroup;
    case Tag::TeamEntry:
    case Tag::TeamStart:
    case Tag::TeamResult: return Scope::Team;
    case Tag::PersonEntry:
    case Tag::PersonStart:
    case Tag::PersonResult:
    case Tag::TeamEntryPerson:
    case Tag::TeamMemberStart:
    case Tag::TeamMemberResult: return Scope::Competitor;
    default: return Scope::None;
  }
}

// What a class group, a team or a competitor says of the runners inside it.
struct ScopeValues {
  std::array<std::string, runner_sheet::kColumnCount> cells;
  // Short and full names are kept apart so that Settle can prefer the short one whichever came
  // first in the document.
  std::string class_short, class_name, club_short, club_name;
  bool has_person = false;
  // Rows added while the scope is open run from here to the end of list_.rows, which CloseScope
  // relies on.
  std::size_t first_row = 0;  // the first runner row begun inside the scope
};

struct Frame {
  Tag tag = Tag::Other;
  // Only tags other than Other set a bit in the parent, so Other elements and the root always stay
  // first.
  bool first = true;        // the first child of its parent with this tag
  bool foreign = false;     // outside the IOF namespace: passed over with all it holds
  std::uint32_t children = 0;  // the tags of the children begun so far
  // Scopes open and close in nesting order, so an open scope's index is always below those of the
  // scopes inside it.
  int scope = -1;           // index into the scopes of the scope this element opens
};

// Strips the blanks XML allows around text, e.g. "\n  Ola \n" gives "Ola"; blanks inside are kept.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "2011-07-30T10:00:00+01:00" gives "10:00:00": the time of day as written, in the offset
// the document gives it in (the event's own). Anything else gives nothing.
std::string TimeOfDay(std::string_view date_time) {
  const std::size_t t = date_time.find('T');
  // Needs the eight characters "hh:mm:ss" after the T; fractions and the offset that follow are
  // dropped, not converted.
  if (t == std::string_view::npos || date_time.size() < t + 9) return {};
  const std::string_view time = date_time.substr(t + 1, 8);
  for (int i : {0, 1, 3, 4, 6, 7}) {
    if (!IsDigit(time[i])) return {};
  }
  if (time[2] != ':' || time[5] != ':') return {};
  // Hours are compared as text, so "24:00:00" fails since "24" > "23"; minutes and seconds must
  // begin with 0 to 5.
  if (time.substr(0, 2) > "23" || time[3] > '5' || time[6] > '5') return {};
  return std::string(time);
}

// An element's text, converted to a cell's Windows-1252 only where it is taken.
struct LazyCell {
  std::string_view text;
  // Converts on each call; every branch of Take calls it at most once for a given text.
  std::string Take() const { return Utf8ToCp1252(text); }
};

class IofListHandler : public XmlStreamHandler {
 public:
  IofListHandler(std::string what, IofRunnerList& list) : what_(std::move(what)), list_(list) {}
  // The reader of the document, which the handler stops at a file of the club system.
  void ReadBy(XmlStreamReader& reader) { reader_ = &reader; }

  bool StartElement(std::string_view ns, std::string_view name, const std::vector<XmlAttribute>& attributes) override {
    // The first element is the root: CheckRoot sets the list kind, throws, or stops the reader for
    // a club entry file, and a stopped reader gets no text asked for.
    if (frames_.empty()) {
      CheckRoot(ns, name);
      if (reader_->Stopped()) return false;
    }
    Frame frame;
    // Foreignness passes down, so IOF-namespaced elements inside an extension in another namespace
    // are skipped too; only the namespace form the root used counts as IOF.
    frame.foreign = ns != iof_namespace_ || (!frames_.empty() && frames_.back().foreign);
    if (!frame.foreign) {
      frame.tag = TagOf(name);
      if (!frames_.empty() && frame.tag != Tag::Other) {
        // A second Class or Organisation under the same parent finds its bit set, gets first
        // false, and Take then ignores its text.
        const std::uint32_t bit = 1u << static_cast<int>(frame.tag);
        frame.first = (frames_.back().children & bit) == 0;
        frames_.back().children |= bit;
      }
      const Scope scope = frames_.empty() ? Scope::Root : ScopeOf(frame.tag);
      if (scope != Scope::None) {
        frame.scope = static_cast<int>(scopes_.size());
        scopes_.push_back({});
        scopes_.back().first_row = list_.rows.size();
        scope_kinds_.push_back(scope);
      }
      // Only the first Person directly inside a competitor counts; its sex attribute "F" is stored
      // as the sheet's "K", and other values leave the cell as it was.
      if (frame.tag == Tag::Person && frame.first && frames_.back().scope >= 0 &&
          scope_kinds_[frames_.back().scope] == Scope::Competitor) {
        ScopeValues& competitor = scopes_[frames_.back().scope];
        competitor.has_person = true;
        for (const XmlAttribute& attribute : attributes) {
          // Namespaced attributes, such as a prefixed sex, are ignored.
          if (!attribute.ns.empty() || attribute.name != "sex") continue;
          if (attribute.value == "M") competitor.cells[runner_sheet::kSex] = "M";
          if (attribute.value == "F") competitor.cells[runner_sheet::kSex] = "K";
        }
      }
    }
    frames_.push_back(frame);
    return !frame.foreign && HasText(frame.tag);
  }

  void EndElement(std::string_view text) override {
    // A copy, since the frame is popped before its scope closes; the element's own text is taken
    // while it is still on the stack as the path's innermost step.
    const Frame frame = frames_.back();
    if (!frame.foreign && HasText(frame.tag)) Take(Trim(text));
    frames_.pop_back();
    // The ending element's scope is the top of the scope stack, which CloseScope pops.
    if (frame.scope >= 0) CloseScope(frame.scope);
  }

 private:
  void CheckRoot(std::string_view ns, std::string_view name) {
    // Either form of the namespace is accepted; iof_namespace_ then keeps the one the root used
    // for the rest of the document.
    if (ns == iof::kNamespace || ns == iof::kNamespaceHttps) {
      iof_namespace_ = ns == iof::kNamespace ? iof::kNamespace : iof::kNamespaceHttps;
      if (name == "EntryList" || name == "StartList" || name == "ResultList") {
        list_.list_kind = std::string(name);
        return;
      }
      throw Error(what_ + " is an IOF XML " + Utf8ToCp1252(name) +
                  ", which holds no runners: an EntryList, StartList or ResultList is imported. Nothing was imported.");
    }
    // An EntryList outside the IOF namespace is the club system's entry file: the reader stops and
    // ReadList returns an empty list marked as such.
    if (name == "EntryList") {
      list_.club_entry_file = true;
      reader_->Stop();
      return;
    }
    std::string found = "<" + Utf8ToCp1252(name) + ">";
    found += ns.empty() ? " without a namespace" : " in the namespace " + Utf8ToCp1252(ns);
    throw Error(what_ + " is neither an IOF XML 3.0 document nor an entry file of the club system: its root element is " +
                found + ". Nothing was imported.");
  }

  // The text of the element that just ended, by its path from the nearest scope.
  void Take(std::string_view text) {
    // Blank text leaves cells as they were, so an empty Given adds no space to the first name.
    if (text.empty()) return;
    // The path, innermost last, up to the nearest element that opens a scope. A step that is
    // not the first of its kind leaves the element out (a second race, a second club),
    // except for Given, of which there may be several.
    Tag path[4];
    int length = 0;
    // Walks outward from the ended element; Tag::Name and the other text tags never open scopes,
    // so the path has at least one step.
    int at = static_cast<int>(frames_.size()) - 1;
    for (; at >= 0 && frames_[at].scope < 0; --at) {
      if (length == 4) return;
      // A second Given directly under Name is kept (its length is still 0), but a Given inside a
      // second Name is not.
      if (!frames_[at].first && !(length == 0 && frames_[at].tag == Tag::Given)) return;
      path[length++] = frames_[at].tag;
    }
    if (at < 0) return;
    const int scope = frames_[at].scope;
    ScopeValues& values = scopes_[scope];
    // The path is stored innermost first: for Event/Name text it holds {Name, Event}, and the
    // check compares Event with path[1] and Name with path[0].
    const auto is = [&](std::initializer_list<Tag> outer_to_inner) {
      if (static_cast<int>(outer_to_inner.size()) != length) return false;
      int i = length - 1;
      for (Tag tag : outer_to_inner) {
        if (path[i--] != tag) return false;
      }
      return true;
    };
    LazyCell cell{text};
    switch (scope_kinds_[scope]) {
      case Scope::Root:
        // Only Event/Name directly under the root is taken; other texts at root level are dropped.
        if (is({Tag::Event, Tag::Name})) list_.event_name = cell.Take();
        return;
      case Scope::ClassGroup:
        TakeClass(values, is, cell);
        // A class group's Course/Name fills the course of its runners that name none.
        if (is({Tag::Course, Tag::Name})) values.cells[runner_sheet::kCourse] = cell.Take();
        return;
      case Scope::Team:
        TakeClass(values, is, cell);
        TakeClub(values, is, cell);
        // A team's BibNumber fills the start number of members that have none.
        if (is({Tag::BibNumber})) values.cells[runner_sheet::kStartNumber] = cell.Take();
        return;
      case Scope::Competitor:
        TakeClass(values, is, cell);
        TakeClub(values, is, cell);
        TakeCompetitor(values, is, cell);
        return;
      default:
        return;
    }
  }

  template <typename Is>
  static void TakeClass(ScopeValues& values, const Is& is, LazyCell& cell) {
    if (is({Tag::Class, Tag::ShortName})) values.class_short = cell.Take();
    if (is({Tag::Class, Tag::Name})) values.class_name = cell.Take();
  }

  template <typename Is>
  static void TakeClub(ScopeValues& values, const Is& is, LazyCell& cell) {
    if (is({Tag::Organisation, Tag::ShortName})) values.club_short = cell.Take();
    if (is({Tag::Organisation, Tag::Name})) values.club_name = cell.Take();
  }

  template <typename Is>
  static void TakeCompetitor(ScopeValues& values, const Is& is, LazyCell& cell) {
    using namespace runner_sheet;
    auto& cells = values.cells;
    // Several Given elements join with a space: "Anne" then "Marie" gives "Anne Marie".
    if (is({Tag::Person, Tag::Name, Tag::Given})) {
      if (!cells[kFirstName].empty()) cells[kFirstName] += ' ';
      cells[kFirstName] += cell.Take();
    } else if (is({Tag::Person, Tag::Name, Tag::Family})) {
      cells[kLastName] = cell.Take();
    } else if (is({Tag::Person, Tag::Id})) {
      cells[kId] = cell.Take();
    } else if (is({Tag::ControlCard}) || is({Tag::Start, Tag::ControlCard}) || is({Tag::Result, Tag::ControlCard})) {
      cells[kChip] = cell.Take();
    } else if (is({Tag::Start, Tag::BibNumber}) || is({Tag::Result, Tag::BibNumber})) {
      cells[kStartNumber] = cell.Take();
    } else if (is({Tag::Start, Tag::StartTime}) || is({Tag::Result, Tag::StartTime})) {
      // Takes the raw text, as the time is ASCII; an unreadable time gives an empty cell,
      // replacing any earlier one.
      cells[kStartTime] = TimeOfDay(cell.text);
    } else if (is({Tag::Start, Tag::Course, Tag::Name}) || is({Tag::Result, Tag::Course, Tag::Name})) {
      cells[kCourse] = cell.Take();
    }
  }

  static void Settle(ScopeValues& values) {
    using namespace runner_sheet;
    // Class and club cells are never set by Take, so here they come from the scope's own Class and
    // Organisation, else stay empty for an enclosing scope to fill.
    if (values.cells[kClass].empty()) values.cells[kClass] = values.class_short.empty() ? values.class_name : values.class_short;
    if (values.cells[kClub].empty()) values.cells[kClub] = values.club_short.empty() ? values.club_name : values.club_short;
  }

  void CloseScope(int index) {
    ScopeValues& values = scopes_[index];
    Settle(values);
    const Scope kind = scope_kinds_[index];
    if (kind == Scope::Competitor) {
      if (values.has_person) {
        // Checked before the row is added, so the row that would pass kMaxRows throws and nothing
        // is imported.
        if (list_.rows.size() >= static_cast<std::size_t>(runner_sheet::kMaxRows)) {
          throw Error(what_ + " has more runners than the runner sheet has room for: a worksheet holds at most "
                              "65,536 rows. Nothing was imported.");
        }
        // The cells are moved out, as the scope is popped right after; each row has kColumnCount
        // cells.
        list_.rows.emplace_back(std::make_move_iterator(values.cells.begin()), std::make_move_iterator(values.cells.end()));
      }
    } else if (kind == Scope::ClassGroup || kind == Scope::Team) {
      // What the class or team says fills what its runners left empty.
      for (std::size_t row = values.first_row; row < list_.rows.size(); ++row) {
        for (int col : {runner_sheet::kClass, runner_sheet::kClub, runner_sheet::kCourse, runner_sheet::kStartNumber}) {
          if (list_.rows[row][col].empty()) list_.rows[row][col] = values.cells[col];
        }
      }
    }
    // The closing scope is the top of both stacks, so these pops keep scopes_ and scope_kinds_ in
    // step.
    scopes_.pop_back();
    scope_kinds_.pop_back();
  }

  XmlStreamReader* reader_ = nullptr;
  std::string_view iof_namespace_;  // the form of the IOF namespace the root element has
  std::string what_;
  IofRunnerList& list_;
  std::vector<Frame> frames_;
  std::vector<ScopeValues> scopes_;
  std::vector<Scope> scope_kinds_;
};

template <typename Read>
IofRunnerList ReadList(const std::string& what, const Read& read) {
  // The handler gets the reader before reading starts so that CheckRoot can stop it; an empty list
  // kind without the club file mark means no element was ever started.
  IofRunnerList list;
  IofListHandler handler(what, list);
  XmlStreamReader reader(handler, what);
  handler.ReadBy(reader);
  read(reader);
  if (list.list_kind.empty() && !list.club_entry_file) throw Error(what + " holds no XML element. Nothing was imported.");
  return list;
}

}  // namespace

IofRunnerList ReadIofRunnerList(const std::string& path) {
  return ReadList("The file " + Utf8ToCp1252(path), [&](XmlStreamReader& reader) { reader.ReadFile(path); });
}

IofRunnerList ParseIofRunnerList(std::string_view document, const std::string& what) {
  return ReadList(what, [&](XmlStreamReader& reader) { reader.ReadAll(document); });
}

// Built once, on the first call.
const OpenDialogOptions& IofFileDialogOptions() {
  static const OpenDialogOptions options = [] {
    OpenDialogOptions o;
    o.title = "Import IOF XML (entries or start list)";
    o.filters = {{"IOF XML", "*.xml"}, {"All", "*.*"}};
    o.default_extension = "xml";
    return o;
  }();
  return options;
}

int ImportIofFile(const std::string& path, TGridTable& sheet, EntryImportState& state, EntryImportWindow& window) {
  const IofRunnerList list = ReadIofRunnerList(path);
  if (list.club_entry_file) return ImportEntryFile(path, sheet, state, window);

  // Body rows after the heading row, not counting an empty first body row, which is deleted below:
  // a heading and one empty row give 2 - 1 - 1 = 0.
  const int body_rows = sheet.RowCount() - 1 - (BodyRowIsEmpty(sheet, 1) ? 1 : 0);
  if (body_rows + static_cast<long long>(list.rows.size()) > runner_sheet::kMaxRows) {
    throw Error("The file " + Utf8ToCp1252(path) + " has more runners than the runner sheet has room for: " +
                "a worksheet holds at most 65,536 rows. Nothing was imported.");
  }
  window.SetAutosaveIndicatorVisible(true);
  // Runners go after the existing rows, and only non-empty cells are set.
  int row = sheet.RowCount();
  sheet.SetRowCount(row + static_cast<int>(list.rows.size()));
  for (const std::vector<std::string>& cells : list.rows) {
    for (int col = 0; col < runner_sheet::kColumnCount; ++col) {
      if (!cells[col].empty()) sheet.SetCell(col, row, cells[col]);
    }
    ++row;
  }
  // With a heading, an empty row 1 and three imported runners there are 5 rows; the empty row goes
  // and 4 remain.
  if (BodyRowIsEmpty(sheet, 1) && sheet.RowCount() > 2) sheet.DeleteRow(1);
  // A list without Event/Name keeps the race name the window has.
  if (!list.event_name.empty()) window.SetRaceName(list.event_name);
  window.SetAutosaveIndicatorVisible(false);
  // The number of runners added; a club entry file returns ImportEntryFile's count instead.
  return static_cast<int>(list.rows.size());
}

void RunIofImportCommand(FileOpenDialog& dialog, TGridTable& sheet, EntryImportState& state,
                         EntryImportWindow& window) {
  const std::optional<std::string> path = dialog.ChooseFileToOpen(IofFileDialogOptions());
  if (!path) return;
  // Errors from the import propagate to the caller, and the count is not used.
  ImportIofFile(*path, sheet, state, window);
}

}  // namespace ln40
