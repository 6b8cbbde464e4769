/*
 * Loads the event's published runner sheet, merges every station's matched reads into one finish
 * time per start number and writes those times into the sheet. MarkDisagreements then flags the
 * rows of a result list built from that sheet whose merged time is marked.
 */
#include "event/event_results.h"

#include "sheet/runner_sheet.h"
#include "text/error.h"

namespace ln40 {

namespace {

// The result list keeps the sheet's columns from gender to finish time at their places.
constexpr int kListStartNumber = runner_sheet::kStartNumber;
// The list's columns from gender on must sit at the sheet's indexes, so a sheet column index such
// as the start number addresses the same list column; the build stops if they drift apart.
static_assert(result_list::kFirstHidden == runner_sheet::kSex);

}  // namespace

EventResults LoadEventResults(EventStore& store, const Locale& locale) {
  EventResults results;
  SetUpRunnerSheet(results.sheet);
  results.sheet.SetLocale(locale);
  const std::optional<std::int64_t> revision = store.LoadSheet(results.sheet);
  if (!revision) {
    throw Error(
        "The event database has no runner sheet yet: publish one from a station (ln40cli serve --publish-sheet, "
        "or \"Publish runner sheet to the event\" in the window)");
  }
  results.sheetRevision = *revision;
  results.merged = MergeFinishTimes(store.MatchedReads());
  FillMergedTimes(results.sheet, results.merged);
  return results;
}

void MarkDisagreements(ListDocument& list, const std::map<std::string, MergedTime>& merged) {
  // Row 0 is skipped and only body rows are looked at; a start number without a merged entry
  // leaves its mark cell untouched.
  for (int row = 1; row < list.table.RowCount(); ++row) {
    if (list.table.KindOfRow(row) != RowKind::Body) continue;
    const auto found = merged.find(list.table.Cell(kListStartNumber, row));
    if (found != merged.end() && found->second.marked) list.table.SetCell(result_list::kMark, row, kStationsDisagreeMark);
  }
}

}  // namespace ln40
