/*
 * Cuts the fixed fields out of a reader message by 1-based position and turns them into a kind
 * name, a start number and a time of day; none of these functions keep state.
 */
#include "timing/reader_message.h"

#include <cstdint>

#include "text/numbers.h"

namespace ln40 {

std::string MessageField(std::string_view text, size_t first, size_t length) {
  // A start of 0 or past the end gives an empty field, and substr clamps the length:
  // MessageField("A12", 2, 5) is "12".
  if (first == 0 || first > text.size()) return {};
  return std::string(text.substr(first - 1, length));
}

std::string KindNameOf(std::string_view kind) {
  if (kind == "A" || kind == "B") return "Time";
  if (kind == "C") return "Unknown";
  if (kind == "D") return "Sync";
  if (kind == "F") return "Starttime";
  return {};
}

bool KindHasStartNumber(std::string_view kind) { return kind == "A" || kind == "B"; }

bool IsAckMessage(std::string_view text) {
  // The length limit is what makes this an exact match: "+\r" passes, "x+\r" does not.
  return text.size() < 3 && text.find("+\r") != std::string_view::npos;
}

bool IsNakMessage(std::string_view text) {
  return text.size() < 3 && text.find("-\r") != std::string_view::npos;
}

std::optional<ReaderClock> ReadReaderClock(std::string_view reader_time) {
  int32_t minutes = 0, seconds = 0, milliseconds = 0;
  // The positions of the separators (4 and 7) are not checked: "012:34.567" reads as 12 minutes,
  // 34 seconds and 567 milliseconds.
  if (!TryReadInteger(MessageField(reader_time, 1, 3), minutes) ||
      !TryReadInteger(MessageField(reader_time, 5, 2), seconds) ||
      !TryReadInteger(MessageField(reader_time, 8, 3), milliseconds)) {
    return std::nullopt;
  }
  ReaderClock clock;
  clock.minutes = static_cast<uint16_t>(minutes);
  clock.seconds = static_cast<uint16_t>(seconds);
  clock.milliseconds = static_cast<uint16_t>(milliseconds);
  return clock;
}

std::optional<std::string> MessageStartNumber(std::string_view text, bool remove_leading_zeros) {
  std::string start_number = MessageField(text, 4, 6);
  // Without trimming, the six characters are returned as they are, even if they are not digits.
  if (!remove_leading_zeros) return start_number;
  int32_t number = 0;
  if (!TryReadInteger(start_number, number)) return std::nullopt;
  // With trimming, "000123" becomes "123".
  return std::to_string(number);
}

std::optional<TDateTime> ClockTimeOfDay(const ReaderClock& clock, TDateTime nulltime, bool with_milliseconds) {
  // The minute count carries hours: a clock of 125:30.250 is 2 h 5 min 30 s.
  const int hours = static_cast<int>(clock.minutes / 60);
  const int minutes = static_cast<int>(clock.minutes % 60);
  const int seconds = static_cast<int>(clock.seconds);
  // Both must encode: a clock whose milliseconds are out of range has no time either way.
  TDateTime whole = 0;
  TDateTime exact = 0;
  if (!TryEncodeTime(hours, minutes, seconds, 0, whole) ||
      !TryEncodeTime(hours, minutes, seconds, static_cast<int>(clock.milliseconds), exact)) {
    return std::nullopt;
  }
  // With nulltime 10:00:00 and that clock, the result is 12:05:30, or 12:05:30.250 with
  // milliseconds.
  return nulltime + (with_milliseconds ? exact : whole);
}

}  // namespace ln40
