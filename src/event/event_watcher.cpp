#include "event/event_watcher.h"

#include <memory>

#include "event/event_schema.h"
#include "text/error.h"

namespace ln40 {

namespace {

// How long one wait for a notification lasts: the stop is noticed within it.
constexpr std::chrono::milliseconds kListenSlice{200};

}  // namespace

EventWatcher::EventWatcher(WatcherSetup setup) : setup_(std::move(setup)) {}

EventWatcher::~EventWatcher() { Stop(); }

void EventWatcher::Start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }
  thread_ = std::thread([this] { Run(); });
}

void EventWatcher::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool EventWatcher::Stopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

void EventWatcher::Run() {
  const auto say = [this](const std::string& text) {
    if (setup_.status) setup_.status(text);
  };
  std::unique_ptr<EventStore> store;
  bool unreachable_said = false;
  std::string said_problem;
  bool changed = true;
  while (!Stopping()) {
    try {
      if (!store) {
        store = std::make_unique<EventStore>(setup_.url);
        store->Listen();
        say(std::string(unreachable_said ? "Event database reachable again: " : "Showing the results of the event ") +
            store->Connection().Describe());
        unreachable_said = false;
        changed = true;  // whatever happened meanwhile
      }
      if (changed) {
        changed = false;
        EventResults results = LoadEventResults(*store, setup_.locale);
        said_problem.clear();
        if (setup_.onResults) setup_.onResults(std::move(results));
      }
      // Changes that come together (a station's batch, a sheet with its reads) are taken
      // in one go.
      changed = !store->WaitForChanges(kListenSlice).empty();
      continue;
    } catch (const pg::Failure& failure) {
      store.reset();
      if (failure.connectionLost() && !unreachable_said) {
        say("Event database unreachable: " + std::string(failure.what()) +
            "; the results shown are kept and brought up to date when it returns");
        unreachable_said = true;
      } else if (!failure.connectionLost() && failure.what() != said_problem) {
        say(failure.what());
        said_problem = failure.what();
      }
    } catch (const Error& problem) {
      // No sheet published yet: wait for one (the listener hears of it).
      if (problem.what() != said_problem) say(problem.what());
      said_problem = problem.what();
      if (store) continue;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, setup_.retry, [this] { return stopping_; });
  }
}

}  // namespace ln40
