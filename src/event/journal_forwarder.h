#pragma once
// Sends a station's journal lines to the event database, in order, on a thread of its own.
//
// The journal stays the first place a line is written: the forwarder reads journal.sqlite
// through a connection of its own (JournalReader) and sends what the server does not have
// yet, so the event thread and the acknowledgements never wait for the network, and no lock
// is shared with them. At each connection it asks the server for the highest sequence it has
// of this station and goes on from there; a line sent twice (a crash between the insert and
// its note) is kept once by the server.
//
// While the server cannot be reached the station goes on alone: the forwarder says so once
// on the status line, tries again every second, and sends the backlog when it returns.
//
// Start and Stop are called from one thread; Wake and PublishSheet may be called from any.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "table/grid_table.h"

#include "text/locale.h"

namespace ln40 {

struct ForwarderSetup {
  std::string url;            // the event database
  std::string station;        // the station's name in the event (Windows-1252)
  std::string journalFolder;  // the folder of journal.sqlite (UTF-8)
  Locale locale;              // how the station shows times of day
  // How long the forwarder waits for new lines before it looks again without being woken.
  std::chrono::milliseconds poll{20};
  // Between attempts to reach the server.
  std::chrono::milliseconds retry{1000};
  // Texts for the status line, called on the forwarder's thread (Windows-1252).
  std::function<void(const std::string&)> status;
};

class JournalForwarder {
 public:
  explicit JournalForwarder(ForwarderSetup setup);
  ~JournalForwarder();  // stops
  JournalForwarder(const JournalForwarder&) = delete;
  JournalForwarder& operator=(const JournalForwarder&) = delete;

  void Start();
  // Sends what it can still send at once, then ends the thread. A line not sent is sent at
  // the station's next start.
  void Stop();
  // A line was appended: look at once rather than at the next poll.
  void Wake();
  // Publishes a copy of the station's runner sheet as the event's, on the forwarder's thread
  // as soon as the server can be reached (a later copy replaces one not yet sent). Says on
  // the status line when it is published.
  void PublishSheet(const TGridTable& sheet);

  // The highest sequence the server is known to have of this station.
  std::int64_t Forwarded() const { return forwarded_; }
  bool Connected() const { return connected_; }

 private:
  void Run();
  // Waits up to `pause` or until woken or stopping; true while not stopping.
  bool Pause(std::chrono::milliseconds pause);

  ForwarderSetup setup_;
  std::thread thread_;
  std::mutex mutex_;  // guards the three below only; never held during I/O
  std::condition_variable wake_;
  bool woken_ = false;
  bool stopping_ = false;
  std::optional<TGridTable> sheet_to_publish_;
  std::atomic<std::int64_t> forwarded_{0};
  std::atomic<bool> connected_{false};
};

// The status line's text while the event database cannot be reached.
std::string UnreachableText(const std::string& reason);

}  // namespace ln40
