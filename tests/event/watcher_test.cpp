// A results screen's view of the event: the results follow the published sheet and every
// station's reads, and come back after the server was away.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "event/event_store.h"
#include "event/event_watcher.h"
#include "pg_test_server.h"
#include "sheet/runner_sheet.h"

namespace ln40 {
namespace {

using testing::SharedPgServer;

// What the watcher handed over and said, kept for the test.
class Seen {
 public:
  // Keeps only the latest delivery: its sheet revision and the finish cell of sheet row 1, so
  // later deliveries overwrite earlier ones.
  void Results(EventResults results) {
    std::lock_guard<std::mutex> lock(mutex_);
    revision_ = results.sheetRevision;
    finish_ = results.sheet.Cell(runner_sheet::kFinish, 1);
    ++count_;
  }
  void Said(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    said_.push_back(text);
  }
  // True only when the latest delivery matches both values; after the sheet is published with no
  // reads, Has(1, "") holds.
  bool Has(std::int64_t revision, const std::string& finish) {
    std::lock_guard<std::mutex> lock(mutex_);
    return revision_ == revision && finish_ == finish;
  }
  // Each stored text adds 0 or 1, so a text that contains `part` twice still counts once.
  int CountSaid(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const std::string& text : said_) count += text.find(part) != std::string::npos;
    return count;
  }
  // Used as the failure message of the assertions below.
  std::string All() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all = "revision " + std::to_string(revision_) + ", finish " + finish_ + "\n";
    for (const std::string& text : said_) all += text + "\n";
    return all;
  }

 private:
  std::mutex mutex_;
  std::int64_t revision_ = 0;
  std::string finish_;
  int count_ = 0;
  std::vector<std::string> said_;
};

// Polls every 20 ms and returns false after 20 seconds, so a failing ASSERT prints the state
// instead of hanging.
bool WaitFor(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A matched read for start number 12; `ms` and `time` are the same time of day, e.g. 37862000 ms =
// 37862 s = 10:31:02.
EventRead FinishOf(const std::string& station, std::int64_t sequence, std::int64_t ms, const std::string& time) {
  EventRead read;
  read.station = station;
  read.sequence = sequence;
  read.line = "A01000012\r";
  read.kind = "A";
  read.startNumber = "12";
  read.timeMs = ms;
  read.timeOfDay = time;
  read.matched = true;
  read.nulltime = "10:00:00";
  return read;
}

TEST(EventWatcher, TheResultsFollowTheSheetAndTheReadsAndComeBackAfterTheServer) {
  LN40_REQUIRE_PG_SERVER();
  const std::string url = SharedPgServer().NewDatabase();
  Seen seen;
  WatcherSetup setup;
  setup.url = url;
  // Short retry, so the 600 ms sleep below spans several reconnect attempts.
  setup.retry = std::chrono::milliseconds(200);
  setup.onResults = [&seen](EventResults results) { seen.Results(std::move(results)); };
  setup.status = [&seen](const std::string& text) { seen.Said(text); };
  EventWatcher watcher(setup);
  watcher.Start();
  ASSERT_TRUE(WaitFor([&] { return seen.CountSaid("no runner sheet yet") == 1; })) << seen.All();

  EventStore station(url);
  TGridTable sheet;
  SetUpRunnerSheet(sheet);
  sheet.SetCell(runner_sheet::kStartNumber, 1, "12");
  sheet.SetCell(runner_sheet::kStartTime, 1, "10:00:00");
  station.PublishSheet(sheet, "Finish 1");
  // Revision 1 is the first published sheet; the finish is still empty.
  ASSERT_TRUE(WaitFor([&] { return seen.Has(1, ""); })) << seen.All();
  station.AddReads({FinishOf("Finish 1", 1, 37862000, "10:31:02")});
  ASSERT_TRUE(WaitFor([&] { return seen.Has(1, "10:31:02"); })) << seen.All();

  // The server goes away: said once; what came meanwhile is shown when it is back.
  SharedPgServer().Stop();
  // Its destructor restarts the shared server whenever the test leaves, including an early return
  // from a failing ASSERT, so later tests still find it.
  struct StartAgain {
    ~StartAgain() { SharedPgServer().Start(); }
  } start_again;
  ASSERT_TRUE(WaitFor([&] { return seen.CountSaid("Event database unreachable: ") == 1; })) << seen.All();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // several tries
  // The outage is reported once, not once per failed retry.
  EXPECT_EQ(seen.CountSaid("Event database unreachable: "), 1) << seen.All();
  SharedPgServer().Start();
  EventStore later(url);
  // A read from another station at 10:31:00 stored during the outage; the watcher must pick it up
  // after reconnecting, while the revision stays 1.
  later.AddReads({FinishOf("Finish 2", 1, 37860000, "10:31:00")});
  ASSERT_TRUE(WaitFor([&] { return seen.Has(1, "10:31:00"); })) << seen.All();
  EXPECT_EQ(seen.CountSaid("Event database reachable again"), 1) << seen.All();
  watcher.Stop();
}

}  // namespace
}  // namespace ln40
