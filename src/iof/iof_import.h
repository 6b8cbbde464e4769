#pragma once
// The import of IOF XML 3.0 entry lists, start lists and result lists into the runner sheet,
// beside the club system's own entry import. One row per competitor (PersonEntry,
// PersonStart, PersonResult; the members of a relay team too), at the end of the sheet:
//
//   Person/Name/Given        Fornavn      (several Given joined by a blank)
//   Person/Name/Family       Etternavn
//   Class ShortName, else Name  Klasse    (of the entry, else of its ClassStart/ClassResult)
//   Organisation ShortName, else Name  Klubb  (of the competitor, else of the team)
//   Person sex M / F         Kjønn "M" / "K"
//   Course/Name              Løype        (of the competitor's race, else of the class)
//   BibNumber                Startnr      (of the competitor's race, else of the team)
//   ControlCard              Brikkenr
//   StartTime                Starttid     the time of day as the document writes it, hh:mm:ss
//   Person/Id (the first)    Kid
//
// Of elements that may repeat (races of a multi-day event, several clubs) the first counts.
// A competitor without a Person element (a relay leg nobody runs) gives no row. The event's
// Name becomes the race name. Elements of other namespaces (Extensions) are passed over. The
// namespace may also be written with https, as some programs do.
//
// Used on the event thread only; not thread-safe.
#include <string>
#include <string_view>
#include <vector>

#include "sheet/entry_import.h"
#include "table/grid_table.h"

namespace ln40 {

// The runners of one IOF document, cells in Windows-1252.
struct IofRunnerList {
  std::string list_kind;   // the root element: "EntryList", "StartList" or "ResultList"
  std::string event_name;  // empty when the document names no event
  std::vector<std::vector<std::string>> rows;  // runner_sheet::kColumnCount cells each
  // The root is an EntryList outside the IOF namespace: the club system's own entry file,
  // for the club import. Nothing else is set then.
  bool club_entry_file = false;
};

// Reads an IOF document from the file at `path` (UTF-8 name) or from memory. A document of
// another kind (a ClassList, an XML file of some other program) throws an Error naming the
// root element found; so do malformed and hostile documents (xml_stream_reader.h), and one
// with more competitors than a runner sheet has rows.
IofRunnerList ReadIofRunnerList(const std::string& path);
IofRunnerList ParseIofRunnerList(std::string_view document, const std::string& what = "The document");

// Title "Import IOF XML (entries or start list)", filters "IOF XML" (*.xml) and "All" (*.*).
const OpenDialogOptions& IofFileDialogOptions();

// Imports the file at `path` into `sheet`: an IOF document as above, the club system's own
// entry file by ImportEntryFile. As that import: the autosave indicator while it runs, the
// rows at the end of the sheet, an empty first body row removed, a file with more runners
// than the sheet has room for refused whole. Nothing changes when the file is refused.
// Returns the number of runners added.
int ImportIofFile(const std::string& path, TGridTable& sheet, EntryImportState& state, EntryImportWindow& window);

// The command "Import IOF XML (entries or start list)": the open dialog, then ImportIofFile.
void RunIofImportCommand(FileOpenDialog& dialog, TGridTable& sheet, EntryImportState& state,
                         EntryImportWindow& window);

}  // namespace ln40
