#include "event/event_read.h"

#include <cmath>

#include "timing/reader_message.h"

namespace ln40 {

EventRead ReadOfJournalLine(const std::string& station, const JournalLine& line, const Locale& locale) {
  EventRead read;
  read.station = station;
  read.sequence = line.sequence;
  read.arrival = line.arrival;
  read.line = line.bytes;
  read.lineKind = line.kind;
  read.kind = MessageField(line.bytes, 1, 1);
  read.nulltime = line.options.nulltime;
  read.insertUnknown = line.options.insertUnknownRunners;
  if (line.kind != JournalLineKind::Message || IsAckMessage(line.bytes) || IsNakMessage(line.bytes)) return read;

  // The same steps, in the same order, as the station's handling of the line: a step that
  // fails ends it before the runner is matched.
  TDateTime nulltime = 0;
  if (!TryReadTimeOfDay(line.options.nulltime, locale, nulltime)) return read;
  if (KindHasStartNumber(read.kind)) {
    const std::optional<std::string> start_number =
        MessageStartNumber(line.bytes, line.options.removeLeadingZeros);
    if (!start_number) return read;
    read.startNumber = *start_number;
  }
  const std::string reader_time = MessageField(line.bytes, 10, 10);
  if (!reader_time.empty()) {
    const std::optional<ReaderClock> clock = ReadReaderClock(reader_time);
    if (!clock) return read;
    const bool milliseconds = line.options.keepMilliseconds;
    // An invalid clock value shows midnight, as at the station.
    const TDateTime shown = ClockTimeOfDay(*clock, nulltime, milliseconds).value_or(0);
    read.timeMs = std::llround(shown * kMsPerDay);
    read.timeOfDay = milliseconds ? FormatDateTime("hh:mm:ss.zzz", shown, locale)
                                  : FormatDateTime(locale.longTimeFormat, shown, locale);
  }
  read.matched = !read.startNumber.empty();
  return read;
}

}  // namespace ln40
