#include "event/merged_results.h"

#include <algorithm>
#include <unordered_map>

#include "sheet/runner_sheet.h"
#include "text/codepage.h"
#include "timing/runner_matching.h"

namespace ln40 {

std::map<std::string, MergedTime> MergeFinishTimes(const std::vector<EventRead>& reads) {
  // The last read of each station for each start number: the one with the highest sequence.
  std::map<std::pair<std::string, std::string>, const EventRead*> last;
  for (const EventRead& read : reads) {
    if (!read.matched || read.startNumber.empty()) continue;
    const EventRead*& kept = last[{read.startNumber, read.station}];
    if (!kept || kept->sequence < read.sequence) kept = &read;
  }
  std::map<std::string, MergedTime> merged;
  for (const auto& [key, read] : last) {
    MergedTime& runner = merged[key.first];
    runner.startNumber = key.first;
    runner.stations.push_back({read->station, read->timeMs, read->timeOfDay, read->nulltime, read->insertUnknown});
  }
  for (auto& [start_number, runner] : merged) {
    const StationTime* earliest = nullptr;
    const StationTime* latest = nullptr;
    for (const StationTime& station : runner.stations) {
      if (!station.timeMs) continue;
      if (!earliest || *station.timeMs < *earliest->timeMs) earliest = &station;
      if (!latest || *station.timeMs > *latest->timeMs) latest = &station;
    }
    runner.chosen = earliest ? *earliest : runner.stations.front();
    if (earliest && *latest->timeMs - *earliest->timeMs > kStationsAgreeWithinMs) {
      runner.marked = true;
      runner.earliestTime = earliest->timeOfDay;
      runner.latestTime = latest->timeOfDay;
    }
  }
  return merged;
}

void FillMergedTimes(TGridTable& sheet, const std::map<std::string, MergedTime>& merged) {
  // The runner a start number finds, as the station's matching finds it (the first row
  // whose start number is the same but for case), without a search of the sheet for each.
  std::unordered_map<std::string, int> rows;
  for (int row = sheet.RowCount() - 1; row >= 1; --row) {
    const std::string& cell = sheet.Cell(runner_sheet::kStartNumber, row);
    if (!cell.empty()) rows[UpperCase(cell)] = row;
  }
  for (const auto& [start_number, runner] : merged) {
    const auto found = rows.find(UpperCase(start_number));
    // The station's search reads the start number "" as one for an empty cell.
    const int row = start_number == "\"\""                ? sheet.FindInColumn(runner_sheet::kStartNumber, start_number)
                    : found != rows.end() ? found->second
                                          : -1;
    if (row > 0) {
      sheet.SetCell(runner_sheet::kFinish, row, runner.chosen.timeOfDay);
      WriteNetTime(sheet, row);
      continue;
    }
    if (!runner.chosen.insertUnknown) continue;
    sheet.AddRow();
    const int added = sheet.RowCount() - 1;
    sheet.SetCell(runner_sheet::kFirstName, added, "Unknown");
    sheet.SetCell(runner_sheet::kLastName, added, "Runner");
    sheet.SetCell(runner_sheet::kClass, added, "NOCLAS");
    sheet.SetCell(runner_sheet::kStartNumber, added, start_number);
    sheet.SetCell(runner_sheet::kStartTime, added, runner.chosen.nulltime);
    sheet.SetCell(runner_sheet::kFinish, added, runner.chosen.timeOfDay);
    WriteNetTime(sheet, added);
    rows.emplace(UpperCase(start_number), added);
  }
}

}  // namespace ln40
