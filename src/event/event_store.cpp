#include "event/event_store.h"

#include <cstring>

#include "event/event_schema.h"
#include "text/codepage.h"
#include "text/date_time.h"

namespace ln40 {

namespace {

constexpr const char* kHighestSequence = "highest_sequence";
constexpr const char* kInsertRead = "insert_read";
constexpr const char* kAllReads = "all_reads";
constexpr const char* kMatchedReads = "matched_reads";
constexpr const char* kSheetRevision = "sheet_revision";
constexpr const char* kSheetHeadings = "sheet_headings";
constexpr const char* kSheetBody = "sheet_body";
constexpr const char* kClearSheet = "clear_sheet";
constexpr const char* kInsertSheetRow = "insert_sheet_row";
constexpr const char* kNewSheetRevision = "new_sheet_revision";

constexpr const char* kReadColumns =
    "station, sequence, to_char(arrival, 'YYYY-MM-DD HH24:MI:SS.MS'), line, line_kind, kind, start_number, time_ms, "
    "time_of_day, matched, nulltime, insert_unknown";

const char* LineKindName(JournalLineKind kind) {
  switch (kind) {
    case JournalLineKind::Fragment:
      return "fragment";
    case JournalLineKind::Repeat:
      return "repeat";
    case JournalLineKind::Message:
      break;
  }
  return "message";
}

JournalLineKind LineKindOf(const std::string& name) {
  if (name == "fragment") return JournalLineKind::Fragment;
  if (name == "repeat") return JournalLineKind::Repeat;
  return JournalLineKind::Message;
}

// A TDateTime as PostgreSQL reads a timestamp: "2026-12-12 10:32:10.123".
std::string TimestampText(TDateTime value) {
  const DateParts date = DecodeDate(value);
  const TimeParts time = DecodeTime(value);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year, date.month, date.day, time.hour,
                time.minute, time.second, time.millisecond);
  return text;
}

TDateTime TimestampValue(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d", &year, &month, &day, &hour, &minute, &second,
                  &millisecond) != 7) {
    return 0;
  }
  TDateTime date = 0;
  TDateTime time = 0;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, millisecond, time)) return 0;
  return date + time;
}

void PutInt32(std::string& out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((bits >> shift) & 0xff));
}

std::int32_t GetInt32(const char* bytes) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
  return static_cast<std::int32_t>(bits);
}

constexpr std::int32_t kTextType = 25;  // pg_type oid of text

// A text[] in PostgreSQL's binary array format: dimensions, flags, element type, the one
// dimension's length and lower bound, then each element's length and bytes (UTF-8).
std::string TextArray(const std::vector<std::string>& cells) {
  std::string out;
  PutInt32(out, 1);
  PutInt32(out, 0);
  PutInt32(out, kTextType);
  PutInt32(out, static_cast<std::int32_t>(cells.size()));
  PutInt32(out, 1);
  for (const std::string& cell : cells) {
    const std::string text = Cp1252ToUtf8(cell);
    PutInt32(out, static_cast<std::int32_t>(text.size()));
    out += text;
  }
  return out;
}

// The elements of a binary text[] (Windows-1252); a NULL element reads as empty. Malformed
// input ends the list where it stops making sense.
std::vector<std::string> ArrayTexts(const char* bytes, int length) {
  std::vector<std::string> cells;
  if (length < 12) return cells;
  const std::int32_t dimensions = GetInt32(bytes);
  if (dimensions != 1 || length < 20) return cells;
  const std::int32_t count = GetInt32(bytes + 12);
  int at = 20;
  for (std::int32_t i = 0; i < count && at + 4 <= length; ++i) {
    const std::int32_t size = GetInt32(bytes + at);
    at += 4;
    if (size < 0) {
      cells.emplace_back();
      continue;
    }
    if (at + size > length) break;
    cells.push_back(Utf8ToCp1252(std::string_view(bytes + at, static_cast<size_t>(size))));
    at += size;
  }
  return cells;
}

void Rollback(pg::Connection& connection) {
  if (PQtransactionStatus(connection.get()) == PQTRANS_INERROR || PQtransactionStatus(connection.get()) == PQTRANS_INTRANS) {
    PQclear(PQexec(connection.get(), "ROLLBACK"));
  }
}

}  // namespace

EventStore::EventStore(const std::string& url) : connection_(pg::Connection::Open(url)) {
  event_schema::Migrate(connection_);
  connection_.Prepare(kHighestSequence, "SELECT coalesce(max(sequence), 0) FROM reads WHERE station = $1");
  connection_.Prepare(kInsertRead,
                      "INSERT INTO reads(station, sequence, arrival, line, line_kind, kind, start_number, time_ms, "
                      "time_of_day, matched, nulltime, insert_unknown) "
                      "VALUES ($1, $2, $3::timestamp, $4, $5, $6, $7, $8, $9, $10, $11, $12) "
                      "ON CONFLICT (station, sequence) DO NOTHING");
  connection_.Prepare(kAllReads, std::string("SELECT ") + kReadColumns + " FROM reads ORDER BY station, sequence");
  // What the merge needs, in no particular order: a results screen reads this at every change.
  connection_.Prepare(kMatchedReads,
                      "SELECT station, sequence, start_number, time_ms, time_of_day, nulltime, insert_unknown "
                      "FROM reads WHERE matched");
  connection_.Prepare(kSheetRevision, "SELECT revision FROM sheet_state");
  connection_.Prepare(kSheetHeadings, "SELECT revision, headings FROM sheet_state");
  connection_.Prepare(kSheetBody, "SELECT cells FROM sheet_rows ORDER BY row_number");
  connection_.Prepare(kClearSheet, "DELETE FROM sheet_rows");
  connection_.Prepare(kInsertSheetRow, "INSERT INTO sheet_rows(row_number, cells) VALUES ($1, $2)");
  connection_.Prepare(kNewSheetRevision,
                      "INSERT INTO sheet_state(revision, station, published, headings) VALUES (1, $1, now(), $2) "
                      "ON CONFLICT (single) DO UPDATE SET revision = sheet_state.revision + 1, station = $1, "
                      "published = now(), headings = $2 RETURNING revision");
}

std::int64_t EventStore::HighestSequence(const std::string& station) {
  return connection_.Run(kHighestSequence, {pg::Param::Text(Cp1252ToUtf8(station))}).Integer(0, 0);
}

void EventStore::AddReads(const std::vector<EventRead>& reads) {
  std::vector<std::vector<pg::Param>> rows;
  rows.reserve(reads.size());
  for (const EventRead& read : reads) {
    rows.push_back({pg::Param::Text(Cp1252ToUtf8(read.station)), pg::Param::Integer(read.sequence),
                    pg::Param::Text(TimestampText(read.arrival)), pg::Param::Bytes(read.line),
                    pg::Param::Text(LineKindName(read.lineKind)), pg::Param::Text(Cp1252ToUtf8(read.kind)),
                    pg::Param::Text(Cp1252ToUtf8(read.startNumber)),
                    read.timeMs ? pg::Param::Integer(*read.timeMs) : pg::Param::Null(),
                    pg::Param::Text(Cp1252ToUtf8(read.timeOfDay)), pg::Param::Text(read.matched ? "t" : "f"),
                    pg::Param::Text(Cp1252ToUtf8(read.nulltime)), pg::Param::Text(read.insertUnknown ? "t" : "f")});
  }
  connection_.RunAll(kInsertRead, rows);
}

std::vector<EventRead> EventStore::MatchedReads() {
  const pg::Result rows = connection_.Run(kMatchedReads, {});
  std::vector<EventRead> reads(static_cast<size_t>(rows.Rows()));
  for (int row = 0; row < rows.Rows(); ++row) {
    EventRead& read = reads[static_cast<size_t>(row)];
    read.station = Utf8ToCp1252(rows.Text(row, 0));
    read.sequence = rows.Integer(row, 1);
    read.startNumber = Utf8ToCp1252(rows.Text(row, 2));
    if (!rows.IsNull(row, 3)) read.timeMs = rows.Integer(row, 3);
    read.timeOfDay = Utf8ToCp1252(rows.Text(row, 4));
    read.matched = true;
    read.nulltime = Utf8ToCp1252(rows.Text(row, 5));
    read.insertUnknown = rows.Text(row, 6) == "t";
  }
  return reads;
}

std::vector<EventRead> EventStore::Reads() {
  const pg::Result rows = connection_.Run(kAllReads, {});
  std::vector<EventRead> reads;
  reads.reserve(static_cast<size_t>(rows.Rows()));
  for (int row = 0; row < rows.Rows(); ++row) {
    EventRead read;
    read.station = Utf8ToCp1252(rows.Text(row, 0));
    read.sequence = rows.Integer(row, 1);
    read.arrival = rows.IsNull(row, 2) ? 0 : TimestampValue(rows.Text(row, 2));
    read.line = rows.Bytes(row, 3);
    read.lineKind = LineKindOf(rows.Text(row, 4));
    read.kind = Utf8ToCp1252(rows.Text(row, 5));
    read.startNumber = Utf8ToCp1252(rows.Text(row, 6));
    if (!rows.IsNull(row, 7)) read.timeMs = rows.Integer(row, 7);
    read.timeOfDay = Utf8ToCp1252(rows.Text(row, 8));
    read.matched = rows.Text(row, 9) == "t";
    read.nulltime = Utf8ToCp1252(rows.Text(row, 10));
    read.insertUnknown = rows.Text(row, 11) == "t";
    reads.push_back(std::move(read));
  }
  return reads;
}

std::int64_t EventStore::PublishSheet(const TGridTable& sheet, const std::string& station) {
  std::vector<std::string> headings;
  for (int col = 0; col < sheet.ColCount(); ++col) headings.push_back(sheet.Cell(col, 0));
  connection_.Execute("BEGIN");
  try {
    connection_.Run(kClearSheet, {});
    std::vector<std::string> cells(static_cast<size_t>(sheet.ColCount()));
    for (int row = 1; row < sheet.RowCount(); ++row) {
      for (int col = 0; col < sheet.ColCount(); ++col) cells[static_cast<size_t>(col)] = sheet.Cell(col, row);
      connection_.Run(kInsertSheetRow, {pg::Param::Integer(row), pg::Param::Bytes(TextArray(cells))});
    }
    const std::int64_t revision =
        connection_.Run(kNewSheetRevision, {pg::Param::Text(Cp1252ToUtf8(station)), pg::Param::Bytes(TextArray(headings))})
            .Integer(0, 0);
    connection_.Execute("COMMIT");
    return revision;
  } catch (...) {
    Rollback(connection_);
    throw;
  }
}

std::optional<std::int64_t> EventStore::SheetRevision() {
  const pg::Result rows = connection_.Run(kSheetRevision, {});
  if (rows.Rows() == 0) return std::nullopt;
  return rows.Integer(0, 0);
}

std::optional<std::int64_t> EventStore::LoadSheet(TGridTable& sheet) {
  // Headings and body from one snapshot, so a sheet published meanwhile is not mixed in.
  connection_.Execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  try {
    const pg::Result state = connection_.Run(kSheetHeadings, {}, true);
    if (state.Rows() == 0) {
      connection_.Execute("COMMIT");
      return std::nullopt;
    }
    const std::int64_t revision = [&] {
      const char* bytes = PQgetvalue(state.get(), 0, 0);
      std::int64_t value = 0;
      for (int i = 0; i < 8; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
      return value;
    }();
    const std::vector<std::string> headings =
        ArrayTexts(PQgetvalue(state.get(), 0, 1), PQgetlength(state.get(), 0, 1));
    const pg::Result body = connection_.Run(kSheetBody, {}, true);
    connection_.Execute("COMMIT");

    const int cols = std::max<int>(1, static_cast<int>(headings.size()));
    sheet.SetColCount(cols);
    sheet.SetColumnHeaders(headings);
    sheet.ClearBody();
    sheet.SetRowCount(std::max(2, body.Rows() + 1));
    for (int row = 0; row < body.Rows(); ++row) {
      const std::vector<std::string> cells = ArrayTexts(PQgetvalue(body.get(), row, 0), PQgetlength(body.get(), row, 0));
      for (int col = 0; col < cols && col < static_cast<int>(cells.size()); ++col) {
        if (!cells[static_cast<size_t>(col)].empty()) sheet.SetCell(col, row + 1, cells[static_cast<size_t>(col)]);
      }
    }
    return revision;
  } catch (...) {
    Rollback(connection_);
    throw;
  }
}

void EventStore::Listen() {
  connection_.Execute(std::string("LISTEN ") + event_schema::kReadsChannel + "; LISTEN " + event_schema::kSheetChannel);
}

std::vector<std::string> EventStore::WaitForChanges(std::chrono::milliseconds timeout) {
  return connection_.WaitForNotifications(timeout);
}

}  // namespace ln40
