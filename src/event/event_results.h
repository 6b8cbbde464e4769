#pragma once
// The event's runner sheet with the merged finish times of every station, and its result
// list: what `ln40cli results --event` prints and a results screen serves.
#include <cstdint>
#include <map>
#include <string>

#include "event/event_store.h"
#include "event/merged_results.h"
#include "reports/lists.h"
#include "table/grid_table.h"

namespace ln40 {

struct EventResults {
  TGridTable sheet;                          // the published sheet with the merged times
  std::map<std::string, MergedTime> merged;  // by start number
  std::int64_t sheetRevision = 0;
};

// Reads the published sheet and every station's reads from `store`, in one go. Throws
// Error when no sheet is published yet, and pg::Failure.
EventResults LoadEventResults(EventStore& store, const Locale& locale);

// The mark of a runner whose stations' times differ by more than a second, in the result
// list's first column.
constexpr const char* kStationsDisagreeMark = "*";

// Marks the runners of `list` (a result list built from results.sheet) whose stations
// disagree.
void MarkDisagreements(ListDocument& list, const std::map<std::string, MergedTime>& merged);

}  // namespace ln40
