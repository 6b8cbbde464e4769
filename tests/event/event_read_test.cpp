// What the event makes of a station's journal lines: each line read as the station handled
// it, and the finish times merged from every station's reads.
#include <gtest/gtest.h>

#include "event/event_read.h"
#include "event/event_url.h"
#include "event/merged_results.h"
#include "sheet/runner_sheet.h"

namespace ln40 {
namespace {

struct LineCase {
  const char* name;
  std::string bytes;
  JournalLineKind kind;
  StationOptions options;
  bool matched;
  std::string startNumber;
  std::optional<std::int64_t> timeMs;
  std::string timeOfDay;
};

StationOptions At10(bool keep_milliseconds = false, bool remove_leading_zeros = true) {
  StationOptions options;
  options.nulltime = "10:00:00";
  options.keepMilliseconds = keep_milliseconds;
  options.removeLeadingZeros = remove_leading_zeros;
  return options;
}

StationOptions BadNulltime() {
  StationOptions options;
  options.nulltime = "xx";
  return options;
}

constexpr std::int64_t kAt101032 = (10 * 3600 + 10 * 60 + 32) * 1000LL;

TEST(EventRead, ALineIsReadAsTheStationHandledIt) {
  const JournalLineKind message = JournalLineKind::Message;
  const std::vector<LineCase> cases = {
      {"kind A", "A  000042010:32.123\r", message, At10(), true, "42", kAt101032, "10:10:32"},
      {"kind B", "B  000042010:32.123\r", message, At10(), true, "42", kAt101032, "10:10:32"},
      {"milliseconds kept", "A  000042010:32.123\r", message, At10(true), true, "42", kAt101032 + 123,
       "10:10:32.123"},
      {"leading zeros kept", "A  000042010:32.123\r", message, At10(false, false), true, "000042", kAt101032,
       "10:10:32"},
      {"start number not a number", "A  00x042010:32.123\r", message, At10(), false, "", std::nullopt, ""},
      {"clock past its seconds shows midnight", "A  000042010:61.000\r", message, At10(), true, "42", 0,
       "00:00:00"},
      {"clock not a number", "A  000042010:xx.000\r", message, At10(), false, "42", std::nullopt, ""},
      {"no clock", "A  000042", message, At10(), true, "42", std::nullopt, ""},
      {"sync has no start number", "D  000042010:32.123\r", message, At10(), false, "", kAt101032, "10:10:32"},
      {"fragment", "A  000042010:32.123\r", JournalLineKind::Fragment, At10(), false, "", std::nullopt, ""},
      {"repeat", "A  000042010:32.123\r", JournalLineKind::Repeat, At10(), false, "", std::nullopt, ""},
      {"acknowledgement", "+\r", message, At10(), false, "", std::nullopt, ""},
      {"nulltime unreadable", "A  000042010:32.123\r", message, BadNulltime(), false, "", std::nullopt, ""},
  };
  for (const LineCase& c : cases) {
    JournalLine line;
    line.sequence = 7;
    line.arrival = 46368.25;
    line.bytes = c.bytes;
    line.kind = c.kind;
    line.options = c.options;
    const EventRead read = ReadOfJournalLine("Finish 1", line, Locale{});
    EXPECT_EQ(read.matched, c.matched) << c.name;
    EXPECT_EQ(read.startNumber, c.startNumber) << c.name;
    EXPECT_EQ(read.timeMs, c.timeMs) << c.name;
    EXPECT_EQ(read.timeOfDay, c.timeOfDay) << c.name;
    EXPECT_EQ(read.line, c.bytes) << c.name;
    EXPECT_EQ(read.sequence, 7) << c.name;
    EXPECT_EQ(read.station, "Finish 1") << c.name;
  }
}

struct ReadRow {
  const char* station;
  std::int64_t sequence;
  std::optional<std::int64_t> timeMs;
  bool matched = true;
};

EventRead ReadOf(const ReadRow& row) {
  EventRead read;
  read.station = row.station;
  read.sequence = row.sequence;
  read.startNumber = "12";
  read.timeMs = row.timeMs;
  if (row.timeMs) read.timeOfDay = "t" + std::to_string(*row.timeMs);
  read.matched = row.matched;
  return read;
}

struct MergeCase {
  const char* name;
  std::vector<ReadRow> reads;
  std::optional<std::int64_t> chosen;
  const char* station;
  bool marked;
};

TEST(MergedResults, EarliestStationLatestReadWithinAStation) {
  const std::vector<MergeCase> cases = {
      {"one read", {{"A", 1, 5000}}, 5000, "A", false},
      {"a later read of a station replaces its earlier one", {{"A", 1, 5000}, {"A", 2, 9000}}, 9000, "A", false},
      {"by sequence, not by arrival order", {{"A", 2, 9000}, {"A", 1, 5000}}, 9000, "A", false},
      {"the earliest station", {{"A", 1, 5400}, {"B", 1, 5000}}, 5000, "B", false},
      {"a second apart is not marked", {{"A", 1, 6000}, {"B", 1, 5000}}, 5000, "B", false},
      {"more than a second apart is marked", {{"A", 1, 6001}, {"B", 1, 5000}}, 5000, "B", true},
      {"a station's replaced time counts, not its first",
       {{"A", 1, 5000}, {"A", 2, 300000}, {"B", 1, 5500}},
       5500,
       "B",
       true},
      {"a station whose last read has no time gives none", {{"A", 1, 5000}, {"A", 2, std::nullopt}, {"B", 1, 7000}},
       7000, "B", false},
      {"no station has a time", {{"A", 1, std::nullopt}}, std::nullopt, "A", false},
      {"lines no runner was matched with are left out", {{"A", 1, 5000}, {"B", 1, 1000, false}}, 5000, "A", false},
  };
  for (const MergeCase& c : cases) {
    std::vector<EventRead> reads;
    for (const ReadRow& row : c.reads) reads.push_back(ReadOf(row));
    const std::map<std::string, MergedTime> merged = MergeFinishTimes(reads);
    ASSERT_EQ(merged.size(), 1u) << c.name;
    const MergedTime& runner = merged.at("12");
    EXPECT_EQ(runner.chosen.timeMs, c.chosen) << c.name;
    EXPECT_EQ(runner.chosen.station, c.station) << c.name;
    EXPECT_EQ(runner.marked, c.marked) << c.name;
    if (c.marked) {
      EXPECT_EQ(runner.earliestTime, "t" + std::to_string(*c.chosen)) << c.name;
      EXPECT_FALSE(runner.latestTime.empty()) << c.name;
    }
  }
}

TEST(MergedResults, TimesGoIntoTheRunnerSheetAsTheStationWritesThem) {
  TGridTable sheet;
  SetUpRunnerSheet(sheet);
  sheet.SetCell(runner_sheet::kStartNumber, 1, "12");
  sheet.SetCell(runner_sheet::kStartTime, 1, "10:00:00");
  sheet.AddRow();
  sheet.SetCell(runner_sheet::kStartNumber, 2, "13");
  sheet.SetCell(runner_sheet::kFinish, 2, "10:40:00");

  std::vector<EventRead> reads;
  for (const auto& [start_number, time, insert] :
       std::vector<std::tuple<std::string, std::string, bool>>{{"12", "10:31:02", true}, {"99", "10:50:00", true},
                                                              {"98", "10:51:00", false}}) {
    EventRead read;
    read.station = "A";
    read.sequence = static_cast<std::int64_t>(reads.size() + 1);
    read.startNumber = start_number;
    read.timeMs = 1;
    read.timeOfDay = time;
    read.matched = true;
    read.nulltime = "09:00:00";
    read.insertUnknown = insert;
    reads.push_back(read);
  }
  FillMergedTimes(sheet, MergeFinishTimes(reads));
  EXPECT_EQ(sheet.Cell(runner_sheet::kFinish, 1), "10:31:02");
  EXPECT_EQ(sheet.Cell(runner_sheet::kNetTime, 1), "00:31:02");
  EXPECT_EQ(sheet.Cell(runner_sheet::kFinish, 2), "10:40:00") << "a runner without reads keeps the sheet's time";
  ASSERT_EQ(sheet.RowCount(), 4) << "99 added, 98 not (its station inserts no unknown runners)";
  EXPECT_EQ(sheet.Cell(runner_sheet::kFirstName, 3), "Unknown");
  EXPECT_EQ(sheet.Cell(runner_sheet::kStartNumber, 3), "99");
  EXPECT_EQ(sheet.Cell(runner_sheet::kStartTime, 3), "09:00:00");
  EXPECT_EQ(sheet.Cell(runner_sheet::kNetTime, 3), "01:50:00");
}

TEST(EventUrl, ThePasswordIsLeftOut) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"postgresql://timing:s3cret@192.168.1.10/race", "postgresql://timing@192.168.1.10/race"},
      {"postgres://timing:p@ss@host:5433/race", "postgres://timing@host:5433/race"},
      {"postgresql://timing@host/race", "postgresql://timing@host/race"},
      {"postgresql://host/race?user=timing&password=x&sslmode=require", "postgresql://host/race?user=timing&sslmode=require"},
      {"postgresql://host/race?password=x", "postgresql://host/race"},
      {"postgresql:///race?host=/tmp/pg&port=5432", "postgresql:///race?host=/tmp/pg&port=5432"},
      {"host=h dbname=race", "host=h dbname=race"},
      {"", ""},
  };
  for (const auto& [url, stored] : cases) EXPECT_EQ(UrlWithoutPassword(url), stored) << url;
}

}  // namespace
}  // namespace ln40
