#pragma once
// One connection to an event database and what the program does with it: a station's lines
// in, the published runner sheet out and in, every station's reads for the results. The
// layout is brought up to date when it connects (event_schema.h); every statement that
// carries a value is prepared.
//
// Texts are Windows-1252 on this side and UTF-8 in the database. Failures throw pg::Failure
// (connectionLost() when the server went away) or Error. Not thread-safe: each thread that
// uses the event database opens its own EventStore.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "event/event_read.h"
#include "event/pg_connection.h"
#include "table/grid_table.h"

namespace ln40 {

class EventStore {
 public:
  // Connects to `url` and migrates the layout.
  explicit EventStore(const std::string& url);

  // The highest sequence of `station` the database has; 0 for none.
  std::int64_t HighestSequence(const std::string& station);
  // Adds the reads in one transaction; a read the database has already (same station and
  // sequence) is left as it is, so a line sent twice is kept once.
  void AddReads(const std::vector<EventRead>& reads);
  // Every read of every station, by station and sequence.
  std::vector<EventRead> Reads();
  // The reads a station matched a runner with, in no particular order, with what the merge
  // needs only: station, sequence, start number, time, nulltime and "Insert unknown #".
  std::vector<EventRead> MatchedReads();

  // Publishes `sheet` (its headings and body rows) as the event's runner sheet, replacing
  // the one published before, and returns its revision. Every listener hears of it.
  std::int64_t PublishSheet(const TGridTable& sheet, const std::string& station);
  // The published sheet's revision; none while no sheet is published.
  std::optional<std::int64_t> SheetRevision();
  // Replaces the headings and body of `sheet` with the published sheet and returns its
  // revision; none (and `sheet` unchanged) while no sheet is published.
  std::optional<std::int64_t> LoadSheet(TGridTable& sheet);

  // Listens to changes of the reads and the sheet.
  void Listen();
  // Waits up to `timeout` for a change; returns the channels that changed
  // (event_schema::kReadsChannel, kSheetChannel).
  std::vector<std::string> WaitForChanges(std::chrono::milliseconds timeout);

  pg::Connection& Connection() { return connection_; }

 private:
  pg::Connection connection_;
};

}  // namespace ln40
