#pragma once
// One journal line of a station as the event database keeps it, with what the station read
// from it: the start number it matched and the time of day it wrote for the runner.
#include <cstdint>
#include <optional>
#include <string>

#include "journal/journal_line.h"
#include "text/locale.h"

namespace ln40 {

struct EventRead {
  std::string station;         // Windows-1252, as every text of the system
  std::int64_t sequence = 0;   // the station journal's sequence
  TDateTime arrival = 0;       // the station's local date and time
  std::string line;            // as received, CR included
  JournalLineKind lineKind = JournalLineKind::Message;
  std::string kind;            // the reader's kind letter
  std::string startNumber;     // as the station matched it; empty for none
  std::optional<std::int64_t> timeMs;  // the time of day in milliseconds; none without a time
  std::string timeOfDay;       // that time as the station showed it ("Inkomst")
  bool matched = false;        // the station matched a runner with the line
  std::string nulltime;        // the station's reader nulltime for the line
  bool insertUnknown = true;   // the station's "Insert unknown #" for the line

  bool operator==(const EventRead&) const = default;
};

// Reads `line` of `station` as the station handled it: a message line the station matched
// a runner with (an ack or nak, a fragment, a repeat, a start number or clock that cannot be
// read are not matched), its start number and its time of day, shown with `locale`.
EventRead ReadOfJournalLine(const std::string& station, const JournalLine& line, const Locale& locale);

}  // namespace ln40
