/*
 * Turns the main window's commands and timer ticks into calls on the timing session, the journal
 * forwarder, the reports and the settings file, and shows the outcome on the view. Three nested
 * adapters give the session and the sheet commands a narrow face of the view, each holding only a
 * reference to it. Most commands run through Guarded, which turns a std::exception into an error
 * box and then repaints the tables and refreshes the live pages. Discovery keeps its last error in
 * discovery_error_, and that decides whether Timer1 reruns the whole start-up routine or only
 * discovery. The forwarder's status reports reach the view through the event thread, gated by the
 * shared alive_ flag.
 */
#include "app/main_window_controller.h"

#include <exception>

#include "event/event_url.h"
#include "iof/iof_export.h"
#include "iof/iof_import.h"
#include "link/reader_discovery.h"
#include "reports/mail_command.h"
#include "reports/xdg_email_composer.h"
#include "sheet/runner_sheet.h"
#include "text/codepage.h"
#include "timing/read_times_table.h"
#include "exchange/grid_excel_io.h"
#include "reports/table_xml_export.h"
#include "exchange/workbook_commands.h"

namespace ln40 {

// The window as the timing session sees it.
class MainWindowController::FrontEnd : public SessionFrontEnd {
 public:
  explicit FrontEnd(MainWindowView& view) : view_(view) {}
  StationOptions Options() const override { return view_.Options(); }
  // Reads the whole option set and shows it back with only the null time replaced, so the other
  // fields keep what the view currently holds.
  void SetNulltime(const std::string& text) override {
    StationOptions options = view_.Options();
    options.nulltime = text;
    view_.ShowOptions(options);
  }
  void ShowMessage(const std::string& text) override { view_.ShowMessage(text); }
  void ShowStatus(const std::string& text) override { view_.ShowStatus(text); }
  void ShowWarning(const std::string& text) override { view_.ShowWarning(text); }
  void ShowActivityLamp() override { view_.ShowActivityLamp(); }
  void SetAutosaveIndicator(bool shown) override { view_.SetAutosaveIndicator(shown); }
  // The line's text is not used: any handled line just repaints the tables.
  void LineHandled(const std::string&) override { view_.TablesChanged(); }
  void TablesReplaced() override { view_.TablesChanged(); }

 private:
  MainWindowView& view_;
};

// One object serves as both the message and the input prompt; the resend request and the mail
// command get it as their dialogs.
class MainWindowController::Dialogs : public MessageDialog, public InputDialog {
 public:
  explicit Dialogs(MainWindowView& view) : view_(view) {}
  void ShowMessage(const std::string& text) override { view_.ShowMessage(text); }
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
    return view_.InputQuery(caption, prompt, value);
  }

 private:
  MainWindowView& view_;
};

// The dialogs and fields the runner-sheet commands (entry import, start assignment) use.
class MainWindowController::SheetCommandDialogs : public FileOpenDialog,
                                                  public EntryImportWindow,
                                                  public StartAssignmentDialogs {
 public:
  // Built on the stack inside each sheet command and dropped when the command ends; it only
  // forwards to the view.
  explicit SheetCommandDialogs(MainWindowView& view) : view_(view) {}
  std::optional<std::string> ChooseFileToOpen(const OpenDialogOptions& options) override {
    return view_.ChooseFileToOpen(options);
  }
  // The same read, change and show-back of the options as the null time, with the race name
  // replaced.
  void SetRaceName(const std::string& name) override {
    StationOptions options = view_.Options();
    options.raceName = name;
    view_.ShowOptions(options);
  }
  void SetAutosaveIndicatorVisible(bool visible) override { view_.SetAutosaveIndicator(visible); }
  DialogAnswer AskYesNoCancel(const std::string& text, const std::string& caption) override {
    return view_.AskYesNoCancel(text, caption);
  }
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
    return view_.InputQuery(caption, prompt, value);
  }
  void ShowMessage(const std::string& text) override { view_.ShowMessage(text); }

 private:
  MainWindowView& view_;
};

// front_end_ and dialogs_ are built in the initializer list, before the body creates the session
// that is handed *front_end_.
MainWindowController::MainWindowController(MainWindowView& view, EventThread& events, EventTimers& timers,
                                           const Clock& clock, const Locale& locale, std::string data_folder,
                                           TSettingsFile& settings, SerialDeviceSource& devices)
    : view_(view),
      clock_(clock),
      data_folder_(std::move(data_folder)),
      settings_(settings),
      devices_(devices),
      front_end_(std::make_unique<FrontEnd>(view)),
      dialogs_(std::make_unique<Dialogs>(view)),
      events_(events),
      locale_(locale) {
  SessionSetup setup;
  // Uses the member, because the parameter was moved from in the initializer list.
  setup.dataFolder = data_folder_;
  setup.clock = &clock;
  setup.locale = locale;
  setup.events = &events;
  setup.timers = &timers;
  setup.devices = &devices;
  setup.portList = &view;
  session_ = std::make_unique<TimingSession>(setup, *front_end_);
  // The session's discovery timer ends up in Timer1Tick; the lambda holds this, and the session is
  // a member, so it goes with the controller.
  session_->onDiscoveryTick = [this] { Timer1Tick(); };
  reports_ = std::make_unique<WindowReports>(view_, clock, locale, data_folder_);
  // The mail program comes from the environment, as the header describes; tests may replace this
  // member after construction.
  mailComposer = std::make_unique<XdgEmailComposer>(XdgEmailComposer::CommandFromEnvironment());
  // "mail.xls" holds the same two sheets as a saved workbook, through the same exchanges.
  writeMailWorkbook = [this](const std::string& path) { SaveBothTables(GridExcelIO1(), GridExcelIO2(), path); };
}

// The session's destruction closes the link.
MainWindowController::~MainWindowController() {
  *alive_ = false;
  // alive_ is already false here, so status tasks the forwarder posted before it stops show
  // nothing.
  if (forwarder_) forwarder_->Stop();
}

// Only std::exception is caught. After the command, whether it threw or not, the window repaints
// and the live pages are told the tables may have changed.
void MainWindowController::Guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    view_.ShowError(error.what());
  }
  view_.TablesChanged();
  session_->LiveTablesChanged();
}

// A discovery that succeeds clears discovery_error_, so the next Timer1 tick runs the full
// start-up routine again.
void MainWindowController::RunDiscovery(const std::function<void()>& discover, bool asked) {
  try {
    discover();
    discovery_error_.clear();
  } catch (const std::exception& error) {
    // Example: two unasked retries both failing with the same message show the box once. A user's
    // click (asked) or a different message shows it again.
    const bool said = !asked && discovery_error_ == error.what();
    // Kept before the box is shown: the retry timer ticks while it is open.
    discovery_error_ = error.what();
    if (!said) view_.ShowError(error.what());
  }
  view_.TablesChanged();
}

void MainWindowController::RetryDiscovery() {
  RunDiscovery([this] { session_->Discover(); }, false);
  // Connected is reported only after a discovery without error and a link that says it is open.
  if (discovery_error_.empty() && Link().Connected()) view_.ShowStatus("Connected to " + Link().Port().Port());
}

// Timer1 runs the whole start-up routine again while no port is found, discovery alone
// while the port found cannot be opened.
void MainWindowController::Timer1Tick() {
  // Empty means no port was found yet, or the last discovery opened its port. Non-empty means a
  // port was found but could not be opened.
  if (discovery_error_.empty()) {
    StartUpRoutine();
  } else {
    RetryDiscovery();
  }
}

void MainWindowController::StartUpRoutine() {
  view_.SelectPage(page::kSetup);
  // The first run finds the journal; an interrupted race is restored before the port opens.
  session_->Start();
  view_.SetLogPathLabel("Logfile path:" + data_folder_);
  view_.ClearPortList();
  // A port that cannot be opened is reported, and the routine goes on: the settings must
  // be loaded, or the close would store the defaults over them.
  RunDiscovery([this] { session_->Discover(); }, false);
  session_->ResetDecoderFlags();
  StationOptions options = view_.Options();
  // The options are loaded over what the view holds and shown at once. The session then takes the
  // two loaded flags directly, and later changes come through the option box clicks.
  LoadSettings(settings_, options);
  view_.ShowOptions(options);
  session_->SetKeepMilliseconds(options.keepMilliseconds);
  session_->SetAutosaveEnabled(options.autosave);
  // The routine runs again while no port is found; the live results start once, with the
  // race name just loaded.
  if (!live_results_restored_) {
    live_results_restored_ = true;
    const LiveResultsSetting stored = ReadLiveResultsSetting(settings_);
    view_.ShowLiveResultsSetting(stored);
    // A failed start is reported inside StartLiveResults and leaves the box off. The stored
    // setting is not rewritten here.
    if (stored.on) StartLiveResults(stored.port);
  }
  // The routine runs again while no port is found; the event database is set up once.
  if (!event_settings_loaded_) {
    event_settings_loaded_ = true;
    const EventSettings stored = ReadEventSettings(settings_);
    // The guard flag is set before the forwarder starts, so a later rerun of the routine does not
    // restart forwarding over a change the user made.
    const EventDatabaseFields fields{stored.url, stored.station};
    view_.ShowEventDatabase(fields);
    ForwardToEvent(fields);
  }
}

// The old forwarder is stopped and dropped first. An empty address leaves none, so EventForwarder
// returns nullptr and publishing tells the user to set the database.
void MainWindowController::ForwardToEvent(const EventDatabaseFields& fields) {
  if (forwarder_) forwarder_->Stop();
  forwarder_.reset();
  if (fields.url.empty()) return;
  ForwarderSetup setup;
  // The field text is converted from code page 1252 to UTF-8 before the forwarder gets it.
  setup.url = Cp1252ToUtf8(fields.url);
  // An empty station name becomes "Station".
  setup.station = fields.station.empty() ? std::string("Station") : fields.station;
  setup.journalFolder = data_folder_;
  setup.locale = locale_;
  // Said on the status line from the event thread, if the window is still there.
  setup.status = [this, alive = std::weak_ptr<bool>(alive_)](const std::string& text) {
    events_.Post([this, alive, text] {
      if (const auto living = alive.lock(); living && *living) view_.ShowStatus(text);
    });
  };
  forwarder_ = std::make_unique<JournalForwarder>(std::move(setup));
  forwarder_->Start();
}

void MainWindowController::EventDatabaseChanged() {
  // Guarded repaints the tables and refreshes the live pages here as well, even though only
  // settings change.
  Guarded([this] {
    const EventDatabaseFields fields = view_.EventDatabase();
    const std::string stored_url = UrlWithoutPassword(fields.url);
    WriteEventSettings(settings_, {fields.url, fields.station});
    // The two addresses differ only when a password was in the typed address; only then is the
    // status note shown.
    if (stored_url != fields.url) {
      view_.ShowStatus("The event database's password is not stored: put it in ~/.pgpass or PGPASSWORD");
    }
    view_.ShowEventDatabase({stored_url, fields.station});
    // The password typed in this time still serves this connection.
    ForwardToEvent(fields);
    if (fields.url.empty()) view_.ShowStatus("No event database: the station works alone");
  });
}

void MainWindowController::PublishSheetToEventClick() {
  // No forwarder means the stored or typed address was empty.
  if (!forwarder_) {
    view_.ShowMessage("No event database is set: enter it on the Setup page (\"Event database\") first");
    return;
  }
  forwarder_->PublishSheet(Sheet());
}

// The settings are saved first. If that throws, the window stays open and the session keeps
// running untouched.
bool MainWindowController::CloseRequested() {
  const StationOptions options = view_.Options();
  try {
    SaveSettings(settings_, options);
  } catch (const std::exception& error) {
    view_.ShowMessage(error.what());
    return false;
  }
  // The indicator stays shown while the session's final autosave runs, then is hidden whatever the
  // outcome.
  view_.SetAutosaveIndicator(options.autosave);
  // A failed final autosave never keeps the window open; what the user must know about it
  // (the journal keeps the run, or the rescue file the tables went to) is said first.
  const std::string trouble = session_->Stop(options.autosave);
  view_.SetAutosaveIndicator(false);
  if (!trouble.empty()) view_.ShowMessage(trouble);
  return true;
}

// Reads the box state from the view after the click and hands only the milliseconds flag to the
// session.
void MainWindowController::cbtidelClick() { session_->SetKeepMilliseconds(view_.Options().keepMilliseconds); }

void MainWindowController::cbautosaveClick() { session_->SetAutosaveEnabled(view_.Options().autosave); }

void MainWindowController::PageTabClicked(int index) {
  view_.SelectPage(index);
  view_.ShowOptionsPanel();
}

void MainWindowController::SetupReadTimesClick() {
  view_.ShowOptionsPanel();
  view_.SelectPage(page::kReadTimes);
}

void MainWindowController::SetupExcelTimingClick() {
  view_.ShowOptionsPanel();
  view_.SelectPage(page::kExcelTiming);
}

void MainWindowController::ShowHelpClick() { view_.SelectPage(page::kHelp); }

void MainWindowController::OnlineClick() {
  Guarded([this] { view_.OpenUrl(kMakerAddress); });
}

bool MainWindowController::StartLiveResults(int port) {
  try {
    session_->StartLiveResults("", port);
  } catch (const std::exception& error) {
    view_.ShowLiveResultsSetting({false, port});
    view_.ShowLiveResultsAddresses({});
    view_.ShowError(error.what());
    return false;
  }
  view_.ShowLiveResultsSetting({true, port});
  view_.ShowLiveResultsAddresses(session_->LiveResultsAddresses());
  return true;
}

// The stored value is whether the server runs, not the box: a requested start that fails is stored
// as off.
void MainWindowController::LiveResultsClick(bool on, int port) {
  bool running = false;
  if (on) {
    running = StartLiveResults(port);
  } else {
    session_->StopLiveResults();
    view_.ShowLiveResultsSetting({false, port});
    view_.ShowLiveResultsAddresses({});
  }
  try {
    WriteLiveResultsSetting(settings_, {running, port});
  } catch (const std::exception& error) {
    // The server runs or stops all the same; only keeping the choice for the next start failed.
    view_.ShowStatus(error.what());
  }
}

void MainWindowController::TablesEditedInWindow() { session_->LiveTablesChanged(); }

void MainWindowController::SerialPortPropertiesClick() {
  Guarded([this] {
    std::vector<std::string> names;
    // When the device list comes back empty, the names list stays empty and the setup dialog
    // offers no port names.
    if (const auto devices = devices_.ListDevices()) {
      for (const SerialDevice& device : *devices) names.push_back(device.portName);
    }
    ComSetupChoices choices = CurrentComSetup(Link().Port(), names);
    // The changes are applied to the port only when the dialog reports confirmation.
    if (view_.ShowComSetup(choices)) ApplyComSetup(Link().Port(), choices);
  });
}

void MainWindowController::GetDataAgainClick() {
  // The resend request gets the shared dialogs for its messages and prompts.
  Guarded([this] { session_->RequestResend(*dialogs_); });
}

void MainWindowController::StartStopClick() {
  Guarded([this] { session_->StartStop(); });
}

void MainWindowController::SearchReadersClick() {
  // asked is true, so an unchanged error is shown again on every click.
  RunDiscovery([this] { session_->SearchReaders(); }, true);
}

// Discovery fills the list afresh: added to what is there, every press would list each
// port once more.
void MainWindowController::ComPortsClick() {
  RunDiscovery([this] { session_->Discover(); }, true);
}

void MainWindowController::PortListChosen(int index) {
  Guarded([this, index] { session_->ChoosePort(index); });
}

void MainWindowController::AboutClick() { view_.ShowAbout(); }

void MainWindowController::GetDataFromKlubbenOnlineClick() {
  Guarded([this] {
    SheetCommandDialogs dialogs(view_);
    // The same adapter serves as both the file dialog and the entry window. entry_import_ carries
    // its state from one import to the next.
    RunEntryImportCommand(dialogs, Sheet(), entry_import_, dialogs);
  });
}

void MainWindowController::ImportIofXmlClick() {
  Guarded([this] {
    SheetCommandDialogs dialogs(view_);
    RunIofImportCommand(dialogs, Sheet(), entry_import_, dialogs);
  });
}

void MainWindowController::ExportIofStartListClick() { Guarded([this] { ExportIofList(false); }); }

void MainWindowController::ExportIofResultsClick() { Guarded([this] { ExportIofList(true); }); }

void MainWindowController::ExportIofList(bool results) {
  SaveDialogOptions dialog;
  dialog.title = results ? "Export IOF XML results" : "Export IOF XML start list";
  dialog.filters = {{"IOF XML", "*.xml"}, {"All", "*.*"}};
  dialog.default_extension = "xml";
  dialog.file_name = save_iof_name_;
  // The last chosen name is offered again. A cancelled dialog returns before anything is exported
  // or remembered.
  const std::optional<std::string> file = view_.ChooseFileToSave(dialog);
  if (!file) return;
  save_iof_name_ = *file;
  IofExportOptions options;
  options.race_name = view_.Options().raceName;
  options.create_time = clock_.Now();
  // The race date comes from the same instant as the creation time, so the two agree.
  options.race_date = DateOf(options.create_time);
  ExportIofFile(results ? IofListKind::ResultList : IofListKind::StartList, Sheet(), options, *file);
}

void MainWindowController::AssignStartNumbersClick() {
  Guarded([this] {
    SheetCommandDialogs dialogs(view_);
    SeededDrawSource draw = SeededDrawSource::FromClock();
    // The draw is seeded from the clock. previous_class_ is the same string the inserted-row rule
    // uses.
    AssignStartNumbersAndTimes(Sheet(), dialogs, draw, view_.Options().nulltime, previous_class_);
  });
}

void MainWindowController::MailClick() {
  Guarded([this] {
    const StationOptions options = view_.Options();
    MailCommandContext context;
    context.race = options.raceName;
    context.sub = options.subName;
    context.folder = data_folder_;
    context.chronexLog = options.chronexLog;
    context.bfgLog = options.bfgLog;
    context.prompt = dialogs_.get();
    context.composer = mailComposer.get();
    // The address is read and written in the settings file only when the mail command asks.
    context.readAddress = [this] { return ReadMailAddress(settings_); };
    context.writeAddress = [this](const std::string& address) { WriteMailAddress(settings_, address); };
    // Uses the member, so a test's replacement writer is used here too.
    context.writeWorkbook = writeMailWorkbook;
    context.autosaveIndicator = [this](bool shown) { view_.SetAutosaveIndicator(shown); };
    context.note = [this](const std::string& text) { view_.ShowStatus(text); };
    RunMailCommand(context);
  });
}

void MainWindowController::OpenExcelFileClick() {
  Guarded([this] {
    OpenDialogOptions options = OpenExcelDialogOptions();
    options.file_name = open_excel_name_;
    const std::optional<std::string> file = view_.ChooseFileToOpen(options);
    if (file) open_excel_name_ = *file;
    // Unlike the save commands, the call is made with the optional as returned, which is empty
    // when the dialog was cancelled.
    OpenRunnerSheet(GridExcelIO1(), file, RunnerSheetHeadings());
  });
}

void MainWindowController::SaveAsExcelFileClick() {
  Guarded([this] {
    SaveDialogOptions options = SaveExcelDialogOptions();
    options.file_name = save_excel_name_;
    const std::optional<std::string> file = view_.ChooseFileToSave(options);
    if (!file) return;
    save_excel_name_ = *file;
    // Both tables go into one workbook, the same way the mail workbook is written.
    SaveBothTables(GridExcelIO1(), GridExcelIO2(), *file);
  });
}

void MainWindowController::SaveAsXmlFileClick() {
  Guarded([this] {
    SaveDialogOptions options = SaveXmlDialogOptions();
    options.file_name = save_xml_name_;
    const std::optional<std::string> file = view_.ChooseFileToSave(options);
    if (!file) return;
    save_xml_name_ = *file;
    SaveTableAsXml(ReadTimes(), ReadTimesHeadings(), *file);
  });
}

void MainWindowController::PrintClick() {
  // WindowReports keeps the print and HTML settings between calls while the program runs.
  Guarded([this] { reports_->Print(ReadTimes(), Sheet()); });
}

void MainWindowController::SaveAsHtmlFileClick() {
  Guarded([this] { reports_->SaveAsHtml(ReadTimes(), Sheet()); });
}

void MainWindowController::PrintStartListClick() {
  Guarded([this] { reports_->StartList(Sheet()); });
}

void MainWindowController::PrintResultListClick() {
  Guarded([this] { reports_->ResultList(Sheet()); });
}

void MainWindowController::ReadTimesRightClick(int row, int shown_col) {
  // Capturing by reference is enough here because Guarded runs the lambda before this method
  // returns.
  Guarded([&] { ReadTimesHeaderRightClick(ReadTimes(), row, shown_col); });
}

void MainWindowController::SheetEditingDone(int row) {
  Guarded([&] { ApplyNetTimeRule(Sheet(), row); });
}

void MainWindowController::SheetRowInsertedByKey(int row) {
  // previous_class_ is passed so the inserted row can draw on the class last used, shared with the
  // start-number assignment.
  Guarded([&] { ApplyInsertedRowRule(Sheet(), row, previous_class_); });
}

}  // namespace ln40
