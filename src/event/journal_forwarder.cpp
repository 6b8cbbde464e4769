#include "event/journal_forwarder.h"

#include <memory>
#include <optional>
#include <vector>

#include "event/event_read.h"
#include "event/event_store.h"
#include "event/pg_connection.h"
#include "journal/journal_reader.h"

namespace ln40 {

namespace {

// Lines sent in one transaction: a backlog goes in steps, each kept by the server at once.
constexpr size_t kLinesPerTransaction = 1000;

}  // namespace

std::string UnreachableText(const std::string& reason) {
  return "Event database unreachable: " + reason + "; the lines are kept and sent when it returns";
}

JournalForwarder::JournalForwarder(ForwarderSetup setup) : setup_(std::move(setup)) {}

JournalForwarder::~JournalForwarder() { Stop(); }

void JournalForwarder::Start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }
  thread_ = std::thread([this] { Run(); });
}

void JournalForwarder::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void JournalForwarder::Wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

void JournalForwarder::PublishSheet(const TGridTable& sheet) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sheet_to_publish_ = sheet;
    woken_ = true;
  }
  wake_.notify_all();
}

bool JournalForwarder::Pause(std::chrono::milliseconds pause) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_for(lock, pause, [this] { return woken_ || stopping_; });
  woken_ = false;
  return !stopping_;
}

void JournalForwarder::Run() {
  const auto say = [this](const std::string& text) {
    if (setup_.status) setup_.status(text);
  };
  std::unique_ptr<EventStore> store;
  std::unique_ptr<JournalReader> journal;
  std::string said_problem;  // the last problem said, so that it is said once
  bool was_unreachable = false;  // said so, and not connected since
  bool last_round = false;
  for (;;) {
    bool stopping = false;
    std::optional<TGridTable> sheet;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping = stopping_;
      sheet.swap(sheet_to_publish_);
    }
    // A sheet not published because the server went away waits for the next connection,
    // unless a newer one came meanwhile.
    const auto keep_sheet = [&] {
      std::lock_guard<std::mutex> lock(mutex_);
      if (sheet && !sheet_to_publish_) sheet_to_publish_.swap(sheet);
    };
    try {
      if (!store) {
        store = std::make_unique<EventStore>(setup_.url);
        forwarded_ = store->HighestSequence(setup_.station);
        connected_ = true;
        said_problem.clear();
        say(std::string(was_unreachable ? "Event database reachable again" : "Forwarding to the event database") +
            " " + store->Connection().Describe() + " as station " + setup_.station);
        was_unreachable = false;
      }
      if (sheet) {
        const std::int64_t revision = store->PublishSheet(*sheet, setup_.station);
        sheet.reset();
        say("Runner sheet published to the event (revision " + std::to_string(revision) + ")");
      }
      if (!journal) journal = std::make_unique<JournalReader>(setup_.journalFolder);
      if (journal->LastSequence() < forwarded_) {
        const std::string problem = "The event database has lines of station " + setup_.station + " up to " +
                                    std::to_string(forwarded_) + ", its journal only up to " +
                                    std::to_string(journal->LastSequence()) +
                                    ": another station has the same name, or this journal was begun afresh; "
                                    "give this station a name of its own";
        if (problem != said_problem) say(problem);
        said_problem = problem;
      } else {
        std::vector<JournalLine> lines = journal->LinesAfter(forwarded_);
        for (size_t first = 0; first < lines.size(); first += kLinesPerTransaction) {
          const size_t end = std::min(lines.size(), first + kLinesPerTransaction);
          std::vector<EventRead> reads;
          reads.reserve(end - first);
          for (size_t i = first; i < end; ++i) reads.push_back(ReadOfJournalLine(setup_.station, lines[i], setup_.locale));
          store->AddReads(reads);
          forwarded_ = reads.back().sequence;
        }
      }
    } catch (const pg::Failure& failure) {
      keep_sheet();
      const bool lost = failure.connectionLost();
      store.reset();
      connected_ = false;
      // Unreachable is said once until the server is back, whatever each try finds.
      if (lost && !was_unreachable) say(UnreachableText(failure.what()));
      if (!lost && failure.what() != said_problem) say(failure.what());
      if (!lost) said_problem = failure.what();
      was_unreachable = was_unreachable || lost;
      if (stopping || !Pause(setup_.retry)) return;
      continue;
    } catch (const std::exception& failure) {
      keep_sheet();
      // The journal is not there yet, or cannot be read now; or the database is of a newer
      // program. Tried again, said once.
      journal.reset();
      const std::string problem = failure.what();
      if (problem != said_problem) say(problem);
      said_problem = problem;
      if (stopping || !Pause(setup_.retry)) return;
      continue;
    }
    if (stopping) {
      if (last_round) return;
      // One more look: lines appended just before the stop go out now.
      last_round = true;
      continue;
    }
    Pause(setup_.poll);
  }
}

}  // namespace ln40
