/*
 * Registers serve's event options and turns them into two running parts: a JournalForwarder that
 * sends the local journal to the event database, and an EventFollower whose EventWatcher hands the
 * event's results to a callback. That callback feeds the live results tables and, when allowed,
 * replaces the station's runner sheet. StartEventForwarding and StartEventFollowing both return
 * nullptr when --event is absent, so callers must test the pointer. EventLiveTables turns merged
 * results into the live site's tables: each marked runner's timed station readings in time order,
 * plus an empty read-times table.
 */
#include "event_options.h"

#include <unistd.h>

#include <algorithm>

#include "sheet/runner_sheet.h"
#include "text/codepage.h"
#include "timing/read_times_table.h"
#include "text/error.h"

namespace ln40::cli {

namespace {

// The buffer is zero-filled and gethostname gets one byte less than its size, so the last byte
// stays NUL even if the name is cut short. A failing call or an empty name gives "station".
std::string ComputerName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "station";
  return name;
}

}  // namespace

void AddEventOptions(OptionSpec& option_spec) {
  option_spec.with_value.insert({"event", "station"});
  option_spec.switches.insert({"publish-sheet", "no-reader"});
}

std::string EventOptionsHelp() {
  return "  --event URL           share the race with other stations through the event\n"
         "                        database URL (postgresql://USER@HOST[:PORT]/DB; the\n"
         "                        password from ~/.pgpass or PGPASSWORD): every journal line\n"
         "                        is sent there, in order, after it is acknowledged; while\n"
         "                        the server cannot be reached the station goes on alone\n"
         "                        and sends the lines when it returns\n"
         "  --station NAME        this station's name in the event (default: the computer's)\n"
         "  --publish-sheet       publish the runner sheet (--sheet) as the event's; a\n"
         "                        station with neither takes the event's sheet and follows\n"
         "                        its changes; with --http the live results are the event's\n"
         "  --no-reader           with --event and --http: a results screen without a\n"
         "                        reader, serving the event's results from every station\n";
}

std::unique_ptr<JournalForwarder> StartEventForwarding(const CommandLine& line, const std::string& folder,
                                                       const Locale& locale, const TGridTable& sheet,
                                                       std::function<void(const std::string&)> status) {
  const auto url = line.Value("event");
  if (!url) {
    // Either option without --event is refused rather than silently ignored.
    if (line.Has("station") || line.Has("publish-sheet")) throw Error("--station and --publish-sheet need --event URL");
    return nullptr;
  }
  ForwarderSetup setup;
  setup.url = *url;
  // The name comes from UTF-8 on the command line or from the host, and is held as Windows-1252
  // like the program's other texts. An empty --station is caught on the next line.
  setup.station = Utf8ToCp1252(line.Value("station").value_or(ComputerName()));
  if (setup.station.empty()) throw Error("--station needs a name");
  setup.journalFolder = folder;
  setup.locale = locale;
  setup.status = std::move(status);
  auto forwarder = std::make_unique<JournalForwarder>(std::move(setup));
  // The sheet is handed over before Start, while no forwarding is running yet.
  if (line.Has("publish-sheet")) forwarder->PublishSheet(sheet);
  forwarder->Start();
  return forwarder;
}

LiveTables EventLiveTables(EventResults results, const std::string& race, const std::string& sub) {
  LiveTables tables;
  // Only marked runners get station times. Readings without timeMs are dropped. stable_sort orders
  // the rest by timeMs and keeps station order for equal times. For example, stations timed 300,
  // unset and 120 give that runner the times of day of 120 and then 300.
  for (const auto& [start_number, runner] : results.merged) {
    if (!runner.marked) continue;
    std::vector<const StationTime*> timed;
    for (const StationTime& station : runner.stations) {
      if (station.timeMs) timed.push_back(&station);
    }
    std::stable_sort(timed.begin(), timed.end(), [](const StationTime* a, const StationTime* b) { return *a->timeMs < *b->timeMs; });
    for (const StationTime* station : timed) tables.stationTimes[start_number].push_back(station->timeOfDay);
  }
  // results came in by value, so its sheet is moved into the tables rather than copied.
  tables.sheet = std::move(results.sheet);
  SetUpReadTimesTable(tables.readTimes);
  tables.raceName = race;
  tables.subName = sub;
  return tables;
}

EventFollower::EventFollower(WatcherSetup setup, std::unique_ptr<LiveResults> live, std::string race, std::string sub,
                             std::function<void(TGridTable)> replace_sheet)
    : live_(std::move(live)), race_(std::move(race)), sub_(std::move(sub)), replace_sheet_(std::move(replace_sheet)) {
  // status_ is copied out before setup is moved into the watcher. The onResults callback captures
  // this, and the destructor's Stop ends the watcher before any member it reads goes away.
  status_ = setup.status;
  setup.onResults = [this](EventResults results) { Take(std::move(results)); };
  watcher_ = std::make_unique<EventWatcher>(std::move(setup));
  // Started only after every member the callback reads is set.
  watcher_->Start();
}

std::vector<std::string> EventFollower::Addresses() const {
  return live_ ? live_->Addresses() : std::vector<std::string>{};
}

void EventFollower::Take(EventResults results) {
  // The status text is shown only when the revision changes. Because shown_revision_ starts at 0,
  // a first delivery with revision 0 shows nothing, and a first delivery with revision 5 shows
  // "revision 5".
  if (results.sheetRevision != shown_revision_ && status_) {
    status_("Runner sheet of the event: revision " + std::to_string(results.sheetRevision));
  }
  shown_revision_ = results.sheetRevision;
  // replace_sheet_ takes the sheet by value, so it gets a copy. This must happen before the next
  // line moves results away.
  if (replace_sheet_) replace_sheet_(results.sheet);
  if (live_) live_->Update(EventLiveTables(std::move(results), race_, sub_));
}

std::unique_ptr<EventFollower> StartEventFollowing(const CommandLine& line, const Locale& locale,
                                                   std::function<void(TGridTable sheet)> replace_sheet,
                                                   std::function<void(const std::string&)> status) {
  const auto url = line.Value("event");
  if (!url) return nullptr;
  // A station with its own --sheet, or one that publishes its sheet, never has that sheet replaced
  // by the event's.
  if (line.Has("sheet") || line.Has("publish-sheet")) replace_sheet = nullptr;
  const auto http = line.Value("http");
  // Without --http and without sheet replacement there is nothing to follow, so no watcher is
  // started.
  if (!http && !replace_sheet) return nullptr;
  std::unique_ptr<LiveResults> live;
  const std::string race = Utf8ToCp1252(line.Value("race").value_or("Test race"));
  const std::string sub = Utf8ToCp1252(line.Value("sub").value_or("10.10.04"));
  if (http) {
    // An empty list until the event's results are read.
    EventResults none;
    // Set up as a runner sheet, like any sheet the event delivers, so the first pages have the
    // same layout as later ones.
    SetUpRunnerSheet(none.sheet);
    live = std::make_unique<LiveResults>(ParseLiveServerAddress(*http), LiveServerLimits{},
                                         EventLiveTables(std::move(none), race, sub));
  }
  WatcherSetup setup;
  setup.url = *url;
  setup.locale = locale;
  setup.status = std::move(status);
  // status has been moved into setup; the EventFollower constructor copies it back out for its own
  // messages.
  return std::make_unique<EventFollower>(std::move(setup), std::move(live), race, sub, std::move(replace_sheet));
}

}  // namespace ln40::cli
