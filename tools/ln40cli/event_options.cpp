#include "event_options.h"

#include <unistd.h>

#include <algorithm>

#include "text/codepage.h"
#include "timing/read_times_table.h"
#include "text/error.h"

namespace ln40::cli {

namespace {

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
         "  --publish-sheet       publish the runner sheet (--sheet) as the event's\n"
         "  --no-reader           with --event and --http: a results screen without a\n"
         "                        reader, serving the event's results from every station\n";
}

std::unique_ptr<JournalForwarder> StartEventForwarding(const CommandLine& line, const std::string& folder,
                                                       const Locale& locale, const TGridTable& sheet,
                                                       std::function<void(const std::string&)> status) {
  const auto url = line.Value("event");
  if (!url) {
    if (line.Has("station") || line.Has("publish-sheet")) throw Error("--station and --publish-sheet need --event URL");
    return nullptr;
  }
  ForwarderSetup setup;
  setup.url = *url;
  setup.station = Utf8ToCp1252(line.Value("station").value_or(ComputerName()));
  if (setup.station.empty()) throw Error("--station needs a name");
  setup.journalFolder = folder;
  setup.locale = locale;
  setup.status = std::move(status);
  auto forwarder = std::make_unique<JournalForwarder>(std::move(setup));
  if (line.Has("publish-sheet")) forwarder->PublishSheet(sheet);
  forwarder->Start();
  return forwarder;
}

LiveTables EventLiveTables(EventResults results, const std::string& race, const std::string& sub) {
  LiveTables tables;
  for (const auto& [start_number, runner] : results.merged) {
    if (!runner.marked) continue;
    std::vector<const StationTime*> timed;
    for (const StationTime& station : runner.stations) {
      if (station.timeMs) timed.push_back(&station);
    }
    std::stable_sort(timed.begin(), timed.end(), [](const StationTime* a, const StationTime* b) { return *a->timeMs < *b->timeMs; });
    for (const StationTime* station : timed) tables.stationTimes[start_number].push_back(station->timeOfDay);
  }
  tables.sheet = std::move(results.sheet);
  SetUpReadTimesTable(tables.readTimes);
  tables.raceName = race;
  tables.subName = sub;
  return tables;
}

}  // namespace ln40::cli
