#pragma once
// The live results site: what the pages for phones at the finish show, built from copies of
// the tables, and the answer to each request. Everything here is pure: no sockets, no
// threads, no Qt. The HTTP server (live_http_server.h) calls it from its own threads; the
// timing session takes the table copies on the event thread.
//
// A LiveSnapshot is immutable once built, so any number of server threads may read one while
// the next is being built.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "table/grid_table.h"

namespace ln40 {

// Copies of what the pages show, taken on the event thread (the session never hands the
// live tables to another thread). Texts are Windows-1252 as in the tables.
struct LiveTables {
  TGridTable sheet;      // the runner sheet
  TGridTable readTimes;  // the read-times table
  // The journal sequence number of the line that made each read-times row (index = row - 1);
  // 0 where none is known.
  std::vector<std::int64_t> readSequences;
  std::string raceName;
  std::string subName;
  // The server's addresses, such as "http://192.168.1.20:8040/"; the first is the QR code's.
  std::vector<std::string> addresses;
  // Of an event shared by several stations: the runners, by start number, whose stations'
  // times differ by more than a second, with those times (earliest first). The results
  // carry them as "stationTimes".
  std::map<std::string, std::vector<std::string>> stationTimes;
};

// The pages' data at one moment (results by class with places, runners still out, start
// lists, the latest finishers, the read-times rows), in UTF-8.
class LiveSnapshot;

// Builds the snapshot of `tables`; `version` increases with every change, `now` dates the
// finishers that came since the last snapshot (the speaker's page highlights them).
std::shared_ptr<const LiveSnapshot> BuildLiveSnapshot(const LiveTables& tables, std::uint64_t version,
                                                      std::chrono::system_clock::time_point now,
                                                      const LiveSnapshot* previous);

std::uint64_t SnapshotVersion(const LiveSnapshot& snapshot);

struct LiveRequest {
  std::string method;  // "GET", "HEAD", ...
  std::string path;    // percent-decoded, without the query: "/results/H 21"
  std::string query;   // raw, without the "?": "after=120"
};

struct LiveResponse {
  int status = 200;
  std::string contentType;  // "text/html; charset=utf-8", "application/json", ...
  std::string body;
};

// The answer to one request: the pages, the JSON API, 404 for every other path, 405 for
// any method but GET and HEAD. Never changes anything. `/events` is the server's own.
LiveResponse AnswerLiveRequest(const LiveSnapshot& snapshot, const LiveRequest& request);

// The data of the Server-Sent Event that takes the pages from `before` to `after` (one line
// of JSON, no newline in it); empty when nothing a page shows changed.
std::string LiveEventData(const LiveSnapshot& before, const LiveSnapshot& after);

}  // namespace ln40
