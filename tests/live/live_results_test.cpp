// The live results with the real site behind the server: a copy of the tables handed over
// reaches the pages and every stream as one event carrying the snapshot's version, copies
// that come faster than they are built are merged, and the pages name the server's address.
#include "live/live_results.h"

#include <gtest/gtest.h>

#include <thread>

#include "http_test_client.h"
#include "sheet/runner_sheet.h"
#include "timing/read_times_table.h"

namespace ln40 {
namespace {

using namespace std::chrono_literals;
using testing::Fetch;
using testing::TestConnection;

// Three runners of H21 starting at 10:00:00; the first `finished` have their times.
LiveTables Race(int finished) {
  LiveTables tables;
  SetUpRunnerSheet(tables.sheet);
  // Row 0 is left to SetUpRunnerSheet, so four rows hold runners 1 to 3.
  tables.sheet.SetRowCount(4);
  for (int row = 1; row <= 3; ++row) {
    using namespace runner_sheet;
    tables.sheet.SetCell(kFirstName, row, "Runner" + std::to_string(row));
    tables.sheet.SetCell(kClass, row, "H21");
    tables.sheet.SetCell(kStartNumber, row, std::to_string(row));
    tables.sheet.SetCell(kStartTime, row, "10:00:00");
    if (row <= finished) {
      // Runner 1 finishes at 10:31:00 with net 00:31:00, runner 2 at 10:32:00 with 00:32:00; the
      // tests search for these texts.
      tables.sheet.SetCell(kFinish, row, "10:3" + std::to_string(row) + ":00");
      tables.sheet.SetCell(kNetTime, row, "00:3" + std::to_string(row) + ":00");
    }
  }
  SetUpReadTimesTable(tables.readTimes);
  tables.raceName = "Bymila";
  return tables;
}

// Polls up to 1000 times with 10 ms sleeps, about ten seconds, since the tests wait on work that
// finishes after Update returns.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Only the body is kept; the status from Fetch is ignored, so callers check the content instead.
std::string Get(int port, const std::string& path) {
  std::string body;
  Fetch(port, "GET", path, nullptr, &body);
  return body;
}

TEST(LiveResultsService, AnUpdateReachesThePagesAndEveryStreamAsOneEvent) {
  // Port 0 lets the system pick a free port; Port() reads back the one actually bound.
  LiveResults live(LiveServerAddress{"127.0.0.1", 0}, LiveServerLimits{}, Race(0));
  const int port = live.Port();
  const std::uint64_t first = live.Version();
  EXPECT_EQ(Get(port, "/api/results.json").find("\"time\":\"00:31:00\""), std::string::npos);
  std::vector<std::unique_ptr<TestConnection>> streams;
  for (int i = 0; i < 3; ++i) {
    streams.push_back(std::make_unique<TestConnection>(port));
    streams.back()->Send("GET /events HTTP/1.0\r\n\r\n");
  }
  // All three streams must be registered before the update, or one of them could miss the event.
  ASSERT_TRUE(WaitFor([&] { return live.Server().StreamCount() == 3; }));

  live.Update(Race(1));
  ASSERT_TRUE(WaitFor([&] { return live.Version() > first; }));
  // Each stream must get an event whose id line is the new version and whose JSON data starts with
  // that same version.
  const std::string id = "id: " + std::to_string(live.Version()) + "\ndata: {\"version\":" + std::to_string(live.Version());
  for (auto& stream : streams) {
    ASSERT_TRUE(stream->ReceiveUntil(id, 5s)) << stream->Received();
    EXPECT_NE(stream->Body().find("\"time\":\"00:31:00\""), std::string::npos);
  }
  EXPECT_NE(Get(port, "/api/results.json").find("\"time\":\"00:31:00\""), std::string::npos);

  // Nothing a page shows changed: no event.
  live.Update(Race(1));
  // Identical tables still raise the version, so this wait proves the second copy was built before
  // looking for a second event.
  ASSERT_TRUE(WaitFor([&] { return live.Version() > first + 1; }));
  streams[0]->Receive(200ms);
  // After 200 ms more, the first stream still holds exactly the one event id from the first
  // update.
  EXPECT_EQ(testing::EventIds(streams[0]->Body()).size(), 1u) << streams[0]->Body();
}

TEST(LiveResultsService, CopiesThatComeFasterThanTheyAreBuiltAreMergedTheLatestWins) {
  LiveResults live(LiveServerAddress{"127.0.0.1", 0}, LiveServerLimits{}, Race(0));
  // Copies cycle through 0, 1 and 2 finishers; the final one, with all three finished, must be the
  // one shown.
  for (int i = 0; i < 200; ++i) live.Update(Race(i % 3));
  live.Update(Race(3));
  ASSERT_TRUE(WaitFor([&] { return Get(live.Port(), "/api/results.json").find("00:33:00") != std::string::npos; }));
  // One version per Update call on top of the first would reach at most 202; merging copies can
  // only lower that.
  EXPECT_LE(live.Version(), 202u);
  const std::string results = Get(live.Port(), "/api/results.json");
  EXPECT_NE(results.find("00:31:00"), std::string::npos);
  EXPECT_NE(results.find("00:32:00"), std::string::npos);
}

TEST(LiveResultsService, ThePagesNameTheServersAddress) {
  LiveResults live(LiveServerAddress{"127.0.0.1", 0}, LiveServerLimits{}, Race(0));
  const std::string url = "http://127.0.0.1:" + std::to_string(live.Port()) + "/";
  // The bound port takes the place of the 0 given in the address.
  EXPECT_EQ(live.Addresses(), std::vector<std::string>{url});
  EXPECT_NE(Get(live.Port(), "/").find(url), std::string::npos);
}

}  // namespace
}  // namespace ln40
