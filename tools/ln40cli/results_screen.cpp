// serve --event URL --http PORT --no-reader: a results screen without a reader. It serves
// the live results pages of the event (the published runner sheet with every station's
// merged times), following each change within a second, until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <mutex>

#include "commands.h"
#include "event/event_watcher.h"
#include "event_options.h"
#include "live/live_results.h"
#include "locale_options.h"
#include "sheet/runner_sheet.h"
#include "text/codepage.h"
#include "text/error.h"

namespace ln40::cli {

namespace {

std::mutex status_mutex;

void Status(const std::string& text) {
  std::lock_guard<std::mutex> lock(status_mutex);
  std::cerr << "ln40cli: " << ConsoleText(text) << std::endl;
}

}  // namespace

int RunResultsScreen(const CommandLine& line) {
  const auto url = line.Value("event");
  const auto http = line.Value("http");
  if (!url || !http) throw Error("--no-reader is a results screen: it needs --event URL and --http PORT");
  if (line.Has("port") || line.Has("publish-sheet")) {
    throw Error("--no-reader has no reader: --port and --publish-sheet belong to a station");
  }
  const LiveServerAddress where = ParseLiveServerAddress(*http);
  const std::string race = Utf8ToCp1252(line.Value("race").value_or("Test race"));
  const std::string sub = Utf8ToCp1252(line.Value("sub").value_or("10.10.04"));

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // An empty list until the event's results are read.
  EventResults none;
  SetUpRunnerSheet(none.sheet);
  LiveResults live(where, LiveServerLimits{}, EventLiveTables(std::move(none), race, sub));
  for (const std::string& address : live.Addresses()) Status("live results at " + address);

  WatcherSetup setup;
  setup.url = *url;
  setup.locale = LocaleFromOptions(line);
  setup.status = Status;
  setup.onResults = [&live, &race, &sub](EventResults results) {
    const std::int64_t revision = results.sheetRevision;
    live.Update(EventLiveTables(std::move(results), race, sub));
    Status("results of sheet revision " + std::to_string(revision) + " shown");
  };
  EventWatcher watcher(std::move(setup));
  watcher.Start();

  int signal = 0;
  sigwait(&stop_signals, &signal);
  watcher.Stop();
  Status("stopped");
  return 0;
}

}  // namespace ln40::cli
