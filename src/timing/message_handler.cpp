/*
 * Handles each line received from the reader. It first requires a readable nulltime in the window,
 * then treats short "+" and "-" replies as link status. Every other line becomes a new row of the
 * read-times table: the raw text and a running number are written first, then DecodeDataMessage
 * fills the remaining cells and last_. Decoding passes the message to whichever optional effects
 * are set: runner matching and two log writers gated by window switches. An acknowledgement goes
 * back for each recorded line unless AckSuppressed is set. An acknowledgement from the reader
 * clears that flag. Millisecond mode chooses both the stamp format and the format of the Time
 * column.
 */
#include "timing/message_handler.h"

#include <exception>

#include "text/date_time.h"
#include "timing/read_times_table.h"

namespace ln40 {

TReaderMessageHandler::TReaderMessageHandler(TGridTable& read_times, ReaderWindow& window, MessageDialog& dialog,
                                             ReaderLink& link, const Clock& clock, const Locale& locale)
    : table_(read_times), window_(window), dialog_(dialog), link_(link), clock_(clock), locale_(locale) {
  // A new handler starts in whole-second mode with acknowledgements enabled.
  ResetForStartUp();
}

void TReaderMessageHandler::SetMillisecondMode(bool checked) {
  flags_.MillisecondMode = checked;
  // The ",zzz" suffix is what FormatStamp looks for to cut the milliseconds down.
  flags_.StampFormat = locale_.shortDateFormat + (checked ? ",zzz" : "");
}

void TReaderMessageHandler::ResetForStartUp() {
  SetMillisecondMode(false);
  flags_.AckSuppressed = false;
}

std::string TReaderMessageHandler::FormatStamp(TDateTime value) const {
  const std::string text = FormatDateTime(flags_.StampFormat, value, locale_);
  if (!flags_.MillisecondMode) return text + ".000";
  const size_t comma = text.rfind(',');
  if (comma == std::string::npos) return text + ".000";
  // Only the first millisecond digit is kept: a text ending ",457" becomes ".400", and a bare
  // trailing comma gives ".000".
  const char tenths = comma + 1 < text.size() ? text[comma + 1] : '0';
  return text.substr(0, comma) + "." + tenths + "00";
}

void TReaderMessageHandler::HandleReaderMessage(const std::string& text) {
  TDateTime nulltime = 0;
  // The nulltime is read from the window for every message. When it is unreadable, the field is
  // reset, the line is dropped and no acknowledgement is sent.
  if (!TryReadTimeOfDay(window_.ReaderNulltime(), locale_, nulltime)) {
    window_.SetReaderNulltime("00:00:00");
    dialog_.ShowMessage(kWrongNulltimeMessage);
    return;
  }
  if (IsAckMessage(text)) {
    flags_.AckSuppressed = false;
    window_.EnableConnectionWatch();
    return;
  }
  // A nak shows "-" as the time status and records no row.
  if (IsNakMessage(text)) {
    window_.SetTimeStatus("-");
    window_.ShowActivityLamp();
    return;
  }

  window_.ShowActivityLamp();
  // The grouped column is out of the table while grouped; bring it back before writing
  // by column number.
  table_.Ungroup();
  table_.AddRow();
  const int row = table_.RowCount() - 1;
  table_.SetCell(read_times::kData, row, text);
  // The number is one less than the new row's index: the row at index 5 is numbered 4.
  table_.SetCell(read_times::kNumber, row, std::to_string(table_.RowCount() - 2));

  // From here on the message is acknowledged whatever happens while decoding it.
  try {
    DecodeDataMessage(text, row, nulltime);
  } catch (const std::exception&) {
    // A message that fails to decode keeps the cells written so far.
  }

  if (!flags_.AckSuppressed) link_.SendText(kAcknowledgement);
}

// last_ is cleared and refilled for each data message, so it never mixes fields from two messages.
void TReaderMessageHandler::DecodeDataMessage(const std::string& text, int row, TDateTime nulltime) {
  ReaderMessage& message = last_;
  message = ReaderMessage{};
  message.Raw = text;
  message.Kind = MessageField(message.Raw, 1, 1);
  message.Char2 = MessageField(message.Raw, 2, 1);
  message.Char3 = MessageField(message.Raw, 3, 1);

  message.KindName = KindNameOf(message.Kind);
  if (KindHasStartNumber(message.Kind)) {
    const std::optional<std::string> start_number = MessageStartNumber(message.Raw, window_.RemoveLeadingZeros());
    // A start number that is not an integer ends decoding here: no Text, time or stamps are
    // written, and no effect runs.
    if (!start_number) return;
    message.StartNumber = *start_number;
    table_.SetCell(read_times::kStartNumber, row, message.StartNumber);
  }
  if (!message.KindName.empty()) table_.SetCell(read_times::kText, row, message.KindName);

  // Characters 10 to 19; for a shorter line the field is cut short or empty.
  message.ReaderTime = MessageField(message.Raw, 10, 10);
  table_.SetCell(read_times::kReaderTime, row, message.ReaderTime);

  const TDateTime now = clock_.Now();
  message.PcStamp = FormatStamp(now);

  // A line too short to carry a reader time still reaches the effects, with TimeText and
  // ReaderStamp left empty.
  if (!message.ReaderTime.empty()) {
    const std::optional<ReaderClock> reader_clock = ReadReaderClock(message.ReaderTime);
    // An unreadable clock stops decoding before the effects run.
    if (!reader_clock) return;
    const std::optional<TDateTime> shown_time = ClockTimeOfDay(*reader_clock, nulltime, flags_.MillisecondMode);
    // An invalid clock value (seconds of 60 or more, a negative field) shows midnight.
    const TDateTime shown = shown_time.value_or(0);
    message.TimeText = flags_.MillisecondMode ? FormatDateTime("hh:mm:ss.zzz", shown, locale_)
                                              : FormatDateTime(locale_.longTimeFormat, shown, locale_);
    table_.SetCell(read_times::kTime, row, message.TimeText);

    // The stamp carries the date: a sum past midnight stamps the next day.
    const TDateTime stamped = ClockTimeOfDay(*reader_clock, nulltime, true).value_or(0);
    message.ReaderStamp = FormatStamp(DateOf(now) + stamped);
  }

  // Each effect is optional and is checked before it is called.
  if (effects_.matchRunner) effects_.matchRunner(message);
  if (window_.ChronexLogOn() && effects_.appendChronexLine) effects_.appendChronexLine(message);
  if (window_.BfgLogOn() && effects_.appendBfgLine) effects_.appendBfgLine(message);
}

}  // namespace ln40
