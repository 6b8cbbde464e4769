// A station's journal forwarded to the event database: every line once, in order, also
// across a server that goes away and comes back and a station that starts again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "event/event_store.h"
#include "event/journal_forwarder.h"
#include "journal/journal.h"
#include "pg_test_server.h"

namespace ln40 {
namespace {

using testing::SharedPgServer;

class TemporaryFolder {
 public:
  TemporaryFolder() {
    char pattern[] = "/tmp/ln40_forwarderXXXXXX";
    if (::mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The status lines a forwarder said, kept for the test.
class SaidLines {
 public:
  std::function<void(const std::string&)> Sink() {
    return [this](const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(text);
    };
  }
  int CountContaining(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const std::string& line : lines_) count += line.find(part) != std::string::npos;
    return count;
  }
  std::string All() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

std::string MessageLine(int number) {
  char text[32];
  std::snprintf(text, sizeof text, "A  %06d%03d:%02d.%03d\r", number, number / 60, number % 60, number % 1000);
  return text;
}

void AppendLines(Journal& journal, int first, int count) {
  for (int number = first; number < first + count; ++number) {
    JournalLine line;
    line.arrival = 46368.5;
    line.bytes = MessageLine(number);
    const LineHandle handle = journal.Append(line);
    journal.MarkDone(handle, true);
  }
}

// Waits (up to a generous limit, so a slow machine does not fail the test) until `done`.
bool WaitFor(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Every line of the journal is on the server once, with its bytes, in sequence order.
void ExpectEveryLineOnce(EventStore& store, const std::string& station, int lines) {
  const std::vector<EventRead> reads = store.Reads();
  ASSERT_EQ(static_cast<int>(reads.size()), lines);
  for (int i = 0; i < lines; ++i) {
    EXPECT_EQ(reads[static_cast<size_t>(i)].station, station);
    EXPECT_EQ(reads[static_cast<size_t>(i)].sequence, i + 1);
    EXPECT_EQ(reads[static_cast<size_t>(i)].line, MessageLine(i + 1));
    EXPECT_EQ(reads[static_cast<size_t>(i)].startNumber, std::to_string(i + 1));
  }
}

ForwarderSetup SetupFor(const std::string& url, const std::string& folder, SaidLines& said) {
  ForwarderSetup setup;
  setup.url = url;
  setup.station = "Finish 1";
  setup.journalFolder = folder;
  setup.retry = std::chrono::milliseconds(200);
  setup.status = said.Sink();
  return setup;
}

TEST(JournalForwarder, EveryLineOnceAcrossAServerStopAndAStationRestart) {
  LN40_REQUIRE_PG_SERVER();
  const std::string url = SharedPgServer().NewDatabase();
  TemporaryFolder folder;
  SaidLines said;
  Journal journal(folder.path());
  journal.Start(46368.5);
  AppendLines(journal, 1, 50);
  EventStore check(url);
  {
    JournalForwarder forwarder(SetupFor(url, folder.path(), said));
    forwarder.Start();
    ASSERT_TRUE(WaitFor([&] { return forwarder.Forwarded() == 50; })) << said.All();
    EXPECT_EQ(said.CountContaining("Forwarding to the event database"), 1) << said.All();

    // The server goes away: the station goes on, says so once, and sends the backlog later.
    SharedPgServer().Stop();
    struct StartAgain {
      ~StartAgain() { SharedPgServer().Start(); }
    } start_again;
    AppendLines(journal, 51, 30);
    ASSERT_TRUE(WaitFor([&] { return !forwarder.Connected(); })) << said.All();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // several tries
    AppendLines(journal, 81, 20);
    EXPECT_EQ(said.CountContaining("Event database unreachable: "), 1) << said.All();
    EXPECT_EQ(said.CountContaining("the lines are kept and sent when it returns"), 1) << said.All();
    SharedPgServer().Start();
    ASSERT_TRUE(WaitFor([&] { return forwarder.Forwarded() == 100; })) << said.All();
    EXPECT_EQ(said.CountContaining("Event database reachable again"), 1) << said.All();
    AppendLines(journal, 101, 5);
    forwarder.Stop();
    EXPECT_EQ(forwarder.Forwarded(), 105) << "lines appended before the stop go out at the stop";
  }
  check = EventStore(url);
  ExpectEveryLineOnce(check, "Finish 1", 105);

  // The station starts again: it asks the server what it has and sends only the rest.
  AppendLines(journal, 106, 10);
  {
    JournalForwarder forwarder(SetupFor(url, folder.path(), said));
    forwarder.Start();
    ASSERT_TRUE(WaitFor([&] { return forwarder.Forwarded() == 115; })) << said.All();
  }
  ExpectEveryLineOnce(check, "Finish 1", 115);
}

TEST(JournalForwarder, WaitsForAJournalThatIsNotThereYet) {
  LN40_REQUIRE_PG_SERVER();
  const std::string url = SharedPgServer().NewDatabase();
  TemporaryFolder folder;
  SaidLines said;
  JournalForwarder forwarder(SetupFor(url, folder.path(), said));
  forwarder.Start();
  ASSERT_TRUE(WaitFor([&] { return said.CountContaining("No journal") == 1; })) << said.All();
  Journal journal(folder.path());
  journal.Start(46368.5);
  AppendLines(journal, 1, 3);
  ASSERT_TRUE(WaitFor([&] { return forwarder.Forwarded() == 3; })) << said.All();
  EXPECT_EQ(said.CountContaining("No journal"), 1) << said.All();
}

TEST(JournalForwarder, AStationNameTakenByAnotherJournalIsSaid) {
  LN40_REQUIRE_PG_SERVER();
  const std::string url = SharedPgServer().NewDatabase();
  SaidLines said;
  TemporaryFolder first_folder;
  {
    Journal journal(first_folder.path());
    journal.Start(46368.5);
    AppendLines(journal, 1, 5);
    JournalForwarder forwarder(SetupFor(url, first_folder.path(), said));
    forwarder.Start();
    ASSERT_TRUE(WaitFor([&] { return forwarder.Forwarded() == 5; })) << said.All();
  }
  TemporaryFolder second_folder;
  Journal journal(second_folder.path());
  journal.Start(46368.5);
  AppendLines(journal, 1, 2);
  JournalForwarder forwarder(SetupFor(url, second_folder.path(), said));
  forwarder.Start();
  ASSERT_TRUE(WaitFor([&] { return said.CountContaining("another station has the same name") == 1; })) << said.All();
}

}  // namespace
}  // namespace ln40
