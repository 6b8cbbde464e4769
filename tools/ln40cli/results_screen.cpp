// serve --event URL --http PORT --no-reader: a results screen without a reader. It serves
// the live results pages of the event (the published runner sheet with every station's
// merged times), following each change within a second, until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <mutex>

#include "commands.h"
#include "event_options.h"
#include "locale_options.h"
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

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  const std::unique_ptr<EventFollower> follower =
      StartEventFollowing(line, LocaleFromOptions(line), nullptr, Status);
  for (const std::string& address : follower->Addresses()) Status("live results at " + address);

  int signal = 0;
  sigwait(&stop_signals, &signal);
  follower->Stop();
  Status("stopped");
  return 0;
}

}  // namespace ln40::cli
