#pragma once
// Follows the event's results for a results screen: on a thread of its own it connects,
// listens for changes of the sheet and the reads, and hands the new results (the published
// sheet with every station's merged times) to `onResults` within a second of a change.
// While the server cannot be reached it says so once, tries again every second, and the
// screen keeps showing what it had.
//
// Start and Stop are called from one thread; the callbacks run on the watcher's thread.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "event/event_results.h"
#include "text/locale.h"

namespace ln40 {

struct WatcherSetup {
  std::string url;
  Locale locale;
  std::chrono::milliseconds retry{1000};
  std::function<void(EventResults results)> onResults;
  std::function<void(const std::string&)> status;  // Windows-1252
};

class EventWatcher {
 public:
  explicit EventWatcher(WatcherSetup setup);
  ~EventWatcher();  // stops
  EventWatcher(const EventWatcher&) = delete;
  EventWatcher& operator=(const EventWatcher&) = delete;

  void Start();
  void Stop();

 private:
  void Run();
  bool Stopping();

  WatcherSetup setup_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace ln40
