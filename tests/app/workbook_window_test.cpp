// The workbook commands of the window: "Open excel file", "Save as excel file", "Save as
// XML file", and the autosave on Timer3 and at close, through the controller and a fake
// window, on real files. Also: reader messages arriving over a pseudo-terminal while
// autosaves run are all handled and acknowledged.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/main_window_controller.h"
#include "app/workbook_dialogs.h"
#include "fake_main_window.h"
#include "fake_timers.h"
#include "link/event_loop.h"
#include "sheet/runner_sheet.h"
#include "timing/read_times_table.h"
#include "reports/table_xml_export.h"
#include "xls/xls_file.h"

namespace ln40 {
namespace {

namespace fs = std::filesystem;
using testing::FakeMainWindow;

class NoPorts : public SerialDeviceSource {
 public:
  // The list handed back by ListDevices; it stays empty unless a test fills it, as the
  // pseudo-terminal test does before startup.
  std::vector<SerialDevice> devices;
  // Always returns a list and never std::nullopt, so the controller sees a successful listing
  // whose contents are exactly devices.
  std::optional<std::vector<SerialDevice>> ListDevices() override { return devices; }
};

// Reads the file in binary mode, so autosave contents can be compared byte for byte across saves.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Sheets are numbered from 1 up to and including SheetCount, so a two-sheet workbook yields the
// names of sheets 1 and 2 in order.
std::vector<std::u16string> SheetNames(const fs::path& file) {
  TXLSFile book;
  book.OpenFile(file.string());
  std::vector<std::u16string> names;
  for (int sheet = 1; sheet <= book.SheetCount(); ++sheet) names.push_back(book.SheetName(sheet));
  return names;
}

// Each test gets a fresh controller wired to fakes and to its own temporary folder, so files
// written by one test never reach another.
class WorkbookWindowTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps concurrent runs of the binary apart, and remove_all
  // first clears anything a crashed earlier run left behind. The data folder is passed with a
  // trailing slash as the program's folder, where autosaves go. The settings file's "vexa" folder
  // is not created here; only the pseudo-terminal test creates it.
  WorkbookWindowTest() : folder_(fs::temp_directory_path() / ("ln40wbwindow" + std::to_string(::getpid()))) {
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "data");
    settings_ = std::make_unique<TSettingsFile>((folder_ / "vexa" / "ln40util.conf").string());
    // Every collaborator passed here is a member declared before window_, so all of them exist
    // when the controller is built.
    window_ = std::make_unique<MainWindowController>(view_, loop_, timers_, clock_, Locale::WorkedExample(),
                                                     (folder_ / "data").string() + "/", *settings_, ports_);
    // Row 1 gets a name in column 0 and "17" in column 6, so save and open round trips have known
    // cells to check.
    Window().Sheet().SetCell(0, 1, "Kari");
    Window().Sheet().SetCell(6, 1, "17");
  }
  // Members are destroyed only after the destructor body, so without this reset the controller
  // would still exist while its folder is removed.
  ~WorkbookWindowTest() override {
    window_.reset();
    fs::remove_all(folder_);
  }
  MainWindowController& Window() { return *window_; }

  fs::path folder_;
  FakeMainWindow view_;
  TEventLoop loop_;
  testing::FakeTimers timers_;
  FixedClock clock_{46364.5};
  NoPorts ports_;
  std::unique_ptr<TSettingsFile> settings_;
  std::unique_ptr<MainWindowController> window_;
};

// Only the last path component decides whether a name already has an extension:
// "/home/race.2026/times" still gets ".xlm". An empty default extension leaves the name unchanged.
TEST(WorkbookDialogs, DefaultExtensionGoesOnlyToANameWithoutOne) {
  struct Case {
    std::string typed, extension, chosen;
  };
  const Case cases[] = {
      {"times", "xlm", "times.xlm"},
      {"/home/race/times", "xlm", "/home/race/times.xlm"},
      {"/home/race/times.xml", "xlm", "/home/race/times.xml"},
      {"/home/race.2026/times", "xlm", "/home/race.2026/times.xlm"},  // a dot in a folder name
      {"results.xls", "xls", "results.xls"},
      {"results", "", "results"},
  };
  // Streaming the typed name labels whichever case fails.
  for (const Case& c : cases) EXPECT_EQ(WithDefaultExtension(c.typed, c.extension), c.chosen) << c.typed;
}

TEST(WorkbookDialogs, TitlesFiltersAndExtensions) {
  const OpenDialogOptions open = OpenExcelDialogOptions();
  EXPECT_EQ(open.title, "Open excel file");
  ASSERT_EQ(open.filters.size(), 2u);
  EXPECT_EQ(open.filters[0].name + "|" + open.filters[0].pattern + "|" + open.filters[1].name + "|" +
                open.filters[1].pattern,
            "Excel file|*.xls *.xlsx *.xlsm|All|*.*");
  EXPECT_EQ(open.default_extension, "xls");
  EXPECT_FALSE(open.file_must_exist);
  const SaveDialogOptions excel = SaveExcelDialogOptions();
  EXPECT_EQ(excel.title, "Save as excel sheet");
  ASSERT_EQ(excel.filters.size(), 3u);
  EXPECT_EQ(excel.filters[0].name + " (" + excel.filters[0].pattern + ")", "Excel 97-2003 (*.xls)");
  EXPECT_EQ(excel.filters[1].name + " (" + excel.filters[1].pattern + ")", "Excel workbook (*.xlsx)");
  EXPECT_EQ(excel.filters[2].name, "All files");
  EXPECT_EQ(excel.default_extension, "xls");
  // A name typed without extension gets the chosen type's.
  EXPECT_EQ(ExtensionForFilter(excel, 0), "xls");
  EXPECT_EQ(ExtensionForFilter(excel, 1), "xlsx");
  EXPECT_EQ(ExtensionForFilter(excel, 2), "xls");
  EXPECT_EQ(ExtensionForFilter(excel, -1), "xls");
  // Neither save dialog asks before overwriting, so a repeated save replaces the file silently.
  EXPECT_FALSE(excel.confirm_overwrite);
  const SaveDialogOptions xml = SaveXmlDialogOptions();
  EXPECT_EQ(xml.title, "Save as xml file");
  EXPECT_EQ(xml.filters[0].name + "|" + xml.filters[0].pattern, "XML file|*.xml");
  // The XML dialog's default extension is "xlm" although its filter pattern is "*.xml"; the save
  // tests rely on "xlm".
  EXPECT_EQ(xml.default_extension, "xlm");
  EXPECT_FALSE(xml.confirm_overwrite);
}

// The fake view answers the save dialog with file_to_save. "race" has no extension, so the default
// "xls" is added and the workbook lands in race.xls with two sheets, "LN40" and "Excel".
TEST_F(WorkbookWindowTest, SaveAsExcelThenOpenThroughTheToolbar) {
  view_.file_to_save = (folder_ / "race").string();
  Window().SaveAsExcelFileClick();
  ASSERT_EQ(view_.save_dialogs.size(), 1u);
  EXPECT_EQ(view_.save_dialogs[0].title, "Save as excel sheet");
  EXPECT_EQ(view_.save_dialogs[0].file_name, "");
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_EQ(SheetNames(folder_ / "race.xls"), (std::vector<std::u16string>{u"LN40", u"Excel"}));

  // The dialog shows the name chosen last.
  view_.file_to_save.reset();
  Window().SaveAsExcelFileClick();
  EXPECT_EQ(view_.save_dialogs[1].file_name, (folder_ / "race.xls").string());

  // The open must undo both changes: the cell edit and the cut to 3 columns, bringing back all 12
  // columns with "Sluttid" heading column 11.
  Window().Sheet().SetCell(0, 1, "changed");
  Window().Sheet().SetColCount(3);
  // Snapshot taken so the check below proves the open itself reported a table change.
  const int changes = view_.tables_changed;
  view_.file_to_open = (folder_ / "race.xls").string();
  Window().OpenExcelFileClick();
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_EQ(view_.open_dialogs.back().title, "Open excel file");
  EXPECT_EQ(Window().Sheet().Cell(0, 1), "Kari");
  EXPECT_EQ(Window().Sheet().Cell(6, 1), "17");
  EXPECT_EQ(Window().Sheet().ColCount(), 12);
  EXPECT_EQ(Window().Sheet().Cell(11, 0), "Sluttid");
  EXPECT_GT(view_.tables_changed, changes);
  Window().OpenExcelFileClick();
  EXPECT_EQ(view_.open_dialogs.back().file_name, (folder_ / "race.xls").string());
}

// An .xlsx name selects the workbook format; its file starts with the zip local-header signature
// "PK\x03\x04".
TEST_F(WorkbookWindowTest, SaveAsExcelWorkbookThenOpenIt) {
  // "Excel workbook (*.xlsx)": the name ends in .xlsx and the file is a zip package.
  view_.file_to_save = (folder_ / "race.xlsx").string();
  Window().SaveAsExcelFileClick();
  EXPECT_TRUE(view_.errors.empty());
  std::ifstream saved(folder_ / "race.xlsx", std::ios::binary);
  char magic[4] = {};
  saved.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), std::string("PK\x03\x04", 4));

  Window().Sheet().SetCell(0, 1, "changed");
  view_.file_to_open = (folder_ / "race.xlsx").string();
  Window().OpenExcelFileClick();
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_EQ(Window().Sheet().Cell(0, 1), "Kari");
  EXPECT_EQ(Window().Sheet().Cell(6, 1), "17");
  EXPECT_EQ(Window().Sheet().ColCount(), 12);
  EXPECT_EQ(Window().Sheet().Cell(11, 0), "Sluttid");
}

// With no file_to_open set, the open dialog is cancelled: the edited heading in column 2 returns
// to "Klasse" while row 1's data stays.
TEST_F(WorkbookWindowTest, OpenCancelledRestoresTheHeadingsAndKeepsTheRows) {
  Window().Sheet().SetCell(2, 0, "edited heading");
  Window().OpenExcelFileClick();
  EXPECT_EQ(Window().Sheet().Cell(0, 1), "Kari");
  EXPECT_EQ(Window().Sheet().Cell(2, 0), "Klasse");
  EXPECT_TRUE(view_.errors.empty());
}

// A missing file gives exactly one error with the quoted path, and the sheet keeps its data.
TEST_F(WorkbookWindowTest, ErrorsOfOpenAndSaveReachTheErrorReport) {
  view_.file_to_open = (folder_ / "missing.xls").string();
  Window().OpenExcelFileClick();
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0], "Can't find the file \"" + (folder_ / "missing.xls").string() + "\"");
  EXPECT_EQ(Window().Sheet().Cell(0, 1), "Kari");

  // "no folder" does not exist, so each save below adds one error. For the XML save the message
  // already shows the name with ".xlm" added, so the extension is applied before the write fails.
  view_.file_to_save = (folder_ / "no folder" / "race.xls").string();
  Window().SaveAsExcelFileClick();
  ASSERT_EQ(view_.errors.size(), 2u);

  view_.file_to_save = (folder_ / "no folder" / "times").string();
  Window().SaveAsXmlFileClick();
  ASSERT_EQ(view_.errors.size(), 3u);
  EXPECT_EQ(view_.errors[2], "Cannot Create file " + (folder_ / "no folder" / "times.xlm").string());
}

// The cell text holds all four characters the XML must escape; the exported line is checked with
// its "\r\n" ending.
TEST_F(WorkbookWindowTest, SaveAsXmlWritesTheReadTimesTableWithTheXlmExtension) {
  Window().ReadTimes().SetCell(2, 1, "A&B<C> \"x\"");
  view_.file_to_save = (folder_ / "times").string();
  Window().SaveAsXmlFileClick();
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_EQ(view_.save_dialogs.back().default_extension, "xlm");
  const std::string xml = ReadAll(folder_ / "times.xlm");
  // The file must equal TableToXml's output for the read-times table and its headings, byte for
  // byte.
  EXPECT_EQ(xml, TableToXml(Window().ReadTimes(), ReadTimesHeadings()));
  EXPECT_NE(xml.find("<Text>A&amp;B&lt;C&gt; &quot;x&quot;</Text>\r\n"), std::string::npos);
  view_.file_to_save.reset();
  Window().SaveAsXmlFileClick();
  EXPECT_EQ(view_.save_dialogs.back().file_name, (folder_ / "times.xlm").string());
}

TEST_F(WorkbookWindowTest, Timer3AndTheCloseAutosaveIntoTheProgramsFolder) {
  const fs::path data = folder_ / "data";
  Window().Timer3Tick();
  EXPECT_FALSE(view_.autosave_indicator);
  EXPECT_EQ(SheetNames(data / "autosave.xls"), (std::vector<std::u16string>{u"LN40", u"Excel"}));
  EXPECT_FALSE(fs::exists(data / "autosave.bak"));
  const std::string first = ReadAll(data / "autosave.xls");

  Window().Sheet().SetCell(0, 1, "Siri");
  EXPECT_TRUE(Window().CloseRequested());  // cbautosave is checked
  EXPECT_EQ(ReadAll(data / "autosave.bak"), first);
  EXPECT_NE(ReadAll(data / "autosave.xls"), first);
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_TRUE(view_.messages.empty());
}

// A plain file named "data" makes every write under data/ fail; the autosave reports nothing and
// the window may still close.
TEST_F(WorkbookWindowTest, AutosaveIntoAFolderThatCannotBeWrittenShowsNothing) {
  fs::remove_all(folder_ / "data");
  std::ofstream(folder_ / "data") << "a file where the folder should be";
  Window().Timer3Tick();
  EXPECT_FALSE(view_.autosave_indicator);
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_TRUE(view_.messages.empty());
  EXPECT_TRUE(Window().CloseRequested());
}

// Reader messages keep arriving over a pseudo-terminal while the event thread writes large
// autosaves: the serial line buffers them meanwhile, and every one reaches the table and
// is acknowledged.
TEST_F(WorkbookWindowTest, NoReaderMessageIsLostWhileAutosavesRun) {
  // A large runner sheet and read-times table, so each autosave takes a while.
  TGridTable& sheet = Window().Sheet();
  // Row 0 holds headings, so runners fill rows 1 to 3000 with a number in column 6, a second
  // number in column 7 and a time in column 8.
  sheet.SetRowCount(3001);
  for (int row = 1; row <= 3000; ++row) {
    sheet.SetCell(0, row, "Runner " + std::to_string(row));
    sheet.SetCell(6, row, std::to_string(row));
    sheet.SetCell(7, row, std::to_string(100000 + row));
    sheet.SetCell(8, row, "10:00:00");
  }
  TGridTable& times = Window().ReadTimes();
  // Rows 2 to 8001 are filled, so rows_before is 8002 and the first message must land in row 8002.
  times.SetRowCount(8002);
  for (int row = 2; row < 8002; ++row) {
    times.SetCell(0, row, std::to_string(row - 1));
    times.SetCell(4, row, "10:12:34");
    times.SetCell(5, row, "A01001234012:34.567\r");
  }
  const int rows_before = times.RowCount();

  int master = -1, slave = -1;
  char name[256] = {};
  // openpty returns both ends and the slave's path in name. Raw mode turns off echo and input
  // translation, so the "\r" ending each message reaches the reader unchanged.
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios raw{};
  tcgetattr(master, &raw);
  cfmakeraw(&raw);
  tcsetattr(master, TCSANOW, &raw);
  // Only the path is kept for the controller to open; the test talks through the master end alone.
  close(slave);
  // The pseudo-terminal becomes the only listed device, so StartUpRoutine finds it and connects.
  ports_.devices = {{name, "usb:VID_0403&PID_6001"}};
  fs::create_directories(folder_ / "vexa");
  // Written before StartUpRoutine so startup reads this setting.
  std::ofstream(folder_ / "vexa" / "ln40util.conf") << "cbtidel=dword:0\n";
  Window().StartUpRoutine();
  ASSERT_TRUE(Window().Link().Connected());

  // The reader: one message every millisecond, start numbers 1 to 400; its acknowledgements
  // are read as they come.
  constexpr int kMessages = 400;
  // Shared between threads: acks carries the reader's final count, and done tells the event loop
  // the reader has finished.
  std::atomic<int> acks{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[256];
    std::string received;
    // The reader starts on a line that has been quiet since the port opened for longer than
    // its first message takes at 1200 baud, so that message is known to be whole.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int n = 1; n <= kMessages; ++n) {
      char number[8];
      // "%04d" pads to four digits: n=7 gives "0007" and the line "A01000007012:34.567\r", shaped
      // like the seeded column-5 text.
      std::snprintf(number, sizeof number, "%04d", n);
      const std::string line = std::string("A0100") + number + "012:34.567\r";
      // A short or failed write ends the sending, and the checks below then show the shortfall.
      if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // After each message, acknowledgements are drained without blocking, then blocking mode is
      // restored for the next write.
      const int flags = fcntl(master, F_GETFL);
      fcntl(master, F_SETFL, flags | O_NONBLOCK);
      for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) received.append(buffer, got);
      fcntl(master, F_SETFL, flags);
      // The first message came alone on a quiet line; the next waits for its acknowledgement,
      // so that it is not taken into the same block.
      if (n == 1) {
        // Waits up to 2 seconds per poll until at least 2 bytes, one "+\r" acknowledgement, have
        // arrived.
        pollfd in{master, POLLIN, 0};
        while (received.size() < 2 && ::poll(&in, 1, 2000) > 0) {
          const ssize_t got = read(master, buffer, sizeof buffer);
          if (got <= 0) break;
          received.append(buffer, got);
        }
      }
    }
    // Each acknowledgement is two bytes, so 800 bytes means all 400 arrived; the 20-second
    // deadline bounds the wait otherwise.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    while (received.size() < 2u * kMessages && std::chrono::steady_clock::now() < deadline) {
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) received.append(buffer, got);
      else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int count = 0;
    // Counts "+\r" occurrences without overlap by resuming two characters past each match.
    for (std::size_t at = received.find("+\r"); at != std::string::npos; at = received.find("+\r", at + 2)) ++count;
    acks = count;
    done = true;
  });

  // The event thread: handles what the link hands over and autosaves over and over.
  int autosaves = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The loop runs until all 400 rows exist and the reader has finished, or until 30 seconds pass.
  while ((times.RowCount() < rows_before + kMessages || !done) && std::chrono::steady_clock::now() < deadline) {
    loop_.RunFor(std::chrono::milliseconds(2));
    // At most five autosaves, each only while rows are still missing, so every one overlaps
    // incoming messages.
    if (autosaves < 5 && times.RowCount() < rows_before + kMessages) {
      Window().Timer3Tick();
      ++autosaves;
    }
  }
  reader.join();
  EXPECT_GE(autosaves, 1);
  // Exactly 400 new rows proves no message was lost or duplicated.
  EXPECT_EQ(times.RowCount(), rows_before + kMessages);
  EXPECT_EQ(acks.load(), kMessages);
  for (int n = 1; n <= kMessages; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", n);
    // Message n lands in row rows_before - 1 + n: n=1 goes to row 8002, the first row after the
    // seeded ones, so order is kept too.
    ASSERT_EQ(times.Cell(5, rows_before - 1 + n), std::string("A0100") + number + "012:34.567\r") << n;
  }
  EXPECT_EQ(SheetNames(folder_ / "data" / "autosave.xls"), (std::vector<std::u16string>{u"LN40", u"Excel"}));
  Window().Link().SetConnected(false);
  close(master);
}

}  // namespace
}  // namespace ln40
