// The event database against a real PostgreSQL server the test starts itself: the layout's
// migrations, reads kept once, the published runner sheet and its notifications.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "event/event_schema.h"
#include "event/event_store.h"
#include "pg_test_server.h"
#include "sheet/runner_sheet.h"

namespace ln40 {
namespace {

using testing::SharedPgServer;

EventRead Read(const std::string& station, std::int64_t sequence, const std::string& start_number,
               std::int64_t time_ms, const std::string& time_of_day) {
  EventRead read;
  read.station = station;
  read.sequence = sequence;
  read.arrival = 46368.5 + sequence / 86400.0;
  read.line = "A  " + start_number + "\r";
  read.kind = "A";
  read.startNumber = start_number;
  read.timeMs = time_ms;
  read.timeOfDay = time_of_day;
  read.matched = true;
  read.nulltime = "10:00:00";
  return read;
}

TEST(EventSchema, MigrationsRunOnceHoweverOftenStationsConnect) {
  LN40_REQUIRE_PG_SERVER();
  const std::string url = SharedPgServer().NewDatabase();
  // Stations that connect at the same moment take turns.
  std::vector<std::thread> stations;
  for (int i = 0; i < 4; ++i) stations.emplace_back([&url] { EventStore store(url); });
  for (std::thread& station : stations) station.join();
  EventStore again(url);
  const pg::Result versions = again.Connection().Query("SELECT version FROM schema_version ORDER BY version");
  ASSERT_EQ(versions.Rows(), static_cast<int>(event_schema::Migrations().size()));
  for (int row = 0; row < versions.Rows(); ++row) EXPECT_EQ(versions.Integer(row, 0), row + 1);
  EXPECT_EQ(event_schema::Version(again.Connection()), static_cast<int>(event_schema::Migrations().size()));
}

TEST(EventSchema, ADatabaseOfANewerProgramIsRefusedUntouched) {
  LN40_REQUIRE_PG_SERVER();
  const std::string url = SharedPgServer().NewDatabase();
  { EventStore store(url); }
  {
    pg::Connection connection = pg::Connection::Open(url);
    connection.Execute("INSERT INTO schema_version(version) VALUES (99)");
  }
  try {
    EventStore store(url);
    FAIL() << "a newer layout was accepted";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("newer layout (version 99)"), std::string::npos) << error.what();
  }
}

TEST(EventSchema, AnUnreachableServerSaysWhy) {
  try {
    EventStore store("postgresql://ln40@127.0.0.1:1/event");
    FAIL() << "connected to nothing";
  } catch (const pg::Failure& failure) {
    EXPECT_TRUE(failure.connectionLost());
    EXPECT_NE(std::string(failure.what()).find("127.0.0.1"), std::string::npos) << failure.what();
  }
}

TEST(EventReads, ALineSentTwiceIsKeptOnce) {
  LN40_REQUIRE_PG_SERVER();
  EventStore store(SharedPgServer().NewDatabase());
  EXPECT_EQ(store.HighestSequence("Finish 1"), 0);
  const std::vector<EventRead> first = {Read("Finish 1", 1, "12", 36000000, "10:00:00"),
                                        Read("Finish 1", 2, "13", 36001000, "10:00:01")};
  store.AddReads(first);
  store.AddReads(first);
  store.AddReads({Read("Finish 1", 3, "14", 36002000, "10:00:02"), Read("Finish 2", 1, "12", 36000500, "10:00:00")});
  EXPECT_EQ(store.HighestSequence("Finish 1"), 3);
  EXPECT_EQ(store.HighestSequence("Finish 2"), 1);
  const std::vector<EventRead> kept = store.Reads();
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[0], first[0]);
  EXPECT_EQ(kept[1], first[1]);
}

// Texts that would end or change a statement were they pasted into it arrive as they were.
TEST(EventReads, QuotesAndSemicolonsArriveUnchanged) {
  LN40_REQUIRE_PG_SERVER();
  EventStore store(SharedPgServer().NewDatabase());
  const std::vector<std::string> texts = {"1';DROP TABLE reads;--", "\"7\"; x", "O'Brien; \"Jr\"", "\\x41$$;",
                                          "\xF8l\xE6\xE5 \x80"};
  std::vector<EventRead> reads;
  for (size_t i = 0; i < texts.size(); ++i) {
    reads.push_back(Read(texts[i], static_cast<std::int64_t>(i + 1), texts[i], 1000, texts[i]));
    reads.back().line = texts[i] + std::string("\0\r\xff", 3);
  }
  store.AddReads(reads);
  const std::vector<EventRead> kept = store.Reads();
  ASSERT_EQ(kept.size(), reads.size());
  for (const EventRead& read : reads) EXPECT_NE(std::find(kept.begin(), kept.end(), read), kept.end()) << read.station;

  TGridTable sheet;
  SetUpRunnerSheet(sheet);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) sheet.AddRow();
    sheet.SetCell(runner_sheet::kFirstName, static_cast<int>(i + 1), texts[i]);
    sheet.SetCell(runner_sheet::kStartNumber, static_cast<int>(i + 1), texts[(i + 1) % texts.size()]);
  }
  store.PublishSheet(sheet, "Finish ';1");
  TGridTable loaded;
  ASSERT_TRUE(store.LoadSheet(loaded));
  ASSERT_EQ(loaded.RowCount(), sheet.RowCount());
  ASSERT_EQ(loaded.ColCount(), sheet.ColCount());
  for (int row = 0; row < sheet.RowCount(); ++row) {
    for (int col = 0; col < sheet.ColCount(); ++col) EXPECT_EQ(loaded.Cell(col, row), sheet.Cell(col, row));
  }
  EXPECT_EQ(store.Reads().size(), reads.size()) << "the reads table is still there";
}

TEST(EventSheet, NoSheetUntilOneIsPublished) {
  LN40_REQUIRE_PG_SERVER();
  EventStore store(SharedPgServer().NewDatabase());
  TGridTable sheet;
  SetUpRunnerSheet(sheet);
  sheet.SetCell(0, 1, "kept");
  EXPECT_FALSE(store.SheetRevision());
  EXPECT_FALSE(store.LoadSheet(sheet));
  EXPECT_EQ(sheet.Cell(0, 1), "kept");
}

TEST(EventSheet, APublishedChangeIsHeardWithinASecond) {
  LN40_REQUIRE_PG_SERVER();
  const std::string url = SharedPgServer().NewDatabase();
  EventStore publisher(url);
  EventStore screen(url);
  screen.Listen();
  TGridTable sheet;
  SetUpRunnerSheet(sheet);
  sheet.SetCell(runner_sheet::kStartNumber, 1, "12");
  EXPECT_EQ(publisher.PublishSheet(sheet, "Finish 1"), 1);
  sheet.AddRow();
  sheet.SetCell(runner_sheet::kStartNumber, 2, "13");
  sheet.SetCell(runner_sheet::kFirstName, 2, "Kari");
  EXPECT_EQ(publisher.PublishSheet(sheet, "Finish 1"), 2);

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> heard;
  while (heard.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
    heard = screen.WaitForChanges(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(heard.empty()) << "no notification within a second";
  EXPECT_EQ(heard.front(), event_schema::kSheetChannel);
  TGridTable loaded;
  EXPECT_EQ(screen.LoadSheet(loaded), 2);
  EXPECT_EQ(loaded.RowCount(), 3);
  EXPECT_EQ(loaded.Cell(runner_sheet::kFirstName, 2), "Kari");

  // A shorter sheet replaces the longer one whole.
  TGridTable shorter;
  SetUpRunnerSheet(shorter);
  shorter.SetCell(runner_sheet::kStartNumber, 1, "99");
  publisher.PublishSheet(shorter, "Finish 2");
  EXPECT_EQ(screen.LoadSheet(loaded), 3);
  EXPECT_EQ(loaded.RowCount(), 2);
  EXPECT_EQ(loaded.Cell(runner_sheet::kStartNumber, 1), "99");
}

TEST(EventReads, NewReadsAreNotified) {
  LN40_REQUIRE_PG_SERVER();
  const std::string url = SharedPgServer().NewDatabase();
  EventStore station(url);
  EventStore screen(url);
  screen.Listen();
  station.AddReads({Read("Finish 1", 1, "12", 36000000, "10:00:00")});
  std::vector<std::string> heard;
  for (int i = 0; i < 10 && heard.empty(); ++i) heard = screen.WaitForChanges(std::chrono::milliseconds(100));
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), event_schema::kReadsChannel);
}

}  // namespace
}  // namespace ln40
