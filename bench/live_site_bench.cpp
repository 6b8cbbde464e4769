// The live site of a large race: 5,000 runners in 100 classes, 4,000 of them finished, and
// 4,000 read-times rows. A snapshot is built on the server's thread after each change, so one
// build must stay well under the second in which the phones are to see a new time.
#include <benchmark/benchmark.h>

#include "live/live_site.h"
#include "sheet/runner_sheet.h"
#include "timing/read_times_table.h"

namespace ln40 {
namespace {

// Pads a value below 10 with one leading zero, so 7 gives "07" and 42 gives "42".
std::string TwoDigits(int value) {
  std::string text(value < 10 ? "0" : "");
  text += std::to_string(value);
  return text;
}

// Turns seconds into "hh:mm:ss", with the hour taken modulo 24: 36000 gives "10:00:00" and 90061
// gives "01:01:01".
std::string TimeText(int seconds) {
  return TwoDigits(seconds / 3600 % 24) + ":" + TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
}

// Fills a runner sheet and a read-times table for 5,000 runners. The sheet gets kRunners + 1 rows
// and runner i goes to row i + 1, so row 0 stays as SetUpRunnerSheet left it.
LiveTables LargeRace() {
  using namespace runner_sheet;
  LiveTables tables;
  SetUpRunnerSheet(tables.sheet);
  SetUpReadTimesTable(tables.readTimes);
  constexpr int kRunners = 5000;
  tables.sheet.SetRowCount(kRunners + 1);
  for (int i = 0; i < kRunners; ++i) {
    const int row = i + 1;
    // There are 400 start slots 15 seconds apart from 10:00:00, so runner 401 starts at 36015,
    // "10:00:15", together with runner 1.
    const int start = 36000 + (i % 400) * 15;
    // The net time lies between 1200 and 4799 seconds; the factor 7919 taken modulo 3600 scatters
    // it from runner to runner.
    const int net = 1200 + (i * 7919) % 3600;
    TGridTable& sheet = tables.sheet;
    sheet.SetCell(kFirstName, row, "Runner" + std::to_string(i));
    sheet.SetCell(kLastName, row, "Nordmann");
    std::string klass(i % 2 ? "H" : "D");
    // A pair of runners shares a class number from 10 to 59. Even runners are D and odd runners
    // are H, which gives the 100 classes. For example, runners 6 and 7 give (3 * 37) % 50 = 11, so
    // they are D21 and H21.
    klass += std::to_string(10 + (i / 2 * 37) % 50);
    sheet.SetCell(kClass, row, klass);
    sheet.SetCell(kClub, row, "Club " + std::to_string(i % 150));
    sheet.SetCell(kStartNumber, row, std::to_string(i + 1));
    sheet.SetCell(kStartTime, row, TimeText(start));
    // Runners 0, 5, 10 and so on get no finish: 1,000 of 5,000, leaving the 4,000 finished.
    if (i % 5 == 0) continue;  // still out
    sheet.SetCell(kFinish, row, TimeText(start + net));
    sheet.SetCell(kNetTime, row, TimeText(net));
    tables.readTimes.AddRow();
    // The index of the row just added. Its shown number is one less than that index, so the first
    // time added gets number read - 1.
    const int read = tables.readTimes.RowCount() - 1;
    tables.readTimes.SetCell(read_times::kNumber, read, std::to_string(read - 1));
    tables.readTimes.SetCell(read_times::kStartNumber, read, std::to_string(i + 1));
    tables.readTimes.SetCell(read_times::kText, read, "Time");
    tables.readTimes.SetCell(read_times::kTime, read, TimeText(start + net));
    // Pads the sequences with zeros up to index read - 1, so that the push below puts read - 1 at
    // that same index.
    tables.readSequences.resize(static_cast<size_t>(read - 1), 0);
    tables.readSequences.push_back(read - 1);
  }
  tables.raceName = "Bymila";
  tables.addresses = {"http://192.168.1.20:8040/"};
  return tables;
}

// One fixed instant for every build, so that the builds differ only in the tables and the sequence
// number.
const auto kNow = std::chrono::system_clock::now();

// One build after a change, with the previous snapshot (as the server builds them).
void BM_BuildSnapshot5000(benchmark::State& state) {
  const LiveTables tables = LargeRace();
  // Sequence 1 is built without a predecessor. The loop then times sequence 2 built against it, as
  // in a change on a running server.
  const auto previous = BuildLiveSnapshot(tables, 1, kNow, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(BuildLiveSnapshot(tables, 2, kNow, previous.get()));
}
BENCHMARK(BM_BuildSnapshot5000)->Unit(benchmark::kMillisecond);

void BM_EventData5000(benchmark::State& state) {
  LiveTables tables = LargeRace();
  const auto before = BuildLiveSnapshot(tables, 1, kNow, nullptr);
  // Runner 0 on row 1 was still out, so this gives the one new finish that the two snapshots
  // differ by.
  tables.sheet.SetCell(runner_sheet::kFinish, 1, "11:00:00");
  tables.sheet.SetCell(runner_sheet::kNetTime, 1, "00:10:00");
  const auto after = BuildLiveSnapshot(tables, 2, kNow, before.get());
  for (auto _ : state) benchmark::DoNotOptimize(LiveEventData(*before, *after));
}
BENCHMARK(BM_EventData5000)->Unit(benchmark::kMicrosecond);

void BM_Answer5000(benchmark::State& state, const char* path) {
  // One snapshot serves every iteration; each capture below times one GET path against it.
  // "/results/H21" names a class that LargeRace fills.
  const auto snapshot = BuildLiveSnapshot(LargeRace(), 1, kNow, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(AnswerLiveRequest(*snapshot, {"GET", path, ""}));
}
BENCHMARK_CAPTURE(BM_Answer5000, results_page, "/results")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Answer5000, class_page, "/results/H21")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Answer5000, results_json, "/api/results.json")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Answer5000, latest_page, "/latest")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ln40
