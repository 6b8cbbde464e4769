#pragma once
// serve's options for an event shared by several stations through PostgreSQL: --event,
// --station, --publish-sheet, and --no-reader for a results screen without a reader.
#include <functional>
#include <memory>
#include <string>

#include "command_line.h"
#include "event/event_results.h"
#include "event/journal_forwarder.h"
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

// serve --event URL --http PORT --no-reader: the event's live results without a reader,
// until SIGINT or SIGTERM.
int RunResultsScreen(const CommandLine& line);

}  // namespace ln40::cli
