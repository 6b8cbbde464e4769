// The event database on this machine, over TCP on the loopback as stations on a network
// would reach it, against a PostgreSQL server the benchmark starts itself
// (tests/event/pg_test_server.sh; skipped with a message without Debian's postgresql).
//
//   BM_TenStationsForwarding   ten stations, each appending reader lines to its own journal
//                              as fast as the journal takes them (the speed of a simulated
//                              reader that never waits) while its forwarder sends them on;
//                              the delay from a line's append to its arrival at the server
//                              (the server's clock, the same machine's), median, 99th
//                              percentile and largest
//   BM_EventResults            the results of an event of 5,000 runners and 20,000 reads
//                              from four stations: the published sheet and every read
//                              loaded, merged and filled in, as a results screen does at
//                              each change
//
// The journals are made under $LN40_BENCH_DATA_DIR, else /var/tmp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

#include "event/event_results.h"
#include "event/event_store.h"
#include "event/journal_forwarder.h"
#include "journal/journal.h"
#include "pg_test_server.h"
#include "sheet/runner_sheet.h"

namespace ln40 {
namespace {

testing::PgTestServer& Server() {
  static testing::PgTestServer server(true);
  return server;
}

std::string BenchFolder(const std::string& name) {
  const char* base = std::getenv("LN40_BENCH_DATA_DIR");
  const std::string folder = std::string(base && *base ? base : "/var/tmp") + "/ln40_event_bench_" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())))];
}

double UnixSeconds(std::chrono::system_clock::time_point at) {
  return std::chrono::duration<double>(at.time_since_epoch()).count();
}

void BM_TenStationsForwarding(benchmark::State& state) {
  if (!Server().Available()) {
    state.SkipWithError("PostgreSQL is not installed (Debian package postgresql)");
    return;
  }
  constexpr int kStations = 10;
  const auto kRun = std::chrono::seconds(3);
  std::vector<double> delays_ms;
  long lines = 0;
  for (auto _ : state) {
    const std::string url = Server().NewDatabase();
    { EventStore prepare(url); }  // the layout, before the clock runs
    // Each station's append times by sequence.
    std::vector<std::map<std::int64_t, double>> appended(kStations);
    std::vector<std::unique_ptr<JournalForwarder>> forwarders;
    std::vector<std::thread> stations;
    std::vector<std::string> folders;
    for (int s = 0; s < kStations; ++s) folders.push_back(BenchFolder("station" + std::to_string(s)));
    for (int s = 0; s < kStations; ++s) {
      Journal(folders[static_cast<size_t>(s)]).Start(46368.5);  // the file exists before its forwarder looks
      ForwarderSetup setup;
      setup.url = url;
      setup.station = "Finish " + std::to_string(s + 1);
      setup.journalFolder = folders[static_cast<size_t>(s)];
      forwarders.push_back(std::make_unique<JournalForwarder>(setup));
      forwarders.back()->Start();
    }
    const auto end = std::chrono::steady_clock::now() + kRun;
    for (int s = 0; s < kStations; ++s) {
      stations.emplace_back([&, s] {
        Journal journal(folders[static_cast<size_t>(s)]);
        journal.Start(46368.5);
        for (int n = 1; std::chrono::steady_clock::now() < end; ++n) {
          char text[32];
          std::snprintf(text, sizeof text, "A01%06d%03d:%02d.%03d\r", n % 1000000, n / 60 % 1000, n % 60, n % 1000);
          JournalLine line;
          line.arrival = 46368.5;
          line.bytes = text;
          const LineHandle handle = journal.Append(line);
          const double at = UnixSeconds(std::chrono::system_clock::now());
          journal.MarkDone(handle, true);
          if (const auto sequence = journal.SequenceOf(handle)) appended[static_cast<size_t>(s)][*sequence] = at;
        }
      });
    }
    for (std::thread& station : stations) station.join();
    for (auto& forwarder : forwarders) forwarder->Stop();

    pg::Connection check = pg::Connection::Open(url);
    const pg::Result received =
        check.Query("SELECT station, sequence, extract(epoch FROM received) FROM reads WHERE line_kind = 'message'");
    for (int row = 0; row < received.Rows(); ++row) {
      const int station = std::stoi(received.Text(row, 0).substr(7)) - 1;
      const auto& times = appended[static_cast<size_t>(station)];
      const auto found = times.find(received.Integer(row, 1));
      if (found == times.end()) continue;
      delays_ms.push_back((std::stod(received.Text(row, 2)) - found->second) * 1000.0);
    }
    for (const auto& times : appended) lines += static_cast<long>(times.size());
    for (const std::string& folder : folders) std::filesystem::remove_all(folder);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  state.counters["delay_p50_ms"] = Percentile(delays_ms, 0.50);
  state.counters["delay_p99_ms"] = Percentile(delays_ms, 0.99);
  state.counters["delay_max_ms"] = Percentile(delays_ms, 1.0);
}
BENCHMARK(BM_TenStationsForwarding)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_EventResults(benchmark::State& state) {
  if (!Server().Available()) {
    state.SkipWithError("PostgreSQL is not installed (Debian package postgresql)");
    return;
  }
  constexpr int kRunners = 5000;
  constexpr int kReads = 20000;
  constexpr int kStations = 4;
  const std::string url = Server().NewDatabase();
  EventStore store(url);
  TGridTable sheet;
  SetUpRunnerSheet(sheet);
  for (int runner = 1; runner <= kRunners; ++runner) {
    if (runner > 1) sheet.AddRow();
    sheet.SetCell(runner_sheet::kFirstName, runner, "Runner" + std::to_string(runner));
    sheet.SetCell(runner_sheet::kLastName, runner, "Family" + std::to_string(runner % 97));
    sheet.SetCell(runner_sheet::kClass, runner, "H" + std::to_string(10 + runner % 40));
    sheet.SetCell(runner_sheet::kClub, runner, "Club" + std::to_string(runner % 150));
    sheet.SetCell(runner_sheet::kStartNumber, runner, std::to_string(runner));
    sheet.SetCell(runner_sheet::kStartTime, runner, "10:00:00");
  }
  store.PublishSheet(sheet, "Finish 1");
  std::vector<EventRead> reads;
  for (int n = 0; n < kReads; ++n) {
    EventRead read;
    read.station = "Finish " + std::to_string(n % kStations + 1);
    read.sequence = n / kStations + 1;
    read.line = "A01" + std::to_string(n) + "\r";
    read.kind = "A";
    const int runner = (n / kStations) % kRunners + 1;
    read.startNumber = std::to_string(runner);
    const std::int64_t ms = 36000000 + runner * 1000 + (n % kStations) * 300 + (n % 7 == 0 ? 5000 : 0);
    read.timeMs = ms;
    read.timeOfDay = FormatDateTime("HH:mm:ss", static_cast<double>(ms) / kMsPerDay, Locale{});
    read.matched = true;
    read.nulltime = "10:00:00";
    reads.push_back(std::move(read));
  }
  store.AddReads(reads);
  EventStore screen(url);
  for (auto _ : state) {
    EventResults results = LoadEventResults(screen, Locale{});
    benchmark::DoNotOptimize(results.sheet.RowCount());
  }
  state.counters["runners"] = kRunners;
  state.counters["reads"] = kReads;
}
BENCHMARK(BM_EventResults)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace ln40
