/*
 * MainWindow is the Qt window of the station. It builds a toolbar, four pages (two grids over the
 * controller's read-times and runner-sheet tables, a help text and a setup page), an options
 * panel, a warning strip and a status area. Each user action goes through Run into a
 * MainWindowController, which holds the rules. The controller in turn calls back into this window
 * through the view methods below: pages, options, dialogs, port list, status and live-results
 * display. The constructor must create the controller before building the widgets, because the
 * grids are built on its tables. The start-up routine waits for the first show, and the destructor
 * unhooks the grids before the controller and the key handlers go.
 */
#include "main_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "about_box.h"
#include "app/settings_store.h"
#include "com_setup_dialog.h"
#include "find_dialog.h"
#include "grid_model.h"
#include "grid_view.h"
#include "help_text.h"
#include "html_settings_dialog.h"
#include "icons.h"
#include "qt_print_host.h"
#include "qr_code_image.h"
#include "qt_text.h"
#include "system_clipboard.h"
#include "text/date_time.h"
#include "text/error.h"

namespace ln40::gui {

namespace {

constexpr int kToolbarHeight = 41;
constexpr int kToolButtonSize = 33;
constexpr int kStatusAreaHeight = 31;
constexpr int kOptionsPanelWidth = 135;
constexpr int kSetupButtonWidth = 193;
constexpr int kSetupButtonHeight = 48;
// The status note clears this many seconds after the last ShowStatus; BuildStatusArea sets the
// timer from it.
constexpr int kStatusNoteSeconds = 20;
// The live results' box beside the Setup page's buttons, and the largest QR code in it: about
// 4 cm on a screen, four pixels a module for an IPv4 address.
constexpr int kLiveResultsPanelWidth = 184;
// With the panel's 6-pixel margins on each side, 172 of the panel's 184 pixels remain, so a
// 164-pixel code fits unscaled.
constexpr int kLiveResultsQrCodeSide = 164;
// This is only the upper bound; ShowLargeQrCode shrinks it to the screen's available height less
// 200.
constexpr int kLargeQrCodeSide = 600;
// The longest entry the port list shows in full when closed.
constexpr const char* kWidestPortEntry = "/dev/ttyUSB0 Vexa USB LN40 ";

// The width a combo box needs to show `text` whole, with its frame and arrow in the style.
int ComboBoxWidthFor(const QComboBox& box, const QString& text) {
  // The style needs an option filled from the box itself (font, state, direction) to size it as it
  // is drawn.
  QStyleOptionComboBox option;
  option.initFrom(&box);
  // The content is the text's advance by its font height; sizeFromContents adds the frame and
  // drop-down arrow to it.
  const QSize content(box.fontMetrics().horizontalAdvance(text), box.fontMetrics().height());
  return box.style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, &box).width();
}

// Flat tabs: the page control's tabs look like flat buttons, the current one pressed.
const char* const kFlatTabs =
    "QTabWidget::pane { border: 0; }"
    "QTabBar::tab { border: 1px solid transparent; border-radius: 3px; padding: 3px 10px; margin: 2px 1px; }"
    "QTabBar::tab:hover { border-color: palette(mid); }"
    "QTabBar::tab:selected { border-color: palette(dark); background: palette(midlight); }";

// The reader nulltime's mask: an optional first hour digit, five required digits and the
// two separators fixed in place, blanks shown as "_".
QString NulltimeMask(char time_separator) {
  QString separator = ToQt(std::string(1, time_separator));
  static const QString kMaskSpecials = QStringLiteral("AaNnXx90Dd#HhBb><!;[]{}\\");
  // A separator that is itself a mask character gets a backslash so that it stays literal. A ':'
  // is used as it is, giving "09:99:99;_"; an 'h' would become "\h".
  if (kMaskSpecials.contains(separator)) separator.prepend(QLatin1Char('\\'));
  return QStringLiteral("09") + separator + QStringLiteral("99") + separator + QStringLiteral("99;_");
}

// The panels at the edges hold long captions in little room: a point smaller.
QFont SmallFont(QFont font) {
  // A font set in pixels reports no point size (-1) and is returned unchanged. Otherwise the font
  // loses one point but never goes below 7: 9 pt becomes 8, and 7.5 pt becomes 7.
  if (font.pointSizeF() > 0) font.setPointSizeF(std::max(7.0, font.pointSizeF() - 1.0));
  return font;
}

QLabel* BoldLabel(const QString& text, QWidget* parent) {
  // The parent owns the label; only its font is changed, to bold.
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

// settings_ is opened in the initializer list from setup_.settings_path, which is why setup_ must
// be moved in before it. timers_ reports a timer's exception through ShowError, because timer
// callbacks do not pass through Run.
MainWindow::MainWindow(WindowSetup setup, QWidget* parent)
    : QWidget(parent),
      events_(this),
      timers_(this, [this](const std::exception& error) { ShowError(error.what()); }),
      setup_(std::move(setup)),
      settings_(std::make_unique<TSettingsFile>(setup_.settings_path)) {
  // The controller holds this window as its view and references to the events, timers, clock,
  // settings and devices. It has to exist before BuildPages, which asks it for the ReadTimes and
  // Sheet tables.
  controller_ = std::make_unique<MainWindowController>(*this, events_, timers_, *setup_.clock, setup_.locale,
                                                       setup_.data_folder, *settings_, *setup_.devices);
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kWindowCaption));
  setWindowIcon(AppIcon());
  resize(758, 476);
  move(227, 178);

  // From the top: toolbar, then the pages, which take all spare height, with the fixed-width
  // options panel to their right, then the warning strip and the status area.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(BuildToolbar());
  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  middle->addWidget(BuildPages(), 1);
  middle->addWidget(BuildOptionsPanel());
  layout->addLayout(middle, 1);
  // A warning that stays, the whole width above the status area, until its cause is gone
  // (the journal cannot be written).
  warning_ = new QLabel(this);
  // It stays hidden until ShowWarning is called with non-empty text.
  warning_->setObjectName(QStringLiteral("Warning"));
  warning_->setStyleSheet(QStringLiteral("color: white; background: #b00000; font-weight: bold; padding: 3px 6px;"));
  warning_->setWordWrap(true);
  warning_->hide();
  layout->addWidget(warning_);
  layout->addWidget(BuildStatusArea());

  // The about box opens links through OpenUrl inside Run, so a browser that cannot start ends in
  // the error box rather than an exception in Qt's event loop.
  about_ = new AboutBox([this](const std::string& url) { Run([this, url] { OpenUrl(url); }); }, this);
  // The find dialog keeps its search state in find_state_, which belongs to this window and so
  // lasts across openings, and it runs its commands through Run.
  find_dialog_ = new FindTextDialog(find_state_, [this](const std::function<void()>& command) { Run(command); }, this);
}

MainWindow::~MainWindow() {
  // The views outlive the key handlers and the tables (they are children, destroyed after
  // the members): an open cell editor would write into a table that is gone.
  for (GridView* view : {sheet_view_, read_times_view_}) {
    // Any text in an open cell editor is discarded here, not written, because the tables may
    // already be half torn down.
    view->DiscardEditing();
    // The view's pointer to the key handler is cleared, since sheet_keys_ and read_times_keys_ are
    // member unique_ptrs freed before the child views.
    view->SetKeyHandler(nullptr);
  }
  // The controller's destruction closes the link and switches Timer1 off through the view.
  controller_.reset();
}

void MainWindow::SearchForData() {
  // The Excel timing page searches the runner sheet; every other page, Help and Setup included,
  // searches the read times.
  find_dialog_->OpenOn(CurrentPage() == page::kExcelTiming ? sheet_view_ : read_times_view_);
}

void MainWindow::BindKeys() {
  // The clipboard must outlive both key handlers, which are given a reference to it.
  clipboard_ = std::make_unique<SystemTextClipboard>();
  // Commands started from either grid pass through Run, with its error box and its live-page
  // notice.
  const CommandRunner run = [this](const std::function<void()>& command) { Run(command); };

  sheet_keys_ = std::make_unique<GridKeyHandler>(controller_->Sheet(), RunnerSheetNavigation(), *clipboard_);
  // A row inserted with INS gets the previous class.
  sheet_keys_->SetInsertedRowNotice([this](int row) { controller_->SheetRowInsertedByKey(row); });
  PasteOptions paste;
  // Pasted numbers are formatted with two decimals to match the sheet.
  paste.floatDecimals = 2;  // the sheet's float format, "%.2f"
  // The default year comes from the clock once, when the keys are bound, not at each paste.
  paste.defaultYear = DecodeDate(setup_.clock->Now()).year;
  sheet_keys_->SetPasteOptions(paste);
  sheet_view_->SetKeyHandler(sheet_keys_.get());
  sheet_view_->SetCommandRunner(run);
  // In the sheet, Tab moves from cell to cell; in the read times, where tab navigation is off, Tab
  // moves focus out of the grid.
  sheet_view_->setTabKeyNavigation(true);
  // A runner matched to a message is shown where the sheet found it.
  sheet_view_->SetFollowsCurrentCell(true);

  read_times_keys_ = std::make_unique<GridKeyHandler>(controller_->ReadTimes(), ReadTimesNavigation(), *clipboard_);
  read_times_view_->SetKeyHandler(read_times_keys_.get());
  read_times_view_->SetCommandRunner(run);
  read_times_view_->setTabKeyNavigation(false);
  // The read-times grid keeps the newest row in view as times arrive.
  read_times_view_->SetFollowsNewestRow(true);
}

void MainWindow::BindZoom() {
  // Each shortcut is a child of this window, so it works anywhere in the window and lasts as long
  // as the window does.
  const auto bind = [this](const QKeySequence& keys, const std::function<void()>& zoom) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, zoom);
  };
  // Only the step count is captured; grid_zoom_ is read when the shortcut fires, so each press
  // steps from the zoom in force at that moment.
  const auto step = [this](int steps) { return [this, steps] { SetGridZoom(ZoomAfterSteps(grid_zoom_, steps)); }; };
  bind(QKeySequence::ZoomIn, step(1));
  // Ctrl+= is bound as well, for the plus key pressed without Shift.
  bind(QKeySequence(Qt::CTRL | Qt::Key_Equal), step(1));  // the plus key without Shift
  bind(QKeySequence::ZoomOut, step(-1));
  // Ctrl+0 resets the zoom to 100 percent.
  bind(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { SetGridZoom(100); });
  for (GridView* view : {read_times_view_, sheet_view_}) {
    // Zoom requests from either grid go through SetGridZoom, so both grids always share one zoom.
    connect(view, &GridView::zoomStepRequested, this,
            [this](int steps) { SetGridZoom(ZoomAfterSteps(grid_zoom_, steps)); });
  }
  // The stored zoom is set on the views directly, not through SetGridZoom, so starting up does not
  // write it back to the settings.
  grid_zoom_ = ReadGridZoom(*settings_);
  for (GridView* view : {read_times_view_, sheet_view_}) view->SetZoom(grid_zoom_);
}

void MainWindow::SetGridZoom(int percent) {
  // An unchanged percent does nothing, with no view update and no settings write: for example
  // Ctrl+0 while already at 100.
  if (percent == grid_zoom_) return;
  grid_zoom_ = percent;
  for (GridView* view : {read_times_view_, sheet_view_}) view->SetZoom(grid_zoom_);
  try {
    // The zoom is applied to the views before this write, so a write failure leaves the new zoom
    // on screen.
    WriteGridZoom(*settings_, grid_zoom_);
  } catch (const std::exception& error) {
    // The zoom still applies; only keeping it for the next start failed.
    ShowStatus(error.what());
  }
}

// Only exceptions derived from std::exception are caught and shown; anything else propagates.
// TablesEditedInWindow is called after a failure too, since a command may change tables before it
// throws. The null check covers calls that arrive after the destructor has reset controller_.
void MainWindow::Run(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    ShowError(error.what());
  }
  // The live pages follow what a command from the window changed (a no-op while they are off).
  if (controller_) controller_->TablesEditedInWindow();
}

// The buttons are fixed 33-pixel squares with 24-pixel icons. A null icon leaves the caption to
// the caller (XML, IOF), and an empty command leaves the button unconnected.
QToolButton* MainWindow::AddToolButton(QBoxLayout* layout, const char* name, const char* hint, const char* icon,
                                       std::function<void()> command) {
  auto* button = new QToolButton(this);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(QString::fromLatin1(hint));
  button->setAutoRaise(true);
  button->setFixedSize(kToolButtonSize, kToolButtonSize);
  button->setIconSize(QSize(24, 24));
  // Clicking a toolbar button leaves keyboard focus in the grid or cell editor.
  button->setFocusPolicy(Qt::NoFocus);
  if (icon) button->setIcon(ToolIcon(QString::fromLatin1(icon)));
  // Commands whose features come later are present with their hints and do nothing yet.
  if (command) connect(button, &QToolButton::clicked, this, [this, command] { Run(command); });
  layout->addWidget(button);
  return button;
}

QWidget* MainWindow::BuildToolbar() {
  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("Panel1"));
  bar->setFixedHeight(kToolbarHeight);
  bar->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(3, 3, 4, 3);
  row->setSpacing(0);

  const auto later = std::function<void()>();
  AddToolButton(row, "SpeedButton1", "Close", "close", [this] { close(); });
  AddToolButton(row, "SpeedButton2", "Save as excel file", "save-excel",
                [this] { controller_->SaveAsExcelFileClick(); });
  AddToolButton(row, "SpeedButton3", "Print ", "print", [this] { controller_->PrintClick(); });
  AddToolButton(row, "SpeedButton4", "Save as html file", "html", [this] { controller_->SaveAsHtmlFileClick(); });
  QToolButton* xml = AddToolButton(row, "SpeedButton5", "Save as XML file", nullptr,
                                   [this] { controller_->SaveAsXmlFileClick(); });
  // The XML button shows text instead of an icon; its bold font is reused for the IOF button.
  xml->setText(QStringLiteral("XML"));
  QFont bold = xml->font();
  bold.setBold(true);
  xml->setFont(bold);
  AddToolButton(row, "SpeedButton8", "Serial port properties", "serial",
                [this] { controller_->SerialPortPropertiesClick(); });
  AddToolButton(row, "SpeedButton9", "Get data again", "get-again", [this] { controller_->GetDataAgainClick(); });
  QToolButton* start_stop = AddToolButton(row, "SpeedButton10", "Start/stop comunication", "start-stop",
                                          [this] { controller_->StartStopClick(); });
  QToolButton* search = AddToolButton(row, "SpeedButton11", "Search for readers (LN20 / LN40)", "search-readers",
                                      [this] { controller_->SearchReadersClick(); });
  // Start/stop and search latch: pressing one leaves it down and releases the other.
  auto* latch = new QButtonGroup(bar);
  // In an exclusive group, checking one of the two buttons unchecks the other.
  latch->setExclusive(true);
  for (QToolButton* button : {start_stop, search}) {
    button->setCheckable(true);
    latch->addButton(button);
  }
  AddToolButton(row, "SpeedButton12", "Mail log og excel file", "mail", [this] { controller_->MailClick(); });
  AddToolButton(row, "SpeedButton19", "Print startlist", "start-list", [this] { controller_->PrintStartListClick(); });
  AddToolButton(row, "SpeedButton14", "Print result list", "result-list",
                [this] { controller_->PrintResultListClick(); });
  AddToolButton(row, "SpeedButton17", "Open excel file", "open-excel",
                [this] { controller_->OpenExcelFileClick(); });
  AddToolButton(row, "SpeedButton6", "Get data from klubben online", "klubben",
                [this] { controller_->GetDataFromKlubbenOnlineClick(); });
  // IOF XML beside the club system's entry import: one button whose menu holds its commands.
  QToolButton* iof = AddToolButton(row, "IofXml", "IOF XML", nullptr, {});
  // The IOF button has no clicked handler; InstantPopup opens its menu on any press.
  iof->setText(QStringLiteral("IOF"));
  iof->setFont(bold);
  iof->setPopupMode(QToolButton::InstantPopup);
  auto* iof_menu = new QMenu(iof);
  // Menu actions do not go through AddToolButton, so each one wraps its command in Run itself.
  iof_menu->addAction(QStringLiteral("Import IOF XML (entries or start list)"), this,
                      [this] { Run([this] { controller_->ImportIofXmlClick(); }); });
  iof_menu->addAction(QStringLiteral("Export IOF XML start list"), this,
                      [this] { Run([this] { controller_->ExportIofStartListClick(); }); });
  iof_menu->addAction(QStringLiteral("Export IOF XML results"), this,
                      [this] { Run([this] { controller_->ExportIofResultsClick(); }); });
  iof->setMenu(iof_menu);
  AddToolButton(row, "SpeedButton7", "Search for data", "search-data", [this] { SearchForData(); });
  AddToolButton(row, "SpeedButton13", "Assign startnumbers and starttime", "assign",
                [this] { controller_->AssignStartNumbersClick(); });

  port_list_ = new QComboBox(bar);
  port_list_->setObjectName(QStringLiteral("ComboBox1"));
  // The field is at least six characters and 90 pixels wide, and it takes the toolbar's spare
  // width through stretch 1.
  port_list_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  port_list_->setMinimumContentsLength(6);
  port_list_->setMinimumWidth(90);
  // The field takes what the toolbar leaves it, so the window keeps its width; the drop-down
  // list is wide enough for a whole entry.
  port_list_->view()->setMinimumWidth(ComboBoxWidthFor(*port_list_, QString::fromLatin1(kWidestPortEntry)));
  // The port list takes focus only on a click, so Tab never lands on it.
  port_list_->setFocusPolicy(Qt::ClickFocus);
  // activated fires only on a user's choice. A SelectPortListEntry from the controller does not
  // reach PortListChosen.
  connect(port_list_, &QComboBox::activated, this,
          [this](int index) { Run([this, index] { controller_->PortListChosen(index); }); });
  row->addSpacing(4);
  row->addWidget(port_list_, 1);
  row->addSpacing(4);

  auto* com_ports = new QPushButton(QStringLiteral("COM ports"), bar);
  com_ports->setObjectName(QStringLiteral("ComPorts"));
  // The button is fixed at 75 by 25 and aligned to the top right of the 41-pixel toolbar.
  com_ports->setFixedSize(75, 25);
  connect(com_ports, &QPushButton::clicked, this, [this] { Run([this] { controller_->ComPortsClick(); }); });
  row->addWidget(com_ports, 0, Qt::AlignTop | Qt::AlignRight);
  return bar;
}

QWidget* MainWindow::BuildPages() {
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("PageControl1"));
  // Document mode drops the frame around the pages; the style sheet and the hidden base line give
  // the flat look.
  pages_->setDocumentMode(true);
  pages_->setStyleSheet(QString::fromLatin1(kFlatTabs));
  pages_->tabBar()->setDrawBase(false);
  pages_->tabBar()->setFocusPolicy(Qt::NoFocus);

  // Both colours are copied from the palette once, here; a later palette change does not reach the
  // grids' bands.
  const QColor tooltip_band = QToolTip::palette().color(QPalette::ToolTipBase);
  const QColor window_band = palette().color(QPalette::Base);

  read_times_model_ = new GridTableModel(controller_->ReadTimes(), this);
  read_times_model_->SetBands(tooltip_band, window_band);
  read_times_view_ = new GridView(read_times_model_, this);
  read_times_view_->setObjectName(QStringLiteral("StringGrid1"));
  // A right-click on a heading groups by that column (on "#": ungroups).
  read_times_view_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(read_times_view_->horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // logicalIndexAt gives -1 beyond the last column, and such a click is ignored. A heading click
    // is passed as row 0.
    const int col = read_times_view_->horizontalHeader()->logicalIndexAt(at);
    if (col >= 0) Run([this, col] { controller_->ReadTimesRightClick(0, col); });
  });
  read_times_view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(read_times_view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A click on empty grid space gives an invalid index and does nothing. A valid view row is
    // converted with TableRow, because the controller works in table rows.
    const QModelIndex index = read_times_view_->indexAt(at);
    if (!index.isValid()) return;
    Run([this, index] {
      // The index is captured by value and only read inside Run, which runs at once.
      controller_->ReadTimesRightClick(GridTableModel::TableRow(index.row()), index.column());
    });
  });

  sheet_model_ = new GridTableModel(controller_->Sheet(), this);
  sheet_model_->SetBands(tooltip_band, window_band);
  sheet_view_ = new GridView(sheet_model_, this);
  sheet_view_->setObjectName(QStringLiteral("StringGrid2"));
  sheet_view_->setToolTip(
      QStringLiteral("Press INS to manually enter data or select Open excel or import from klubben online to fill "
                     "this grid with data"));
  // Each end of an edit runs the net-time rule with the edited row as the current row.
  connect(sheet_view_->Delegate(), &GridDelegate::editingEnded, this, [this](int row, int col) {
    // The table's current column and row are set to the edited cell before SheetEditingDone,
    // because the controller's rule reads the current position.
    Run([this, row, col] {
      TGridTable& sheet = controller_->Sheet();
      sheet.SetCol(col);
      sheet.SetRow(GridTableModel::TableRow(row));
      controller_->SheetEditingDone(GridTableModel::TableRow(row));
    });
  });
  // The sheet menu, key handlers and zoom all need both grid views, which exist from this point
  // on.
  BuildSheetMenu();
  BindKeys();
  BindZoom();

  help_ = new QTextEdit(this);
  help_->setObjectName(QStringLiteral("RichEdit1"));
  help_->setAcceptRichText(false);
  // The help text is plain text, one line for each HelpLines entry.
  help_->setPlainText(HelpLines().join(QLatin1Char('\n')));

  // The tab positions follow this order, and the page:: indices used by SelectPage, CurrentPage
  // and SearchForData are positions in it.
  pages_->addTab(read_times_view_, QStringLiteral("Read times"));
  pages_->addTab(sheet_view_, QStringLiteral("Excel timing"));
  pages_->addTab(help_, QStringLiteral("Help"));
  pages_->addTab(BuildSetupPage(), QStringLiteral("Setup"));
  // The window opens on Setup. This runs before currentChanged is connected, so it does not reach
  // PageTabClicked.
  pages_->setCurrentIndex(page::kSetup);

  // Any change of page by the user (a click on a tab, the keyboard) shows the options panel.
  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
    // SelectPage sets selecting_page_, so a page change made by the controller does not come back
    // to it as a tab click. An index of -1 means there is no page.
    if (selecting_page_ || index < 0) return;
    Run([this, index] { controller_->PageTabClicked(index); });
  });
  return pages_;
}

void MainWindow::BuildSheetMenu() {
  auto* menu = new QMenu(sheet_view_);
  menu->setObjectName(QStringLiteral("PopupMenu1"));
  // The standard edit commands act on the focused edit field, the sheet's cell editor;
  // with no cell being edited they act on the sheet as their keys do.
  const auto grid_key = [this](GridKey key) {
    // The key handler receives a Ctrl+key event, so Copy with no cell being edited acts on the
    // sheet as Ctrl+C does.
    return [this, key] {
      GridKeyEvent event;
      event.key = key;
      event.ctrl = true;
      sheet_view_->RunKey(event);
    };
  };
  // One menu entry: its object name, its caption with an & marking the accelerator, its shortcut,
  // a "tip|status" hint, and its actions on a cell editor and on the sheet.
  struct EditCommand {
    const char* name;
    const char* text;
    QKeySequence::StandardKey key;
    const char* hint;
    std::function<void(QLineEdit&)> on_editor;
    std::function<void()> on_sheet;
  };
  // Undo acts only inside a cell editor; on the sheet it does nothing.
  const EditCommand commands[] = {
      {"Copy1", "&Copy", QKeySequence::Copy, "Copy|Copies the selection and puts it on the Clipboard",
       [](QLineEdit& editor) { editor.copy(); }, grid_key(GridKey::C)},
      {"Cut1", "Cu&t", QKeySequence::Cut, "Cut|Cuts the selection and puts it on the Clipboard",
       [](QLineEdit& editor) { editor.cut(); }, grid_key(GridKey::X)},
      {"Paste1", "&Paste", QKeySequence::Paste, "Paste|Inserts Clipboard contents",
       [](QLineEdit& editor) { editor.paste(); }, grid_key(GridKey::V)},
      {"SelectAll1", "Select &All", QKeySequence::SelectAll, "Select All|Selects the entire document",
       [](QLineEdit& editor) { editor.selectAll(); }, [this] { sheet_view_->selectAll(); }},
      {"Undo1", "&Undo", QKeySequence::Undo, "Undo|Reverts the last action", [](QLineEdit& editor) { editor.undo(); },
       [] {}},
  };
  for (const EditCommand& command : commands) {
    QAction* action = menu->addAction(QString::fromLatin1(command.text));
    action->setObjectName(QString::fromLatin1(command.name));
    action->setShortcut(command.key);
    const QString hint = QString::fromLatin1(command.hint);
    // The hint is split at '|': "Copy|Copies the selection..." gives the tool tip "Copy", and the
    // status tip is the rest.
    action->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    action->setStatusTip(hint.section(QLatin1Char('|'), 1));
    connect(action, &QAction::triggered, this,
            [this, on_editor = command.on_editor, on_sheet = command.on_sheet] {
              // A focused line edit inside the sheet view is the cell editor. A focused line edit
              // elsewhere, or no line edit at all, sends the command to the sheet.
              auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
              if (editor && sheet_view_->isAncestorOf(editor)) {
                // Editor commands bypass Run, so they do not call TablesEditedInWindow; the edit
                // reaches the table when editing ends.
                on_editor(*editor);
              } else {
                Run(on_sheet);
              }
            });
  }
  // Kept for the column commands; never shown.
  for (const char* text : {"Hide column", "Unhide all columns"}) {
    QAction* action = menu->addAction(QString::fromLatin1(text));
    // The two column actions are added but hidden, so they never appear in the menu.
    action->setVisible(false);
  }
  QAction* about = menu->addAction(QStringLiteral("About"));
  about->setObjectName(QStringLiteral("About1"));
  connect(about, &QAction::triggered, this, [this] { Run([this] { controller_->AboutClick(); }); });

  sheet_view_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The position arrives in viewport coordinates, so it is mapped from the viewport, not from the
  // view, to place the menu at the cursor.
  connect(sheet_view_, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& at) { menu->popup(sheet_view_->viewport()->mapToGlobal(at)); });
}

QWidget* MainWindow::BuildSetupPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("TabSheet4"));
  auto* page_rows = new QVBoxLayout(page);
  page_rows->setContentsMargins(12, 10, 12, 10);
  page_rows->setSpacing(8);
  // The buttons with their descriptions, and the live results beside them.
  auto* sides = new QHBoxLayout;
  // The button column takes the spare width; the live-results column keeps its own width.
  sides->setSpacing(12);
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  sides->addLayout(column, 1);
  sides->addLayout(BuildLiveResultsColumn(page));
  page_rows->addLayout(sides);

  // Each band puts a fixed 193 by 48 button with a 32-pixel icon to the left of its description,
  // and the button's command runs through Run.
  const auto band = [&](const char* name, const char* caption, const char* icon, QWidget* description,
                        std::function<void()> command) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* button = new QPushButton(ToolIcon(QString::fromLatin1(icon)), QString::fromLatin1(caption), page);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(kSetupButtonWidth, kSetupButtonHeight);
    button->setIconSize(QSize(32, 32));
    connect(button, &QPushButton::clicked, this, [this, command] { Run(command); });
    row->addWidget(button);
    row->addWidget(description, 1);
    column->addLayout(row);
  };
  // The descriptions do not word-wrap; their "\n" sets where their lines break.
  const auto text = [page](const QString& words) {
    auto* label = new QLabel(words, page);
    label->setWordWrap(false);
    // A narrow window cuts the description off rather than growing for it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
  };

  band("SetupReadTimes", "Read times", "read-times",
       text(QStringLiteral("Read times from a LN20/ LN40 into a grid. Data can be saved to \n"
                           "different logfiles or an  Excel file. ")),
       [this] { controller_->SetupReadTimesClick(); });
  band("SetupExcelTiming", "Excel timing", "excel-timing",
       text(QStringLiteral("Read data from a LN20/ LN40 into a preloaded excel sheet.\n"
                           "See help for description of this excel sheet. A result list can be printed")),
       [this] { controller_->SetupExcelTimingClick(); });
  band("SetupShowHelp", "Show help", "help", text(QStringLiteral("Show help file")),
       [this] { controller_->ShowHelpClick(); });
  band("SetupExit", "Exit", "exit", text(QStringLiteral("Exit this program")), [this] { close(); });

  // The link's href is only a placeholder. Clicking it runs the same OnlineClick as the Online
  // button, with the href ignored.
  auto* link = new QLabel(QStringLiteral("<a href=\"online\" style=\"color:#0000ff; text-decoration:underline;\">"
                                         "Vexa Online</a>"),
                          page);
  link->setObjectName(QStringLiteral("OnlineLink"));
  link->setToolTip(QStringLiteral("Open %1 in your web browser").arg(QString::fromLatin1(kMakerAddress)));
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  connect(link, &QLabel::linkActivated, this, [this] { Run([this] { controller_->OnlineClick(); }); });
  band("SetupOnline", "Online", "online", link, [this] { controller_->OnlineClick(); });
  // The event database fields sit below the buttons; the stretch after them keeps everything at
  // the top of the page.
  page_rows->addLayout(BuildEventDatabaseSetting(page));
  page_rows->addStretch(1);
  return page;
}

QLayout* MainWindow::BuildEventDatabaseSetting(QWidget* page) {
  auto* rows = new QVBoxLayout;
  rows->setSpacing(4);
  auto* fields = new QHBoxLayout;
  fields->setSpacing(6);
  auto* address_label = new QLabel(QStringLiteral("Event database"), page);
  event_database_ = new QLineEdit(page);
  event_database_->setObjectName(QStringLiteral("EventDatabase"));
  event_database_->setPlaceholderText(QStringLiteral("postgresql://USER@HOST/DB"));
  event_database_->setToolTip(
      QStringLiteral("The PostgreSQL database several stations share the race through; empty: this station "
                     "works alone. The password goes in ~/.pgpass, never here."));
  event_database_->setMinimumWidth(120);
  address_label->setBuddy(event_database_);
  auto* station_label = new QLabel(QStringLiteral("Station"), page);
  event_station_ = new QLineEdit(page);
  event_station_->setObjectName(QStringLiteral("EventStation"));
  event_station_->setMinimumWidth(60);
  event_station_->setMaximumWidth(140);
  station_label->setBuddy(event_station_);
  // The button width plus the 12-pixel band spacing lines the fields up with the descriptions
  // above.
  fields->addSpacing(kSetupButtonWidth + 12);  // under the buttons' descriptions
  fields->addWidget(address_label);
  fields->addWidget(event_database_, 1);
  fields->addWidget(station_label);
  fields->addWidget(event_station_);
  rows->addLayout(fields);

  auto* commands = new QHBoxLayout;
  commands->setSpacing(6);
  auto* connect_button = new QPushButton(QStringLiteral("Connect"), page);
  connect_button->setObjectName(QStringLiteral("EventConnect"));
  connect(connect_button, &QPushButton::clicked, this, [this] { Run([this] { controller_->EventDatabaseChanged(); }); });
  // Enter in the address field clicks Connect. Enter in the station field does nothing.
  connect(event_database_, &QLineEdit::returnPressed, connect_button, &QPushButton::click);
  auto* publish_button = new QPushButton(QStringLiteral("Publish runner sheet to the event"), page);
  publish_button->setObjectName(QStringLiteral("PublishSheetToEvent"));
  connect(publish_button, &QPushButton::clicked, this,
          [this] { Run([this] { controller_->PublishSheetToEventClick(); }); });
  commands->addSpacing(kSetupButtonWidth + 12);
  commands->addWidget(connect_button);
  commands->addWidget(publish_button);
  commands->addStretch(1);
  rows->addLayout(commands);
  return rows;
}

EventDatabaseFields MainWindow::EventDatabase() const {
  // Both values are trimmed, so a field holding only spaces reads as empty.
  return {FromQt(event_database_->text().trimmed()), FromQt(event_station_->text().trimmed())};
}

void MainWindow::ShowEventDatabase(const EventDatabaseFields& fields) {
  event_database_->setText(ToQt(fields.url));
  event_station_->setText(ToQt(fields.station));
}

QLayout* MainWindow::BuildLiveResultsColumn(QWidget* page) {
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  live_results_box_ = new QCheckBox(QStringLiteral("Live results"), page);
  live_results_box_->setObjectName(QStringLiteral("LiveResults"));
  live_results_box_->setToolTip(
      QStringLiteral("Result pages for the phones at the finish, served on this computer's network"));
  auto* port_label = new QLabel(QStringLiteral("Port"), page);
  live_results_port_ = new QSpinBox(page);
  live_results_port_->setObjectName(QStringLiteral("LiveResultsPort"));
  // Port 0 is outside the range, so the box always holds a usable port number.
  live_results_port_->setRange(1, 65535);
  live_results_port_->setValue(kDefaultLiveResultsPort);
  port_label->setBuddy(live_results_port_);
  // Only a click by the user starts or stops the server; the controller setting the box does not.
  connect(live_results_box_, &QCheckBox::clicked, this, [this](bool on) {
    // The port is read when the box is clicked, from the spin box as it stands then.
    Run([this, on] { controller_->LiveResultsClick(on, live_results_port_->value()); });
  });
  column->addWidget(live_results_box_);
  auto* port_row = new QHBoxLayout;
  port_row->setSpacing(6);
  port_row->addWidget(port_label);
  port_row->addWidget(live_results_port_);
  port_row->addStretch(1);
  column->addLayout(port_row);
  column->addSpacing(4);
  column->addWidget(BuildLiveResultsPanel(page));
  column->addStretch(1);
  return column;
}

QWidget* MainWindow::BuildLiveResultsPanel(QWidget* page) {
  live_results_panel_ = new QGroupBox(QStringLiteral("Live results"), page);
  live_results_panel_->setObjectName(QStringLiteral("LiveResultsPanel"));
  live_results_panel_->setFixedWidth(kLiveResultsPanelWidth);
  auto* column = new QVBoxLayout(live_results_panel_);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(4);
  live_results_qr_code_ = new QLabel(live_results_panel_);
  // The event filter installed on the label turns a mouse release on it into the large code
  // dialog.
  live_results_qr_code_->setObjectName(QStringLiteral("LiveResultsQrCode"));
  live_results_qr_code_->setAlignment(Qt::AlignCenter);
  live_results_qr_code_->setCursor(Qt::PointingHandCursor);
  live_results_qr_code_->installEventFilter(this);
  column->addWidget(live_results_qr_code_);
  live_results_addresses_ = new QLabel(live_results_panel_);
  live_results_addresses_->setObjectName(QStringLiteral("LiveResultsAddresses"));
  live_results_addresses_->setTextFormat(Qt::RichText);
  // The addresses can be clicked as links and selected with the mouse for copying.
  live_results_addresses_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse);
  // A long IPv6 address is cut off rather than widening the window; the tool tip has it whole.
  live_results_addresses_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // A clicked address opens through OpenUrl inside Run; a browser that fails to start ends in the
  // error box.
  connect(live_results_addresses_, &QLabel::linkActivated, this,
          [this](const QString& url) { Run([this, url] { OpenUrl(url.toStdString()); }); });
  column->addWidget(live_results_addresses_);
  // The panel stays hidden until ShowLiveResultsAddresses is given at least one address.
  live_results_panel_->hide();
  return live_results_panel_;
}

QWidget* MainWindow::BuildOptionsPanel() {
  options_panel_ = new QFrame(this);
  options_panel_->setObjectName(QStringLiteral("OptionsPanel"));
  options_panel_->setFixedWidth(kOptionsPanelWidth);
  // options_panel_ was created as a QFrame just above, so the downcast is valid.
  static_cast<QFrame*>(options_panel_)->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  options_panel_->setFont(SmallFont(options_panel_->font()));
  auto* column = new QVBoxLayout(options_panel_);
  column->setContentsMargins(6, 4, 4, 4);
  column->setSpacing(1);

  auto* heading = BoldLabel(QStringLiteral("Alternatives"), options_panel_);
  QFont heading_font = heading->font();
  // The heading gets a fixed 10-point size in place of the panel's smaller font.
  heading_font.setPointSize(10);
  heading->setFont(heading_font);
  column->addWidget(heading);
  column->addSpacing(2);

  struct Box {
    const char* name;
    const char* caption;
    const char* hint;
    bool checked;
  };
  // The boxes and fields start from a default StationOptions until the controller calls
  // ShowOptions.
  const StationOptions defaults;
  const Box boxes[] = {
      {"cbtidel", "Keep milliseconds", nullptr, defaults.keepMilliseconds},
      {"cbautosave", "Autosave", nullptr, defaults.autosave},
      {"cbclear", "Clear data ", nullptr, defaults.clearOnOpen},
      {"cbchronex", "Chronex log", "Create log with Chronex format", defaults.chronexLog},
      {"cbbfg", "BFG log", "Create BFG log", defaults.bfgLog},
      {"cbtrim", "Remove leading 0", "Remove leading 0", defaults.removeLeadingZeros},
      {"cbinsert", "Insert unknown #", "Insert unknown startnumbers into the excel grid", defaults.insertUnknownRunners},
  };
  // The boxes are collected by name, then placed into option_boxes_ in the order that Options and
  // ShowOptions use: keepMilliseconds, autosave, clearOnOpen, chronexLog, bfgLog,
  // removeLeadingZeros, insertUnknownRunners.
  std::map<std::string, QCheckBox*> made;
  for (const Box& box : boxes) {
    auto* check = new QCheckBox(QString::fromLatin1(box.caption), options_panel_);
    check->setObjectName(QString::fromLatin1(box.name));
    check->setChecked(box.checked);
    if (box.hint) check->setToolTip(QString::fromLatin1(box.hint));
    made[box.name] = check;
    column->addWidget(check);
  }
  option_boxes_ = {made["cbtidel"], made["cbautosave"], made["cbclear"], made["cbchronex"],
                   made["cbbfg"],   made["cbtrim"],     made["cbinsert"]};
  // Only a click by the user runs a box's rule; the controller setting a box does not.
  connect(option_boxes_.keepMilliseconds, &QCheckBox::clicked, this,
          [this] { Run([this] { controller_->cbtidelClick(); }); });
  // Only Keep milliseconds and Autosave run a rule on a click; the other five are read through
  // Options when needed.
  connect(option_boxes_.autosave, &QCheckBox::clicked, this, [this] { Run([this] { controller_->cbautosaveClick(); }); });

  // Each field gets a little spacing, a bold caption and then the line edit, all owned by the
  // panel.
  const auto field = [&](const char* name, const char* label, const char* initial) {
    column->addSpacing(3);
    column->addWidget(BoldLabel(QString::fromLatin1(label), options_panel_));
    auto* edit = new QLineEdit(options_panel_);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setText(QString::fromLatin1(initial));
    column->addWidget(edit);
    return edit;
  };
  QLineEdit* nulltime = field("MaskEditEx1", "Reader nulltime", "");
  // The mask comes first, then the length limit, then the zero time in the locale's separator, for
  // example "00:00:00" with ':'.
  nulltime->setInputMask(NulltimeMask(setup_.locale.timeSeparator));
  nulltime->setMaxLength(8);
  const QString separator = ToQt(std::string(1, setup_.locale.timeSeparator));
  nulltime->setText(QStringLiteral("00") + separator + QStringLiteral("00") + separator + QStringLiteral("00"));
  nulltime_field_ = nulltime;
  race_name_field_ = field("Edit3", "Race name", defaults.raceName.c_str());
  sub_name_field_ = field("Edit2", "Sub name", defaults.subName.c_str());
  for (QLineEdit* name : {race_name_field_, sub_name_field_}) {
    // textEdited fires only on typing, not on setText. The names filled in by ShowOptions
    // therefore do not come back as edits.
    connect(name, &QLineEdit::textEdited, this, [this] { controller_->TablesEditedInWindow(); });
  }
  time_status_ = field("Edit1", "Time status", "?");
  // The field is read-only and shows "?" until the controller calls SetTimeStatus.
  time_status_->setReadOnly(true);

  auto* lamps = new QHBoxLayout;
  lamps->setSpacing(2);
  const auto lamp = [&](const char* name, const char* icon) {
    auto* button = new QToolButton(options_panel_);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(ToolIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(16, 16));
    button->setFixedSize(22, 22);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    QSizePolicy keep = button->sizePolicy();
    // The hidden lamps keep their place, so showing the activity lamp does not shift the autosave
    // indicator, and the reverse.
    keep.setRetainSizeWhenHidden(true);
    button->setSizePolicy(keep);
    button->hide();
    lamps->addWidget(button);
    return button;
  };
  autosave_indicator_ = lamp("spautosave", "autosave");
  activity_lamp_ = lamp("spcom", "lamp");
  lamps->addStretch(1);
  column->addSpacing(3);
  column->addLayout(lamps);
  column->addStretch(1);

  options_panel_->hide();
  return options_panel_;
}

QWidget* MainWindow::BuildStatusArea() {
  auto* area = new QFrame(this);
  area->setObjectName(QStringLiteral("StatusArea"));
  area->setFixedHeight(kStatusAreaHeight);
  area->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  area->setFont(SmallFont(area->font()));

  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(6, 0, 6, 0);
  column->setSpacing(0);
  auto* keys = new QLabel(QStringLiteral("Press INS key for adding  a row. DEL for deliting a row"), area);
  keys->setObjectName(QStringLiteral("Label5"));
  column->addWidget(keys);

  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  log_path_label_ = new QLabel(QStringLiteral("All logfiles are stored into"), area);
  log_path_label_->setObjectName(QStringLiteral("Label4"));
  row->addWidget(log_path_label_);
  status_note_ = new QLabel(area);
  status_note_->setObjectName(QStringLiteral("StatusNote"));
  // The note is red, and with the Ignored policy a long note is cut off instead of widening the
  // window.
  status_note_->setStyleSheet(QStringLiteral("color: #a02020;"));
  status_note_->setMinimumWidth(0);
  status_note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(status_note_, 1);
  auto* maker = new QLabel(QStringLiteral("Vexa timing system %1").arg(QString::fromLatin1(kMakerAddress)), area);
  maker->setObjectName(QStringLiteral("Label6"));
  maker->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(maker);
  column->addLayout(row);

  status_note_timer_ = new QTimer(this);
  // One shot, restarted by every ShowStatus, so each new note stays its full 20 seconds. The
  // timeout clears both the text and the tool tip.
  status_note_timer_->setSingleShot(true);
  status_note_timer_->setInterval(kStatusNoteSeconds * 1000);
  connect(status_note_timer_, &QTimer::timeout, this, [this] {
    status_note_->clear();
    status_note_->setToolTip(QString());
  });
  return area;
}

void MainWindow::showEvent(QShowEvent* event) {
  // Later shows, such as a restore after minimising, return here and do not start the routine
  // again.
  QWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  // The start-up routine runs once the window is on the screen.
  QTimer::singleShot(0, this, [this] { Run([this] { controller_->StartUpRoutine(); }); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Text being typed into a cell belongs to the table that the close sequence saves.
  sheet_view_->FinishEditing();
  // Both editors are committed before CloseRequested, so a save made while closing includes the
  // text being typed.
  read_times_view_->FinishEditing();
  bool may_close = false;
  // If CloseRequested throws, Run shows the error, may_close stays false and the window stays
  // open.
  Run([&] { may_close = controller_->CloseRequested(); });
  if (may_close) {
    event->accept();
  } else {
    event->ignore();
  }
}

// --- MainWindowView -------------------------------------------------------------------

void MainWindow::SelectPage(int index) {
  // The previous flag is restored rather than cleared, so a nested call leaves an outer call's
  // guard in place.
  const bool was_selecting = selecting_page_;
  selecting_page_ = true;
  pages_->setCurrentIndex(index);
  selecting_page_ = was_selecting;
}

int MainWindow::CurrentPage() const { return pages_->currentIndex(); }

void MainWindow::ShowOptionsPanel() { options_panel_->show(); }

// isHidden is false after ShowOptionsPanel even while the window itself is not yet on screen,
// whereas isVisible would then be false.
bool MainWindow::OptionsPanelVisible() const { return !options_panel_->isHidden(); }

StationOptions MainWindow::Options() const {
  StationOptions options;
  options.nulltime = FromQt(nulltime_field_->text());
  options.raceName = FromQt(race_name_field_->text());
  options.subName = FromQt(sub_name_field_->text());
  options.keepMilliseconds = option_boxes_.keepMilliseconds->isChecked();
  options.autosave = option_boxes_.autosave->isChecked();
  options.clearOnOpen = option_boxes_.clearOnOpen->isChecked();
  options.chronexLog = option_boxes_.chronexLog->isChecked();
  options.bfgLog = option_boxes_.bfgLog->isChecked();
  options.removeLeadingZeros = option_boxes_.removeLeadingZeros->isChecked();
  options.insertUnknownRunners = option_boxes_.insertUnknownRunners->isChecked();
  return options;
}

void MainWindow::ShowOptions(const StationOptions& options) {
  // Only a changed text is set: setting a field moves its cursor.
  const auto show_text = [](QLineEdit* field, const std::string& text) {
    // Comparing first keeps the cursor where it is in a field whose text already matches, such as
    // a race name being typed.
    if (FromQt(field->text()) != text) field->setText(ToQt(text));
  };
  show_text(nulltime_field_, options.nulltime);
  show_text(race_name_field_, options.raceName);
  show_text(sub_name_field_, options.subName);
  // setChecked does not emit clicked, so the rules of Keep milliseconds and Autosave do not run
  // again here.
  option_boxes_.keepMilliseconds->setChecked(options.keepMilliseconds);
  option_boxes_.autosave->setChecked(options.autosave);
  option_boxes_.clearOnOpen->setChecked(options.clearOnOpen);
  option_boxes_.chronexLog->setChecked(options.chronexLog);
  option_boxes_.bfgLog->setChecked(options.bfgLog);
  option_boxes_.removeLeadingZeros->setChecked(options.removeLeadingZeros);
  option_boxes_.insertUnknownRunners->setChecked(options.insertUnknownRunners);
}

void MainWindow::SetLogPathLabel(const std::string& text) { log_path_label_->setText(ToQtMessage(text)); }

void MainWindow::ShowActivityLamp() { activity_lamp_->show(); }

void MainWindow::HideActivityLamp() { activity_lamp_->hide(); }

void MainWindow::SetAutosaveIndicator(bool shown) {
  // repaint draws at once, where update would wait for the event loop that the write is about to
  // block.
  autosave_indicator_->setVisible(shown);
  // The write that follows keeps the event loop busy; paint the indicator now.
  if (shown && isVisible()) autosave_indicator_->repaint();
}

void MainWindow::ShowStatus(const std::string& text) {
  // Given "Saved\ndetail", the status line shows "Saved" and the tool tip the whole text. The
  // timer restart keeps the note for another 20 seconds.
  const QString note = ToQtMessage(text);
  // One line on the status line; the detail after it is in the tool tip.
  status_note_->setText(note.section(QLatin1Char('\n'), 0, 0));
  status_note_->setToolTip(note);
  status_note_timer_->start();
}

void MainWindow::ShowWarning(const std::string& text) {
  // Empty text hides the strip; any other text shows it, with the same text in the tool tip.
  warning_->setText(ToQtMessage(text));
  warning_->setToolTip(ToQtMessage(text));
  warning_->setVisible(!text.empty());
}

void MainWindow::ShowLiveResultsSetting(const LiveResultsSetting& setting) {
  // setChecked does not emit clicked, so showing the setting never starts or stops the server.
  live_results_box_->setChecked(setting.on);
  live_results_port_->setValue(setting.port);
  // The port of a running server stays; turn it off to choose another.
  live_results_port_->setEnabled(!setting.on);
}

void MainWindow::ShowLiveResultsAddresses(const std::vector<std::string>& urls) {
  // No addresses hides the panel and clears both labels, so a stale code is not left behind for
  // the next show.
  live_results_panel_->setVisible(!urls.empty());
  if (urls.empty()) {
    live_results_addresses_->clear();
    live_results_qr_code_->clear();
    return;
  }
  QStringList links;
  for (const std::string& url : urls) {
    // Escaping keeps an '&' or '<' in an address from breaking the rich text; the same escaped
    // text serves as both href and caption.
    const QString escaped = QString::fromStdString(url).toHtmlEscaped();
    links << QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped);
  }
  live_results_addresses_->setText(links.join(QStringLiteral("<br>")));
  QStringList whole;
  for (const std::string& url : urls) whole << QString::fromStdString(url);
  live_results_addresses_->setToolTip(whole.join(QLatin1Char('\n')));
  // The first address is the one coded on the panel and kept for the large code dialog.
  live_results_first_url_ = urls.front();
  const QImage code = QrCodeImage(urls.front(), kLiveResultsQrCodeSide);
  live_results_qr_code_->setPixmap(QPixmap::fromImage(code));
  live_results_qr_code_->setToolTip(QString::fromStdString(urls.front()) +
                                    QStringLiteral("\nClick for a large QR code for the board"));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only a mouse release on the QR label is consumed; every other event goes on to the default
  // handling.
  if (watched == live_results_qr_code_ && event->type() == QEvent::MouseButtonRelease) {
    ShowLargeQrCode();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::ShowLargeQrCode() {
  // With no live address there is nothing to code, so nothing opens.
  if (live_results_first_url_.empty()) return;
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("LiveResultsQrDialog"));
  dialog.setWindowTitle(QStringLiteral("Live results"));
  auto* column = new QVBoxLayout(&dialog);
  // As large as the screen leaves room for beside the address and the button.
  int side = kLargeQrCodeSide;
  // For example, a screen with 968 pixels of available height gives min(600, 768) = 600, and one
  // with 700 gives 500.
  if (const QScreen* shown_on = screen()) side = std::min(side, shown_on->availableGeometry().height() - 200);
  auto* code = new QLabel(&dialog);
  code->setObjectName(QStringLiteral("LargeQrCode"));
  code->setPixmap(QPixmap::fromImage(QrCodeImage(live_results_first_url_, side)));
  code->setAlignment(Qt::AlignCenter);
  column->addWidget(code);
  auto* address = new QLabel(QString::fromStdString(live_results_first_url_), &dialog);
  address->setObjectName(QStringLiteral("LargeQrCodeAddress"));
  QFont large = address->font();
  large.setPointSize(20);
  large.setBold(true);
  address->setFont(large);
  address->setAlignment(Qt::AlignCenter);
  address->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(address);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  column->addWidget(buttons);
  // The dialog and the widgets it owns live on the stack and are gone when exec returns.
  dialog.exec();
}

void MainWindow::ShowError(const std::string& text) {
  const QString message = ToQtMessage(text);
  // A timer that fails the same way every few seconds would stack box upon box.
  if (open_errors_.contains(message)) return;
  // The key is the whole message, so the same message from a repeating timer is not shown again
  // while its box is open.
  open_errors_.insert(message);
  // The first line is the message; a detail after it (the failing system call) is shown on request.
  QMessageBox box(QMessageBox::Critical, QStringLiteral("ln40util"), message.section(QLatin1Char('\n'), 0, 0),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("ErrorBox"));
  // For "Cannot write\nopen: permission denied", the box shows "Cannot write" and puts the rest
  // under its details button.
  const QString detail = message.section(QLatin1Char('\n'), 1);
  if (!detail.isEmpty()) box.setDetailedText(detail);
  box.exec();
  // Once the box is closed, the same message can be shown again.
  open_errors_.remove(message);
}

void MainWindow::ShowMessage(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("ln40util"), ToQtMessage(text), QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("MessageBox"));
  box.exec();
}

bool MainWindow::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  bool ok = false;
  const QString answer =
      QInputDialog::getText(this, ToQt(caption), ToQt(prompt), QLineEdit::Normal, ToQt(value), &ok);
  // On Cancel the value is left as it was and false is returned.
  if (ok) value = FromQt(answer);
  return ok;
}

std::optional<std::string> MainWindow::ChooseFileToOpen(const OpenDialogOptions& options) {
  QStringList filters;
  for (const FileDialogFilter& filter : options.filters) {
    // "*.*" shows every file, as it does on the reader's home platform; on Linux a name
    // need not have a dot.
    const QString pattern = filter.pattern == "*.*" ? QStringLiteral("*") : ToQt(filter.pattern);
    // A filter named "Excel" with "*.xlsx" becomes "Excel (*.xlsx)", and with "*.*" it becomes
    // "Excel (*)".
    filters << ToQt(filter.name) + QStringLiteral(" (") + pattern + QLatin1Char(')');
  }
  QFileDialog dialog(this, ToQt(options.title));
  dialog.setObjectName(QStringLiteral("OpenDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // file_must_exist allows only an existing file to be chosen; otherwise a new name may be typed.
  dialog.setFileMode(options.file_must_exist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(ToQt(options.default_extension));
  dialog.setSizeGripEnabled(options.resizable);
  if (!options.file_name.empty()) dialog.selectFile(QString::fromStdString(options.file_name));
  // Cancel, or an accept with no file selected, gives nullopt.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // A file-system name: UTF-8, as Linux takes it.
  return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> MainWindow::ChooseFileToSave(const SaveDialogOptions& options) {
  QStringList filters;
  for (const FileDialogFilter& filter : options.filters) {
    // "*.*" becomes "*" here as in ChooseFileToOpen, so the save dialog lists files without a dot
    // too.
    const QString pattern = filter.pattern == "*.*" ? QStringLiteral("*") : ToQt(filter.pattern);
    filters << ToQt(filter.name) + QStringLiteral(" (") + pattern + QLatin1Char(')');
  }
  QFileDialog dialog(this, ToQt(options.title));
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  // The dialog asks before overwriting only when confirm_overwrite is set.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirm_overwrite);
  if (!options.file_name.empty()) dialog.selectFile(QString::fromStdString(options.file_name));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // The default extension goes only to a name typed without one ("times" gives times.xlm),
  // the chosen filter's where it has one of its own ("race" with "Excel workbook" gives
  // race.xlsx); the dialog's own suffix rule is not used for that reason.
  const int chosen = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  return WithDefaultExtension(dialog.selectedFiles().first().toStdString(), ExtensionForFilter(options, chosen));
}

DialogAnswer MainWindow::AskYesNoCancel(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Information, ToQt(caption), ToQtMessage(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  box.setObjectName(QStringLiteral("YesNoCancelBox"));
  // A stray Enter changes nothing.
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  // The default and escape buttons both being Cancel means Enter and Esc both answer Cancel.
  switch (box.exec()) {
    case QMessageBox::Yes:
      return DialogAnswer::Yes;
    case QMessageBox::No:
      return DialogAnswer::No;
    default:
      return DialogAnswer::Cancel;  // Cancel, Escape or the window closed
  }
}

bool MainWindow::ShowComSetup(ComSetupChoices& choices) {
  ComSetupDialog dialog(choices, this);
  // The choices are replaced only on OK; a cancelled dialog leaves them untouched and returns
  // false.
  if (dialog.exec() != QDialog::Accepted) return false;
  choices = dialog.Choices();
  return true;
}

void MainWindow::ShowAbout() { about_->ShowModal(); }

PrintHost* MainWindow::Printer() {
  // The print host is created on first use and kept, with the window's clock and locale.
  if (!print_host_) print_host_ = std::make_unique<QtPrintHost>(this, *setup_.clock, setup_.locale);
  return print_host_.get();
}

bool MainWindow::ShowHtmlSettings(HTMLSettings& settings, const std::function<void(const HTMLSettings&)>& preview) {
  // The preview's errors (a page that cannot be written) end in the standard error report,
  // not in Qt's event loop.
  HtmlSettingsDialog dialog(settings, [this, preview](const HTMLSettings& values) { Run([&] { preview(values); }); },
                            this);
  // A failing preview shows the error box and the dialog stays open. Only OK returns true.
  return dialog.exec() == QDialog::Accepted;
}

SystemColors MainWindow::DesktopColors() const {
  // The mask drops the alpha byte: 0xFF336699 becomes 0x336699.
  const auto rgb = [](const QColor& color) { return static_cast<CellColor>(color.rgb() & 0xFFFFFF); };
  const QPalette colors = palette();
  SystemColors system;
  system.buttonFace = rgb(colors.color(QPalette::Button));
  system.window = rgb(colors.color(QPalette::Base));
  system.windowText = rgb(colors.color(QPalette::Text));
  system.infoBackground = rgb(QToolTip::palette().color(QPalette::ToolTipBase));
  system.light3D = rgb(colors.color(QPalette::Midlight));
  return system;
}

void MainWindow::OpenUrl(const std::string& url) {
  if (!QDesktopServices::openUrl(QUrl(QString::fromStdString(url)))) {
    // The Error thrown here reaches the ShowError of whichever Run made the call.
    throw Error("The web browser could not be started for " + url);
  }
}

void MainWindow::TablesChanged() {
  // Both grids are asked to refresh after any table change, whichever table it was.
  read_times_model_->RequestRefresh();
  sheet_model_->RequestRefresh();
}

// --- LinkControls ---------------------------------------------------------------------

void MainWindow::ClearPortList() { port_list_->clear(); }

void MainWindow::AddPortListEntry(const std::string& text) {
  // Only the first entry added to an empty list clears the selection; later additions leave the
  // current choice alone.
  const bool first = port_list_->count() == 0;
  port_list_->addItem(ToQtMessage(text));
  // A combo box selects its first entry by itself; the port list selects only on request.
  if (first) port_list_->setCurrentIndex(-1);
}

int MainWindow::PortListCount() const { return port_list_->count(); }

std::string MainWindow::PortListEntry(int index) const {
  // itemText returns an empty string for an index outside the list.
  const QString text = port_list_->itemText(index);
  // Entries name devices by their UTF-8 file names.
  return text.toStdString();
}

// The current index is -1 while no entry is selected, as right after AddPortListEntry.
int MainWindow::SelectedPortListEntry() const { return port_list_->currentIndex(); }

void MainWindow::SelectPortListEntry(int index) { port_list_->setCurrentIndex(index); }

std::string MainWindow::TimeStatus() const { return FromQt(time_status_->text()); }

void MainWindow::SetTimeStatus(const std::string& text) { time_status_->setText(ToQt(text)); }

}  // namespace ln40::gui
