// The workbook buttons of the real window: "Save as excel file", "Save as XML file" and
// "Open excel file" through their file dialogs, the default extension added to a typed
// name, the last name shown again, and an open error in the standard error box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <filesystem>
#include <fstream>

#include "gui_test_support.h"
#include "link/discovery_sysfs.h"
#include "main_window.h"
#include "xls/xls_file.h"

namespace ln40::gui {
namespace {

namespace fs = std::filesystem;
using testing::App;
using testing::WaitFor;

using testing::ModalAnswers;

class WorkbookButtonsTest : public ::testing::Test {
 protected:
  // Each process gets its own folder under the temporary directory, named with its process id, so
  // parallel runs do not share files; removing it first starts every test from an empty folder.
  WorkbookButtonsTest() : folder_(fs::temp_directory_path() / ("ln40wbbuttons" + std::to_string(::getpid()))) {
    App();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    WindowSetup setup;
    // The data folder is passed with a trailing slash, and the settings file is placed inside the
    // same temporary folder.
    setup.data_folder = folder_.string() + "/";
    setup.settings_path = (folder_ / "vexa" / "ln40util.conf").string();
    setup.locale = Locale::WorkedExample();
    // A fixed clock makes any time the window reads the same on every run.
    setup.clock = std::make_unique<FixedClock>(46364.5);
    // Device discovery is pointed at a path inside the test folder that is never created.
    setup.devices = std::make_unique<SysfsSerialDevices>((folder_ / "no-sysfs").string(), "");
    window_ = std::make_unique<MainWindow>(std::move(setup));
    window_->show();
    auto* label = window_->findChild<QLabel*>(QStringLiteral("Label4"));
    // The constructor waits until Label4 shows the log file path, taken as the sign that the
    // window has finished starting, before any test clicks.
    EXPECT_TRUE(WaitFor([label] { return label->text().startsWith(QStringLiteral("Logfile path:")); }));
  }
  ~WorkbookButtonsTest() override {
    // The window is destroyed before its folder is removed.
    window_.reset();
    fs::remove_all(folder_);
  }

  void Click(const char* button, std::deque<ModalAnswers::Handler> handlers) {
    auto* tool = window_->findChild<QToolButton*>(QString::fromLatin1(button));
    // ASSERT_NE ends only this helper, not the test, when no tool button has that object name.
    ASSERT_NE(tool, nullptr);
    // The answers are set up before the click because the dialogs it opens are modal and run
    // inside click(); the handlers are listed in the order the dialogs are expected, and
    // AllAnswered fails the test when one was never used.
    ModalAnswers answers(std::move(handlers));
    tool->click();
    EXPECT_TRUE(answers.AllAnswered());
  }

  // Checks the dialog, then types `name` in the window's folder (or cancels for "").
  ModalAnswers::Handler Answer(const QString& title, const QStringList& filters, QFileDialog::AcceptMode mode,
                               const std::string& name, const std::string& shown = "") {
    // The handler runs later, while the dialog is open and after Answer has returned, so every
    // argument is captured by value; references to them would no longer be valid.
    return [=, this](QWidget& widget) {
      auto* dialog = qobject_cast<QFileDialog*>(&widget);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), title);
      EXPECT_EQ(dialog->nameFilters(), filters);
      EXPECT_EQ(dialog->acceptMode(), mode);
      if (mode == QFileDialog::AcceptSave) {
        // Save dialogs must be set not to ask before overwriting.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
      }
      // `shown` checks the file the dialog already selects when it opens, which is the name chosen
      // last.
      if (!shown.empty()) {
        EXPECT_EQ(dialog->selectedFiles().value(0).toStdString(), shown);
      }
      if (name.empty()) {
        dialog->reject();
        return;
      }
      // The directory is set first, so that a bare typed name such as "race" ends up in the test
      // folder.
      dialog->setDirectory(QString::fromStdString(folder_.string()));
      EXPECT_TRUE(testing::TypeFileName(*dialog, QString::fromStdString(name))) << name;
    };
  }

  // The grid held by the window's controller; cells are addressed by column, then row, with row 0
  // the header.
  TGridTable& Sheet() { return window_->Controller().Sheet(); }

  fs::path folder_;
  std::unique_ptr<MainWindow> window_;
};

// The first save filter is the one in effect unless a test picks another, and it decides the
// extension added to a typed name: "race" becomes race.xls.
const QStringList kExcelSaveFilters = {"Excel 97-2003 (*.xls)", "Excel workbook (*.xlsx)", "All files (*)"};
const QStringList kExcelOpenFilters = {"Excel file (*.xls *.xlsx *.xlsm)", "All (*)"};

TEST_F(WorkbookButtonsTest, SaveTypedWithoutExtensionThenOpenAgain) {
  Sheet().SetCell(0, 1, "Kari");
  Sheet().SetCell(6, 1, "17");
  // Cell (0, 1) is column 0 of the first row under the header.
  Click("SpeedButton2", {Answer("Save as excel sheet", kExcelSaveFilters, QFileDialog::AcceptSave, "race")});
  const fs::path saved = folder_ / "race.xls";
  ASSERT_TRUE(fs::exists(saved));
  TXLSFile book;
  book.OpenFile(saved.string());
  // Sheet numbers start at 1.
  EXPECT_EQ(book.SheetCount(), 2);
  EXPECT_EQ(book.SheetName(1), u"LN40");
  EXPECT_EQ(book.SheetName(2), u"Excel");

  Sheet().SetCell(0, 1, "changed");
  Click("SpeedButton17", {Answer("Open excel file", kExcelOpenFilters, QFileDialog::AcceptOpen, saved.string())});
  EXPECT_EQ(Sheet().Cell(0, 1), "Kari");
  // After opening, column 11 of the header row reads Sluttid.
  EXPECT_EQ(Sheet().Cell(11, 0), "Sluttid");

  // Both dialogs show the name chosen last; cancelling changes nothing.
  Click("SpeedButton2",
        {Answer("Save as excel sheet", kExcelSaveFilters, QFileDialog::AcceptSave, "", saved.string())});
  // Both dialogs are cancelled, so neither a save nor an open takes place.
  Click("SpeedButton17",
        {Answer("Open excel file", kExcelOpenFilters, QFileDialog::AcceptOpen, "", saved.string())});
  // Still the value the earlier open loaded, not "changed".
  EXPECT_EQ(Sheet().Cell(0, 1), "Kari");
}

TEST_F(WorkbookButtonsTest, TheExcelWorkbookFilterSavesAnXlsxFile) {
  Sheet().SetCell(0, 1, "Kari");
  // This handler picks the second filter before the usual checks and the typed name.
  Click("SpeedButton2", {[this](QWidget& widget) {
          auto* dialog = qobject_cast<QFileDialog*>(&widget);
          ASSERT_NE(dialog, nullptr);
          dialog->selectNameFilter(QStringLiteral("Excel workbook (*.xlsx)"));
          // Answer builds a handler, and it is called at once on the same dialog.
          Answer("Save as excel sheet", kExcelSaveFilters, QFileDialog::AcceptSave, "race")(widget);
        }});
  ASSERT_TRUE(fs::exists(folder_ / "race.xlsx"));
  // The chosen filter's extension replaces the default one.
  EXPECT_FALSE(fs::exists(folder_ / "race.xls"));
  Sheet().SetCell(0, 1, "changed");
  Click("SpeedButton17", {Answer("Open excel file", kExcelOpenFilters, QFileDialog::AcceptOpen,
                                 (folder_ / "race.xlsx").string())});
  EXPECT_EQ(Sheet().Cell(0, 1), "Kari");
}

TEST_F(WorkbookButtonsTest, XmlTypedWithoutExtensionGetsXlm) {
  Click("SpeedButton5", {Answer("Save as xml file", {"XML file (*.xml)", "All files (*)"}, QFileDialog::AcceptSave,
                                "times")});
  // With no extension typed, the XML button's file gets .xlm, not .xml.
  EXPECT_TRUE(fs::exists(folder_ / "times.xlm"));
  std::ifstream in(folder_ / "times.xlm", std::ios::binary);
  std::string first;
  std::getline(in, first);
  // getline stops only at \n, so the trailing \r shows that the file uses CR LF line ends.
  EXPECT_EQ(first, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r");
}

TEST_F(WorkbookButtonsTest, AnOpenErrorShowsTheStandardErrorBox) {
  // A file with the workbook extension but plain text content.
  std::ofstream(folder_ / "notes.xls") << "not a workbook";
  Sheet().SetCell(0, 1, "Kari");
  QString shown;
  // Two handlers: first the file dialog, then the error box that the failed open shows.
  Click("SpeedButton17", {Answer("Open excel file", kExcelOpenFilters, QFileDialog::AcceptOpen,
                                 (folder_ / "notes.xls").string()),
                          [&shown](QWidget& widget) {
                            auto* box = qobject_cast<QMessageBox*>(&widget);
                            ASSERT_NE(box, nullptr);
                            shown = box->text();
                            // Clicking OK closes the modal box, so click() can return.
                            box->button(QMessageBox::Ok)->click();
                          }});
  EXPECT_FALSE(shown.isEmpty());
  // The failed open leaves the sheet as it was.
  EXPECT_EQ(Sheet().Cell(0, 1), "Kari");
}

}  // namespace
}  // namespace ln40::gui
