#include "app/main_window_controller.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_main_window.h"
#include "fake_timers.h"
#include "http_test_client.h"
#include "iof/iof_import.h"
#include "link/event_loop.h"

namespace ln40 {
namespace {

namespace fs = std::filesystem;
using testing::FakeMainWindow;

// The session's timers: Timer1 (discovery), Timer2 (watch), Timer3 (autosave).
constexpr std::chrono::milliseconds kDiscoveryEvery{3000};
constexpr std::chrono::milliseconds kWatchEvery{500};
constexpr std::chrono::milliseconds kAutosaveEvery{60000};

class PortsOfTheMachine : public SerialDeviceSource {
 public:
  std::vector<SerialDevice> devices;
  std::optional<std::vector<SerialDevice>> ListDevices() override { return devices; }
};

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() : folder_(fs::temp_directory_path() / ("ln40window" + std::to_string(::getpid()))) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    settings_ = std::make_unique<TSettingsFile>((folder_ / "vexa" / "ln40util.conf").string());
  }
  ~MainWindowTest() override { fs::remove_all(folder_); }

  MainWindowController& Window() {
    if (!window_) {
      window_ = std::make_unique<MainWindowController>(view_, loop_, timers_, clock_, Locale::WorkedExample(),
                                                       folder_.string() + "/", *settings_, ports_);
    }
    return *window_;
  }

  fs::path folder_;
  FakeMainWindow view_;
  TEventLoop loop_;
  testing::FakeTimers timers_;
  FixedClock clock_{46364.5};
  PortsOfTheMachine ports_;
  std::unique_ptr<TSettingsFile> settings_;
  std::unique_ptr<MainWindowController> window_;
};

TEST_F(MainWindowTest, WithoutAPortTheWindowReturnsToSetupUntilOneAppears) {
  Window().StartUpRoutine();
  EXPECT_EQ(view_.page, page::kSetup);
  EXPECT_TRUE(timers_.Enabled(kDiscoveryEvery));
  EXPECT_EQ(view_.log_label, "Logfile path:" + folder_.string() + "/");

  Window().PageTabClicked(page::kReadTimes);
  EXPECT_EQ(view_.page, page::kReadTimes);
  Window().Timer1Tick();
  EXPECT_EQ(view_.page, page::kSetup);

  // A reader appears (a pseudo-terminal standing for its adapter).
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  ports_.devices = {{name, "usb:VID_0403&PID_6001"}};
  Window().Timer1Tick();
  EXPECT_FALSE(timers_.Enabled(kDiscoveryEvery));
  EXPECT_TRUE(timers_.Enabled(kWatchEvery));
  EXPECT_TRUE(Window().Link().Connected());
  EXPECT_EQ(view_.entries, (std::vector<std::string>{std::string(name) + " Serial port",
                                                     std::string(name) + " Vexa USB LN40 "}));
  // The open created the logs under the default names.
  EXPECT_TRUE(fs::exists(folder_ / "Chronex.log"));
  EXPECT_TRUE(fs::exists(folder_ / "BFG_Test race_10.10.04.log"));
  Window().Link().SetConnected(false);
  close(master);
}

TEST_F(MainWindowTest, StoredMillisecondsHoldAfterEveryStartUp) {
  {
    std::ofstream file;
    fs::create_directories(folder_ / "vexa");
    file.open(folder_ / "vexa" / "ln40util.conf");
    file << "cbtidel=dword:1\ncbautosave=dword:1\n";
  }
  for (int run = 0; run < 2; ++run) {
    Window().StartUpRoutine();
    EXPECT_TRUE(view_.options.keepMilliseconds);
    EXPECT_TRUE(Window().Station().Handler().Flags().MillisecondMode);
    EXPECT_EQ(Window().Station().Handler().Flags().StampFormat, "dd.MM.yyyy,zzz");
  }
}

TEST_F(MainWindowTest, TheAutosaveBoxSwitchesTheMinuteAutosaveAndTheOneAtClose) {
  const fs::path autosave = folder_ / "autosave.xls";
  Window().StartUpRoutine();
  EXPECT_TRUE(timers_.Enabled(kAutosaveEvery));
  view_.options.autosave = false;
  Window().cbautosaveClick();
  EXPECT_FALSE(timers_.Enabled(kAutosaveEvery));
  EXPECT_TRUE(Window().CloseRequested());
  EXPECT_FALSE(fs::exists(autosave));
  view_.options.autosave = true;
  Window().cbautosaveClick();
  EXPECT_TRUE(timers_.Enabled(kAutosaveEvery));
  Window().Timer3Tick();
  EXPECT_TRUE(fs::exists(autosave));
  EXPECT_FALSE(view_.autosave_indicator);

  // An autosave that fails never keeps the window open: a folder stands where the file goes.
  fs::remove(autosave);
  fs::create_directories(autosave / "in-the-way");
  EXPECT_TRUE(Window().CloseRequested());
  EXPECT_TRUE(view_.errors.empty());
}

TEST_F(MainWindowTest, PagesAndTheOptionsPanel) {
  Window().StartUpRoutine();
  Window().ShowHelpClick();
  EXPECT_EQ(view_.page, page::kHelp);
  EXPECT_FALSE(view_.panel);
  Window().PageTabClicked(page::kHelp);
  EXPECT_TRUE(view_.panel);

  view_.panel = false;
  Window().SetupExcelTimingClick();
  EXPECT_EQ(view_.page, page::kExcelTiming);
  EXPECT_TRUE(view_.panel);
  Window().OnlineClick();
  EXPECT_EQ(view_.urls, std::vector<std::string>{kMakerAddress});
}

TEST_F(MainWindowTest, ClosingSavesTheSettingsOrStaysOpen) {
  Window().StartUpRoutine();
  view_.options.removeLeadingZeros = false;
  view_.options.raceName = "Holmenkollstafetten";
  EXPECT_TRUE(Window().CloseRequested());  // the Close button, "Exit" and the frame all come here
  TSettingsFile stored(settings_->Path());
  ASSERT_TRUE(stored.Open());
  EXPECT_EQ(stored.ReadInteger("cbtrim"), 0);
  EXPECT_EQ(stored.ReadText("Edit3"), "Holmenkollstafetten");

  fs::remove_all(folder_ / "vexa");
  std::ofstream(folder_ / "vexa") << "a file where the folder should be";
  EXPECT_FALSE(Window().CloseRequested());
  EXPECT_EQ(view_.messages.back(), "Failed to set data for 'cbtidel'");
}

TEST_F(MainWindowTest, ABusyPortAtStartUpIsReportedAndTheSettingsStillLoad) {
  fs::create_directories(folder_ / "vexa");
  std::ofstream(folder_ / "vexa" / "ln40util.conf") << "cbtidel=dword:1\ncbautosave=dword:0\n";
  ports_.devices = {{(folder_ / "no-such-port").string(), "usb:VID_0403&PID_6001"}};
  Window().StartUpRoutine();
  ASSERT_EQ(view_.errors.size(), 1u);
  const std::string port = (folder_ / "no-such-port").string();
  EXPECT_EQ(view_.errors[0], "Unable to open com port " + port +
                                 ": No such file or directory. Plug the reader in, or choose another port.\n"
                                 "System call: open(" + port + "): ENOENT (errno 2)");
  EXPECT_TRUE(view_.options.keepMilliseconds);
  EXPECT_FALSE(view_.options.autosave);
  EXPECT_FALSE(timers_.Enabled(kAutosaveEvery));
}

TEST_F(MainWindowTest, AReaderAnotherProgramHoldsIsReportedOnceAndConnectedWhenItIsLetGo) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  TComPort holder(loop_);  // as ModemManager holds a newly plugged device for a while
  holder.SetPort(name);
  holder.Open();
  ports_.devices = {{name, "usb:VID_0403&PID_6001"}};
  Window().StartUpRoutine();
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_TRUE(view_.errors[0].starts_with("Unable to open com port " + std::string(name) +
                                          ": Device or resource busy. Another program has the port open"))
      << view_.errors[0];
  EXPECT_TRUE(timers_.Enabled(kDiscoveryEvery));

  // The user edits a field meanwhile; the retries leave it alone and say nothing more.
  view_.options.raceName = "Spring race";
  timers_.Advance(4 * kDiscoveryEvery);
  EXPECT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.options.raceName, "Spring race");
  EXPECT_FALSE(Window().Link().Connected());

  holder.Close();
  timers_.Advance(kDiscoveryEvery);
  EXPECT_TRUE(Window().Link().Connected());
  EXPECT_FALSE(timers_.Enabled(kDiscoveryEvery));
  EXPECT_EQ(view_.statuses.back(), "Connected to " + std::string(name));
  EXPECT_EQ(view_.errors.size(), 1u);

  // Asked for by the user, an error is shown even when it was shown before.
  Window().Link().SetConnected(false);
  holder.Open();
  Window().ComPortsClick();
  Window().ComPortsClick();
  EXPECT_EQ(view_.errors.size(), 3u);
  holder.Close();
  close(master);
}

TEST_F(MainWindowTest, ReaderLinesReachTheTablesThroughTheWindow) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(master, &raw);
  cfmakeraw(&raw);
  tcsetattr(master, TCSANOW, &raw);
  close(slave);
  ports_.devices = {{name, "usb:VID_0403&PID_6001"}};
  view_.options.nulltime = "10:00:00";
  fs::create_directories(folder_ / "vexa");
  std::ofstream(folder_ / "vexa" / "ln40util.conf") << "cbtidel=dword:0\n";  // keep the nulltime field
  Window().StartUpRoutine();
  ASSERT_TRUE(Window().Link().Connected());
  Window().Sheet().SetCell(6, 1, "1234");
  Window().Sheet().SetCell(8, 1, "10:00:00");

  // The message comes on a line that has been quiet since the port opened for longer than
  // the message takes at 1200 baud, so it is known to be whole.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string line = "A01001234012:34.567\r";
  ASSERT_EQ(write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (Window().ReadTimes().RowCount() < 3 && std::chrono::steady_clock::now() < deadline) {
    loop_.RunFor(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(Window().ReadTimes().RowCount(), 3);
  EXPECT_EQ(Window().ReadTimes().Cell(4, 2), "10:12:34");
  EXPECT_EQ(Window().Sheet().Cell(11, 1), "00:12:34");
  EXPECT_TRUE(view_.lamp);
  EXPECT_GT(view_.tables_changed, 0);
  char ack[2] = {};
  EXPECT_EQ(read(master, ack, 2), 2);

  // "Get data again" with 25: the request goes out and acknowledgements stop.
  view_.input_answer = "25";
  Window().GetDataAgainClick();
  char request[16] = {};
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(std::string(request, read(master, request, sizeof request)), "+\r!-0025\r");
  EXPECT_FALSE(timers_.Enabled(kWatchEvery));
  Window().Link().SetConnected(false);
  close(master);
}

TEST_F(MainWindowTest, EntryImportAndStartAssignmentFromTheToolbar) {
  const fs::path entries = folder_ / "entries.xml";
  std::ofstream(entries) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EntryList><Eventname>Vinterkarusell</Eventname>"
                            "<SingleEntry><EntryClass shortName=\"H21\"/><Person><PersonName><Family>Dahl</Family>"
                            "<Given>Ola</Given></PersonName></Person></SingleEntry>"
                            "<SingleEntry><EntryClass shortName=\"D21\"/><Person><PersonName><Family>Li</Family>"
                            "<Given>Kari</Given></PersonName></Person></SingleEntry></EntryList>";
  view_.file_to_open = entries.string();
  Window().GetDataFromKlubbenOnlineClick();
  EXPECT_EQ(view_.options.raceName, "Vinterkarusell");
  ASSERT_EQ(Window().Sheet().RowCount(), 3);  // the empty first row is gone
  EXPECT_EQ(Window().Sheet().Cell(0, 1), "Ola");

  view_.options.nulltime = "10:00:00";
  view_.answer = DialogAnswer::No;  // no vacant runners
  Window().AssignStartNumbersClick();
  EXPECT_EQ(view_.questions, std::vector<std::string>{"Insert vacant runners before each class?"});
  std::vector<std::string> numbers{Window().Sheet().Cell(6, 1), Window().Sheet().Cell(6, 2)};
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Window().Sheet().Cell(8, 1), "10:00:15");  // the first start 15 s after the nulltime
  EXPECT_EQ(Window().Sheet().Cell(8, 2), "10:00:30");
  EXPECT_TRUE(view_.errors.empty());

  view_.file_to_open.reset();  // a cancelled dialog changes nothing
  Window().GetDataFromKlubbenOnlineClick();
  EXPECT_EQ(Window().Sheet().RowCount(), 3);
}

TEST_F(MainWindowTest, IofXmlImportAndExportBesideTheEntryImport) {
  const fs::path start_list = folder_ / "start.xml";
  std::ofstream(start_list) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<StartList xmlns=\"http://www.orienteering.org/datastandard/3.0\" iofVersion=\"3.0\">"
                               "<Event><Name>Kveldsl\xC3\xB8p</Name></Event><ClassStart><Class><Name>H21</Name></Class>"
                               "<PersonStart><Person sex=\"M\"><Id>7</Id><Name><Family>Dahl</Family><Given>Ola</Given></Name>"
                               "</Person><Organisation><Name>IL \xC3\x98st</Name></Organisation><Start><BibNumber>12</BibNumber>"
                               "<StartTime>2026-12-09T10:00:00+01:00</StartTime><ControlCard>501</ControlCard></Start>"
                               "</PersonStart></ClassStart></StartList>";
  view_.file_to_open = start_list.string();
  Window().ImportIofXmlClick();
  EXPECT_TRUE(view_.errors.empty()) << view_.errors.front();
  EXPECT_EQ(view_.open_dialogs.back().title, "Import IOF XML (entries or start list)");
  EXPECT_EQ(view_.options.raceName, "Kveldsl\xF8p");
  ASSERT_EQ(Window().Sheet().RowCount(), 2);
  EXPECT_EQ(Window().Sheet().Cell(0, 1), "Ola");
  EXPECT_EQ(Window().Sheet().Cell(3, 1), "IL \xD8st");
  EXPECT_EQ(Window().Sheet().Cell(8, 1), "10:00:00");
  Window().Sheet().SetCell(10, 1, "10:40:00");
  Window().SheetEditingDone(1);

  // Both exports, with the race name and the clock's date.
  for (const bool results : {false, true}) {
    const fs::path out = folder_ / (results ? "results.xml" : "start_out.xml");
    view_.file_to_save = (folder_ / (results ? "results" : "start_out")).string();
    if (results) Window().ExportIofResultsClick();
    else Window().ExportIofStartListClick();
    EXPECT_TRUE(view_.errors.empty()) << view_.errors.front();
    EXPECT_EQ(view_.save_dialogs.back().title, results ? "Export IOF XML results" : "Export IOF XML start list");
    std::ifstream in(out);
    const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(document.find("<Name>Kveldsl\xC3\xB8p</Name>"), std::string::npos) << document;
    // The race date is the clock's day, whatever day the imported list had.
    EXPECT_NE(document.find("<StartTime>2026-12-08T10:00:00"), std::string::npos) << document;
    if (results) EXPECT_NE(document.find("<Time>2400</Time>"), std::string::npos) << document;
    const IofRunnerList back = ReadIofRunnerList(out.string());
    ASSERT_EQ(back.rows.size(), 1u);
    EXPECT_EQ(back.rows[0][6], "12");
    EXPECT_EQ(back.rows[0][7], "501");
  }

  // A cancelled dialog changes nothing; a file that is no list is refused with its reason.
  view_.file_to_open.reset();
  Window().ImportIofXmlClick();
  EXPECT_EQ(Window().Sheet().RowCount(), 2);
  view_.file_to_open = (folder_ / "settings.xml").string();
  std::ofstream(*view_.file_to_open) << "<settings/>";
  Window().ImportIofXmlClick();
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_NE(view_.errors[0].find("its root element is <settings> without a namespace"), std::string::npos);
  EXPECT_EQ(Window().Sheet().RowCount(), 2);
}

TEST_F(MainWindowTest, EntryFileThatCannotBeReadIsShownAndChangesNothing) {
  const int rows = Window().Sheet().RowCount();  // the new sheet's empty first row included
  view_.file_to_open = folder_.string();
  Window().GetDataFromKlubbenOnlineClick();
  EXPECT_EQ(view_.errors, std::vector<std::string>{"Cannot read the entry file " + folder_.string() + ": it is a folder"});
  EXPECT_EQ(Window().Sheet().RowCount(), rows);
  EXPECT_FALSE(view_.autosave_indicator);
}

// ---- live results ------------------------------------------------------------------------

// A socket listening on every IPv4 interface at a port the system chose; port 0 when none.
class ListeningSocket {
 public:
  ListeningSocket() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~ListeningSocket() { Close(); }
  int Port() const { return port_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A port nothing listens on now.
int FreePort() { return ListeningSocket().Port(); }

std::string LoopbackUrl(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

bool Lists(const std::vector<std::string>& urls, const std::string& url) {
  return std::find(urls.begin(), urls.end(), url) != urls.end();
}

int StatusOf(int port, const std::string& target, std::string* body = nullptr) {
  int status = 0;
  testing::Fetch(port, "GET", target, &status, body);
  return status;
}

// The box turns the server on at the port of the field: it answers on every interface (the
// loopback's address among them), the pages follow what the user changes in the window,
// the box's state is kept at once, and off closes the port.
TEST_F(MainWindowTest, TheLiveResultsBoxServesThePagesAndKeepsItsState) {
  Window().StartUpRoutine();
  EXPECT_EQ(view_.live_results, (LiveResultsSetting{false, 8040}));
  EXPECT_TRUE(view_.live_results_urls.empty());

  const int port = FreePort();
  ASSERT_NE(port, 0);
  Window().LiveResultsClick(true, port);
  EXPECT_TRUE(view_.errors.empty()) << view_.errors.front();
  EXPECT_EQ(view_.live_results, (LiveResultsSetting{true, port}));
  ASSERT_FALSE(view_.live_results_urls.empty());
  EXPECT_TRUE(Lists(view_.live_results_urls, LoopbackUrl(port)));
  for (const std::string& url : view_.live_results_urls) {
    EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
    EXPECT_NE(url.find(":" + std::to_string(port) + "/"), std::string::npos) << url;
  }
  EXPECT_EQ(ReadLiveResultsSetting(*settings_), (LiveResultsSetting{true, port}));
  EXPECT_EQ(StatusOf(port, "/"), 200);
  EXPECT_EQ(StatusOf(port, "/results"), 200);

  // The race name typed on the options panel reaches the pages after the session's timer.
  view_.options.raceName = "Bymila";
  Window().TablesEditedInWindow();
  timers_.Advance(std::chrono::milliseconds(150));
  std::string body;
  for (int wait = 0; wait < 200; ++wait) {
    StatusOf(port, "/api/results.json", &body);
    if (body.find("\"race\":\"Bymila\"") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(body.find("\"race\":\"Bymila\""), std::string::npos) << body;

  Window().LiveResultsClick(false, port);
  EXPECT_EQ(view_.live_results, (LiveResultsSetting{false, port}));
  EXPECT_TRUE(view_.live_results_urls.empty());
  EXPECT_FALSE(testing::TestConnection(port).Connected());
  EXPECT_EQ(ReadLiveResultsSetting(*settings_), (LiveResultsSetting{false, port}));
  EXPECT_TRUE(view_.errors.empty());
}

// Stored on, the server starts with the first start-up routine (once, though the routine
// runs again while no reader is found) and goes with the window.
TEST_F(MainWindowTest, TheLiveResultsAreRestoredAtTheNextStart) {
  const int port = FreePort();
  ASSERT_NE(port, 0);
  WriteLiveResultsSetting(*settings_, {true, port});
  Window();
  EXPECT_FALSE(Window().Session().LiveResultsRunning());  // not before the session starts
  Window().StartUpRoutine();
  EXPECT_EQ(view_.live_results, (LiveResultsSetting{true, port}));
  ASSERT_FALSE(view_.live_results_urls.empty());
  EXPECT_TRUE(Lists(view_.live_results_urls, LoopbackUrl(port)));
  EXPECT_EQ(StatusOf(port, "/latest"), 200);
  // A phone's event stream outlives the routine's later runs: the server is not started anew.
  testing::TestConnection phone(port);
  phone.Send("GET /events HTTP/1.1\r\nHost: test\r\n\r\n");
  EXPECT_TRUE(phone.ReceiveUntil("retry:", std::chrono::seconds(5)));
  Window().Timer1Tick();
  Window().Timer1Tick();
  EXPECT_TRUE(view_.errors.empty()) << view_.errors.front();
  phone.Receive(std::chrono::milliseconds(200));
  EXPECT_FALSE(phone.Closed());
  EXPECT_EQ(StatusOf(port, "/latest"), 200);

  window_.reset();
  EXPECT_FALSE(testing::TestConnection(port).Connected());
}

// A port another program holds: the error says so with the remedy and the box is unchecked.
// A click stores the box as it ends; a start-up that fails keeps the stored choice, to try
// again at the next start.
TEST_F(MainWindowTest, APortInUseIsReportedAndLeavesTheBoxUnchecked) {
  ListeningSocket other_program;
  const int port = other_program.Port();
  ASSERT_NE(port, 0);
  const std::string in_use =
      "Port " + std::to_string(port) + " is in use by another program; choose another port for live results";

  WriteLiveResultsSetting(*settings_, {true, port});
  Window().StartUpRoutine();
  EXPECT_EQ(view_.errors, std::vector<std::string>{in_use});
  EXPECT_EQ(view_.live_results, (LiveResultsSetting{false, port}));
  EXPECT_TRUE(view_.live_results_urls.empty());
  EXPECT_FALSE(Window().Session().LiveResultsRunning());
  EXPECT_EQ(ReadLiveResultsSetting(*settings_), (LiveResultsSetting{true, port}));

  view_.errors.clear();
  Window().LiveResultsClick(true, port);
  EXPECT_EQ(view_.errors, std::vector<std::string>{in_use});
  EXPECT_EQ(view_.live_results, (LiveResultsSetting{false, port}));
  EXPECT_TRUE(view_.live_results_urls.empty());
  EXPECT_EQ(ReadLiveResultsSetting(*settings_), (LiveResultsSetting{false, port}));

  // The other program lets the port go: the same click now succeeds.
  other_program.Close();
  view_.errors.clear();
  Window().LiveResultsClick(true, port);
  EXPECT_TRUE(view_.errors.empty()) << view_.errors.front();
  EXPECT_EQ(view_.live_results, (LiveResultsSetting{true, port}));
  EXPECT_EQ(StatusOf(port, "/"), 200);
}

}  // namespace
}  // namespace ln40
