/*
 * Keeps the served snapshot current: the constructor builds the first one, then starts the builder
 * thread. Update queues the newest tables, BuildLoop hands each copy to Build, and Build publishes
 * the new snapshot through snapshot_. Server threads read only snapshot_ and never take mutex_.
 */
#include "live/live_results.h"

#include <chrono>

#include "live/live_addresses.h"

namespace ln40 {

LiveResults::LiveResults(const LiveServerAddress& where, const LiveServerLimits& limits, LiveTables tables) {
  server_ = std::make_unique<LiveHttpServer>(where, limits, [this](const LiveRequest& request) {
    const std::shared_ptr<const LiveSnapshot> snapshot = snapshot_.load();
    // Requests can arrive as soon as the server exists, before the first Build has stored a
    // snapshot.
    if (!snapshot) return LiveResponse{503, "text/plain; charset=utf-8", "Starting; try again in a moment\n"};
    return AnswerLiveRequest(*snapshot, request);
  });
  addresses_ = LiveResultsUrls(where.address, server_->Port());
  Build(std::move(tables));
  builder_ = std::thread([this] { BuildLoop(); });
}

LiveResults::~LiveResults() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  builder_.join();
  // Stopped here so no handler still reads snapshot_, since members die in reverse order and
  // server_ would otherwise go last.
  server_.reset();
}

void LiveResults::Update(LiveTables tables) {
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(tables);
  }
  wake_.notify_one();
}

std::uint64_t LiveResults::Version() const {
  const std::shared_ptr<const LiveSnapshot> snapshot = snapshot_.load();
  return snapshot ? SnapshotVersion(*snapshot) : 0;
}

void LiveResults::BuildLoop() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || pending_; });
    // Stopping wins over work: tables still pending at shutdown are dropped.
    if (stopping_) return;
    LiveTables tables = std::move(*pending_);
    pending_.reset();
    // Unlocked while building, so Update never waits for a build.
    lock.unlock();
    Build(std::move(tables));
    lock.lock();
  }
}

void LiveResults::Build(LiveTables tables) {
  tables.addresses = addresses_;
  const std::shared_ptr<const LiveSnapshot> previous = snapshot_.load();
  std::shared_ptr<const LiveSnapshot> next;
  try {
    next = BuildLiveSnapshot(tables, next_version_, std::chrono::system_clock::now(), previous.get());
  } catch (const std::exception&) {
    // The pages keep the last snapshot that could be built; the next change tries again.
    return;
  }
  // Only a successful build uses up a number: the constructor's snapshot is 1, and a failed build
  // leaves the next one to take the same number.
  ++next_version_;
  const std::string event = previous ? LiveEventData(*previous, *next) : std::string();
  snapshot_.store(next);
  if (!event.empty()) server_->Broadcast(SnapshotVersion(*next), event);
}

}  // namespace ln40
