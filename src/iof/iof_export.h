#pragma once
// The export of the runner sheet as IOF XML 3.0: a StartList and a ResultList, UTF-8, in the
// federation's namespace, with iofVersion "3.0", createTime and the program as creator.
//
// StartList: one ClassStart per class and one PersonStart per runner, in the order of the
// printed start list (classes, then start times); runners without a start time follow the
// others of their class. ResultList: one ClassResult per class and one PersonResult per
// runner, in the order of the printed result list with its places (ties share a place):
// Time and TimeBehind in seconds, Status OK; runners without a net time follow with Status
// DidNotStart (no finish time) or Finished (a finish time the net time could not be made of).
// Vacant places (no name) and unknown runners ("Unknown Runner", added by the timing for a
// start number nobody had) are left out of both.
//
//   Fornavn, Etternavn   Person/Name/Given, Family     Klasse    Class/Name
//   Klubb                Organisation/Name             Kjønn     Person sex ("K" is F)
//   Løype                Course/Name                   Startnr   BibNumber
//   Brikkenr             ControlCard                   Kid       Person/Id
//   Starttid, Inkomst    StartTime, FinishTime: the race date, the time of day of the cell
//                        and the computer's UTC offset on that day (a finish before the start
//                        is on the next day)
#include <string>

#include "table/grid_table.h"
#include "text/date_time.h"

namespace ln40 {

struct IofExportOptions {
  std::string race_name;   // Event/Name (Windows-1252)
  TDateTime race_date = 0; // the day of the start and finish times
  TDateTime create_time = 0;  // local time, for createTime
};

enum class IofListKind { StartList, ResultList };

// The document as UTF-8 bytes.
std::string WriteIofList(IofListKind kind, const TGridTable& sheet, const IofExportOptions& options);

// WriteIofList into the file at `path` (UTF-8 name), replacing it only when complete.
// Throws Error naming the file when it cannot be written.
void ExportIofFile(IofListKind kind, const TGridTable& sheet, const IofExportOptions& options,
                   const std::string& path);

// "2026-06-14T10:00:00+02:00": a local date and time with the computer's UTC offset then
// (with milliseconds when it has any).
std::string IofDateTime(TDateTime local);
// The same with a given offset east of UTC, in minutes.
std::string IofDateTime(TDateTime local, int offset_minutes);
// The computer's offset east of UTC at a local date and time, in minutes.
int UtcOffsetMinutes(TDateTime local);

}  // namespace ln40
