#pragma once
// serve's options for an event shared by several stations through PostgreSQL: --event,
// --station, --publish-sheet, and --no-reader for a results screen without a reader.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "event/event_results.h"
#include "event/event_watcher.h"
#include "event/journal_forwarder.h"
#include "live/live_results.h"
#include "live/live_site.h"
#include "table/grid_table.h"
#include "text/locale.h"

namespace ln40::cli {

void AddEventOptions(OptionSpec& option_spec);
std::string EventOptionsHelp();

// With --event: forwards the journal in `folder` to the event database as station --station
// (default: the computer's name), and publishes `sheet` with --publish-sheet. Status texts
// go to `status` from the forwarder's thread. Without --event: nothing (nullptr).
std::unique_ptr<JournalForwarder> StartEventForwarding(const CommandLine& line, const std::string& folder,
                                                       const Locale& locale, const TGridTable& sheet,
                                                       std::function<void(const std::string&)> status);

// The live site's copy of the event's results: the sheet with the merged times and no
// read-times rows (a results screen has no reader of its own).
LiveTables EventLiveTables(EventResults results, const std::string& race, const std::string& sub);

// With --event, what a station or results screen takes from the event: the live results
// server's pages made from the event's results (--http), and a station's runner sheet
// following the event's (a station given neither --sheet nor --publish-sheet). Both follow
// every change within a second; `replace_sheet` is called on the follower's thread.
// Without --event, or with nothing to follow: nullptr.
class EventFollower {
 public:
  EventFollower(WatcherSetup setup, std::unique_ptr<LiveResults> live, std::string race, std::string sub,
                std::function<void(TGridTable)> replace_sheet);
  ~EventFollower() { Stop(); }
  void Stop() { watcher_->Stop(); }
  // The addresses of its live results server; empty without one.
  std::vector<std::string> Addresses() const;

 private:
  void Take(EventResults results);

  std::unique_ptr<LiveResults> live_;
  std::string race_;
  std::string sub_;
  std::function<void(TGridTable)> replace_sheet_;
  std::function<void(const std::string&)> status_;
  std::int64_t shown_revision_ = 0;
  std::unique_ptr<EventWatcher> watcher_;  // last: stopped before the rest goes
};
std::unique_ptr<EventFollower> StartEventFollowing(const CommandLine& line, const Locale& locale,
                                                   std::function<void(TGridTable sheet)> replace_sheet,
                                                   std::function<void(const std::string&)> status);

// serve --event URL --http PORT --no-reader: the event's live results without a reader,
// until SIGINT or SIGTERM.
int RunResultsScreen(const CommandLine& line);

}  // namespace ln40::cli
