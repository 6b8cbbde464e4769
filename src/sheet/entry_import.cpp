/*
 * Imports runners from an XML entry file into the runner sheet. Each SingleEntry start tag appends
 * one body row, and the tags after it fill that row's identity, names, class, club and sex.
 * ImportEntryFile loads the file with TXmlScanner, connects a TEntryImportHandlers to the
 * scanner's start-tag, empty-tag and content callbacks, and runs the scan. The handlers share the
 * last start tag and the current class through EntryImportState, and they write only into the
 * sheet's last row. The handler counts the rows it adds against the room left under
 * runner_sheet::kMaxRows; running out stops the scan, and ImportEntryFile then removes every added
 * row. ImportEntryFile holds back a scan error or refused external references until the sheet has
 * been put in order.
 */
#include "sheet/entry_import.h"

#include <algorithm>
#include <exception>
#include <string>

#include "sheet/runner_sheet.h"
#include "text/codepage.h"
#include "text/error.h"

namespace ln40 {

// Built once, on the first call, by the immediately invoked lambda; every later call returns the
// same object.
const OpenDialogOptions& EntryFileDialogOptions() {
  static const OpenDialogOptions options = [] {
    OpenDialogOptions o;
    o.title = "Load data from a klubben online xml file";
    o.filters = {{"Entry file", "*.xml"}, {"All", "*.*"}};
    o.default_extension = "xml";
    o.file_must_exist = true;
    o.hide_read_only = true;
    o.resizable = true;
    return o;
  }();
  return options;
}

TEntryImportHandlers::TEntryImportHandlers(TGridTable& sheet, EntryImportState& state, EntryImportWindow& window)
    : sheet_(sheet), state_(state), window_(window) {
  // Counts body rows without the heading row, and without body row 1 when it is empty, because
  // ImportEntryFile deletes that row afterwards. A new sheet (heading plus one empty row, RowCount
  // 2) gives 0; a sheet with 100 filled runners (RowCount 101) gives 100.
  const int body_rows = sheet.RowCount() - 1 - (BodyRowIsEmpty(sheet, 1) ? 1 : 0);
  // Clamped at zero, so a sheet already at or over the limit has no room and its first SingleEntry
  // is refused.
  room_ = std::max(0, runner_sheet::kMaxRows - body_rows);
}

void TEntryImportHandlers::StartTag(const std::string& name, const TAttrList& attributes) {
  if (name == "SingleEntry") {
    // Checked before the row is added: a file can hold far more entries than a sheet rows.
    if (rows_added_ >= room_) {
      out_of_room_ = true;
      throw Error("The runner sheet has no room for more entries");
    }
    // The rows are counted by the change in RowCount rather than taken as one, so RowsAdded
    // matches what DeleteRow must later remove.
    const int before = sheet_.RowCount();
    sheet_.AddRow();
    rows_added_ += sheet_.RowCount() - before;
    // From here on, WriteLastRow writes into the sheet; before this, the last row belongs to the
    // sheet's earlier contents.
    entry_seen_ = true;
  }
  // A Person that has children arrives as a start tag, and its attributes are read the same way as
  // an empty Person tag.
  if (name == "Person") ReadPerson(attributes);
  // No end-tag handler resets this, so text arriving after a closing tag is still matched against
  // the last element opened.
  state_.last_start_tag = name;
}

void TEntryImportHandlers::EmptyTag(const std::string& name, const TAttrList& attributes) {
  if (name == "Identity") {
    for (int i = 0; i < attributes.Count(); ++i) {
      // Every value attribute is written in turn, so the last one listed stays in the cell.
      if (attributes.Name(i) == "value") WriteLastRow(runner_sheet::kId, attributes.Value(i));
    }
  } else if (name == "EntryClass") {
    for (int i = 0; i < attributes.Count(); ++i) {
      // The class is only remembered here and is written when the given name arrives. An entry
      // whose EntryClass comes after its Given therefore gets the class left over from an earlier
      // entry.
      if (attributes.Name(i) == "shortName") state_.current_class = attributes.Value(i);
    }
  } else if (name == "Person") {
    ReadPerson(attributes);
  }
}

void TEntryImportHandlers::Content(const std::string& text) {
  const std::string& tag = state_.last_start_tag;
  if (tag == "Eventname") {
    window_.SetRaceName(text);
  } else if (tag == "Family") {
    WriteLastRow(runner_sheet::kLastName, text);
  } else if (tag == "Given") {
    WriteLastRow(runner_sheet::kFirstName, text);
    WriteLastRow(runner_sheet::kClass, state_.current_class);
  }
}

// The lambdas capture this, so the handlers must outlive the scan; ImportEntryFile keeps them as a
// local until after Execute returns.
void TEntryImportHandlers::ConnectTo(TXmlScanner& scanner) {
  scanner.OnStartTag = [this](const std::string& name, const TAttrList& attributes) { StartTag(name, attributes); };
  scanner.OnEmptyTag = [this](const std::string& name, const TAttrList& attributes) { EmptyTag(name, attributes); };
  scanner.OnContent = [this](const std::string& text) { Content(text); };
}

void TEntryImportHandlers::ReadPerson(const TAttrList& attributes) {
  // By index, first to last: of two attributes with the same name the last listed wins.
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.Name(i);
    if (name == "clubName") {
      WriteLastRow(runner_sheet::kClub, attributes.Value(i));
    } else if (name == "sex") {
      WriteLastRow(runner_sheet::kSex, attributes.Value(i));
    }
  }
}

void TEntryImportHandlers::WriteLastRow(int col, const std::string& text) {
  // Before the import's first entry the last row is a row that was there before it.
  if (!entry_seen_) return;
  // The last row is the one the latest SingleEntry appended.
  sheet_.SetCell(col, sheet_.RowCount() - 1, text);
}

// Returns the number of rows added. Exceptions: the file cannot be loaded; the entries do not fit;
// the scan fails; or external references were refused.
int ImportEntryFile(const std::string& path, TGridTable& sheet, EntryImportState& state, EntryImportWindow& window) {
  TXmlScanner scanner;
  scanner.SetFilename(path);
  // Checked before anything is shown or changed, so an unreadable file leaves the sheet and the
  // indicator untouched.
  if (!scanner.LoadProblem().empty()) {
    throw Error("Cannot read the entry file " + Utf8ToCp1252(path) + ": " + scanner.LoadProblem());
  }
  // Shown for the rest of the import and hidden again on both the refusal path and the normal path
  // below.
  window.SetAutosaveIndicatorVisible(true);
  TEntryImportHandlers handlers(sheet, state, window);
  std::string refused;
  std::exception_ptr error;
  // Any exception from the scan is caught and kept, so the rows added so far can be tidied before
  // it reaches the caller.
  try {
    handlers.ConnectTo(scanner);
    scanner.OnExternalRefused = [&refused](const std::string& what, const std::string& system_id,
                                           const std::string& reason) {
      // References are collected one per line and reported together after the scan, instead of
      // stopping it.
      if (!refused.empty()) refused += '\n';
      refused += "The entry file's " + what + " (\"" + system_id + "\") was not read: " + reason;
    };
    scanner.SetNormalize(true);
    scanner.Execute();
  } catch (...) {
    error = std::current_exception();
  }
  // Entries go to the end of the sheet, so the RowsAdded rows from RowCount - RowsAdded onward are
  // exactly the ones this import appended.
  if (handlers.RanOutOfRoom()) {
    // Refused whole: the entries added go again, and the sheet is as it was.
    sheet.DeleteRow(sheet.RowCount() - handlers.RowsAdded(), handlers.RowsAdded());
    window.SetAutosaveIndicatorVisible(false);
    static_assert(runner_sheet::kMaxRows == 65536, "the message names the limit");
    throw Error("The entry file " + Utf8ToCp1252(path) + " has more entries than the runner sheet has room for: " +
                "a worksheet holds at most 65,536 rows. Nothing was imported.");
  }
  // A new sheet's empty first body row goes once the entries are appended after it. With a
  // heading, an empty row and three entries in rows 2 to 4, row 1 is deleted and the entries
  // become rows 1 to 3.
  if (BodyRowIsEmpty(sheet, 1)) sheet.DeleteRow(1);
  window.SetAutosaveIndicatorVisible(false);
  // A scan error takes precedence over refused references, which are then not reported.
  if (error) std::rethrow_exception(error);
  if (!refused.empty()) throw Error(refused);
  return handlers.RowsAdded();
}

// A cancelled dialog returns without touching the sheet; errors from ImportEntryFile pass to the
// caller.
void RunEntryImportCommand(FileOpenDialog& dialog, TGridTable& sheet, EntryImportState& state,
                           EntryImportWindow& window) {
  const std::optional<std::string> path = dialog.ChooseFileToOpen(EntryFileDialogOptions());
  if (!path) return;
  ImportEntryFile(*path, sheet, state, window);
}

}  // namespace ln40
