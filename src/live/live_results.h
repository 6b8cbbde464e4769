#pragma once
// Live results for a timing station: the HTTP server, the snapshot it serves, and the thread
// that builds the next one. The station hands it copies of its tables from its event thread
// (Update returns at once); the snapshot, the event that takes the pages to it and the
// sending all happen on the builder thread, so the station never waits for the site or for
// a client. Copies that come while one is being built are merged: the latest wins.
//
// Thread-safe.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "live/live_http_server.h"
#include "live/live_site.h"

namespace ln40 {

class LiveResults {
 public:
  // Binds (throws Error saying why it cannot, see LiveHttpServer) and serves the snapshot
  // of `tables`, built before it returns.
  LiveResults(const LiveServerAddress& where, const LiveServerLimits& limits, LiveTables tables);
  // Stops the builder and the server: every stream ends, every connection closes.
  ~LiveResults();
  LiveResults(const LiveResults&) = delete;
  LiveResults& operator=(const LiveResults&) = delete;

  // The newest copy of the tables; its addresses are the server's.
  void Update(LiveTables tables);

  // See LiveResultsUrls.
  const std::vector<std::string>& Addresses() const { return addresses_; }
  int Port() const { return server_->Port(); }
  // The version of the snapshot served now.
  std::uint64_t Version() const;
  LiveHttpServer& Server() { return *server_; }

 private:
  void BuildLoop();
  void Build(LiveTables tables);

  std::unique_ptr<LiveHttpServer> server_;
  std::vector<std::string> addresses_;
  std::atomic<std::shared_ptr<const LiveSnapshot>> snapshot_;
  std::uint64_t next_version_ = 1;  // the builder's

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<LiveTables> pending_;
  bool stopping_ = false;
  std::thread builder_;
};

}  // namespace ln40
