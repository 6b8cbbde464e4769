// The window's event database: the Setup page's fields stored without a password, the
// journal forwarded, and "Publish runner sheet to the event", through the fake window and a
// PostgreSQL server the test starts itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/main_window_controller.h"
#include "event/event_store.h"
#include "fake_main_window.h"
#include "fake_timers.h"
#include "link/event_loop.h"
#include "pg_test_server.h"
#include "sheet/runner_sheet.h"

namespace ln40 {
namespace {

namespace fs = std::filesystem;
using testing::FakeMainWindow;
using testing::SharedPgServer;

class NoPorts : public SerialDeviceSource {
 public:
  std::optional<std::vector<SerialDevice>> ListDevices() override { return std::vector<SerialDevice>{}; }
};

class EventWindowTest : public ::testing::Test {
 protected:
  EventWindowTest() : folder_(fs::temp_directory_path() / ("ln40eventwindow" + std::to_string(::getpid()))) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    settings_ = std::make_unique<TSettingsFile>((folder_ / "vexa" / "ln40util.conf").string());
  }
  ~EventWindowTest() override {
    window_.reset();
    fs::remove_all(folder_);
  }

  MainWindowController& Window() {
    if (!window_) {
      window_ = std::make_unique<MainWindowController>(view_, loop_, timers_, clock_, Locale::WorkedExample(),
                                                       folder_.string() + "/", *settings_, ports_);
    }
    return *window_;
  }
  void CloseWindow() { window_.reset(); }

  // Runs the event loop's tasks until `done` (a generous limit, so a slow machine does not
  // fail the test).
  bool RunUntil(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      loop_.RunFor(std::chrono::milliseconds(20));
    }
    return true;
  }
  bool Said(const std::string& part) const {
    for (const std::string& status : view_.statuses) {
      if (status.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string SettingsText() const {
    std::ifstream in(folder_ / "vexa" / "ln40util.conf");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
  FakeMainWindow view_;
  TEventLoop loop_;
  testing::FakeTimers timers_;
  FixedClock clock_{46364.5};
  NoPorts ports_;
  std::unique_ptr<TSettingsFile> settings_;
  std::unique_ptr<MainWindowController> window_;
};

TEST_F(EventWindowTest, TheEventDatabaseIsStoredWithoutItsPassword) {
  Window().StartUpRoutine();
  EXPECT_EQ(view_.event_database.url, "") << "none stored yet";
  view_.event_database = {"postgresql://timing:s3cret@127.0.0.1:1/race", "Finish 1"};
  Window().EventDatabaseChanged();
  EXPECT_TRUE(Said("password is not stored")) << ::testing::PrintToString(view_.statuses);
  EXPECT_EQ(view_.event_database.url, "postgresql://timing@127.0.0.1:1/race");
  EXPECT_EQ(SettingsText().find("s3cret"), std::string::npos) << SettingsText();
  // Nothing answers there: the station goes on alone and says so once.
  ASSERT_TRUE(RunUntil([&] { return Said("Event database unreachable: "); })) << ::testing::PrintToString(view_.statuses);
  CloseWindow();

  // The next start shows and uses what was stored.
  view_.event_database = {};
  Window().StartUpRoutine();
  EXPECT_EQ(view_.event_database.url, "postgresql://timing@127.0.0.1:1/race");
  EXPECT_EQ(view_.event_database.station, "Finish 1");
  EXPECT_NE(Window().EventForwarder(), nullptr);

  // An empty address: the station works alone.
  view_.event_database = {"", "Finish 1"};
  Window().EventDatabaseChanged();
  EXPECT_EQ(Window().EventForwarder(), nullptr);
}

TEST_F(EventWindowTest, PublishingWithoutAnEventDatabaseSaysWhereToSetIt) {
  Window().StartUpRoutine();
  Window().PublishSheetToEventClick();
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_NE(view_.messages[0].find("Event database"), std::string::npos) << view_.messages[0];
}

TEST_F(EventWindowTest, TheRunnerSheetIsPublishedAndTheJournalForwarded) {
  LN40_REQUIRE_PG_SERVER();
  const std::string url = SharedPgServer().NewDatabase();
  Window().StartUpRoutine();
  view_.event_database = {url, "Finish 'A'; 1"};
  Window().EventDatabaseChanged();
  ASSERT_TRUE(RunUntil([&] { return Said("Forwarding to the event database"); }))
      << ::testing::PrintToString(view_.statuses);

  Window().Sheet().SetCell(runner_sheet::kFirstName, 1, "O'Brien; \"Jr\"");
  Window().Sheet().SetCell(runner_sheet::kStartNumber, 1, "7';--");
  Window().PublishSheetToEventClick();
  ASSERT_TRUE(RunUntil([&] { return Said("Runner sheet published to the event (revision 1)"); }))
      << ::testing::PrintToString(view_.statuses);
  EventStore store(url);
  TGridTable published;
  ASSERT_EQ(store.LoadSheet(published), 1);
  EXPECT_EQ(published.Cell(runner_sheet::kFirstName, 1), "O'Brien; \"Jr\"");
  EXPECT_EQ(published.Cell(runner_sheet::kStartNumber, 1), "7';--");
  EXPECT_TRUE(view_.messages.empty()) << ::testing::PrintToString(view_.messages);
}

}  // namespace
}  // namespace ln40
