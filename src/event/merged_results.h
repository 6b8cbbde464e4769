#pragma once
// The event's finish times from the reads of every station. Within one station a later
// read of a start number replaces its earlier one, as the station's own runner matching
// does; among the stations the earliest of their times is the runner's. Two stations whose
// times for a runner differ by more than a second get the runner a mark, with both times.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "event/event_read.h"
#include "table/grid_table.h"

namespace ln40 {

// The largest difference between two stations' times that is not marked.
constexpr std::int64_t kStationsAgreeWithinMs = 1000;

struct StationTime {
  std::string station;
  std::optional<std::int64_t> timeMs;  // none when the station's last read had no time
  std::string timeOfDay;
  std::string nulltime;       // of the station's last read
  bool insertUnknown = true;  // of the station's last read
};

struct MergedTime {
  std::string startNumber;
  StationTime chosen;                // the earliest station time (a station without a time
                                     // only when no station has one)
  std::vector<StationTime> stations; // each station's time, by station name
  bool marked = false;               // two stations' times differ by more than a second
  // The earliest and the latest of the stations' times when marked.
  std::string earliestTime;
  std::string latestTime;
};

// By start number. `reads` may come in any order and include lines no runner was matched
// with (they are left out).
std::map<std::string, MergedTime> MergeFinishTimes(const std::vector<EventRead>& reads);

// Writes the merged times into a runner sheet: the runner with the start number gets the
// finish time ("Inkomst") and net time ("Sluttid"); a start number no runner has becomes an
// "Unknown Runner" row when the station that read it inserts unknown runners, as the station
// does. Runners without a read keep what the sheet has.
void FillMergedTimes(TGridTable& sheet, const std::map<std::string, MergedTime>& merged);

}  // namespace ln40
