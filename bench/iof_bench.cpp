// The IOF XML import of an EntryList of 10,000 entries (about 6 MB of UTF-8, with the
// elements national entry systems write and the import passes over), and the export of a
// ResultList of 10,000 runners in 60 classes. Goal: each under 50 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "iof/iof_export.h"
#include "iof/iof_import.h"
#include "sheet/runner_sheet.h"
#include "text/codepage.h"

namespace ln40 {
namespace {

constexpr int kRunners = 10000;

// The loops below index these arrays with i % 8, i % 6 and i % 5, which match their lengths, so a
// shorter array would be read past its end.
const char* const kGivenNames[] = {"Ola", "Kari", "Bj\xC3\xB8rn", "\xC3\x85se", "Ingrid", "Lars", "Solveig", "Even"};
const char* const kFamilyNames[] = {"Hansen", "S\xC3\xB8rensen", "Str\xC3\xB8m", "Berg", "S\xC3\xA6ther", "Dahl"};
const char* const kClubNames[] = {"IL Nordmarka", "\xC3\x98stmarka OK", "Fossum IF", "Halden SK", "OK Vang"};

// Builds the whole EntryList in memory, one PersonEntry per runner, with each identifier offset by
// the index so it is unique. For example, i = 64 gives class "D14" with class Id 4, and i = 7
// gives "H17" with Id 7.
std::string EntryListDocument() {
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<EntryList xmlns=\"http://www.orienteering.org/datastandard/3.0\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" iofVersion=\"3.0\" "
      "createTime=\"2026-06-01T12:00:00+02:00\" creator=\"Entry service\">\n"
      "  <Event>\n    <Id>12345</Id>\n    <Name>Vinterkarusell \xC3\x98stmarka 3</Name>\n"
      "    <StartTime><Date>2026-06-14</Date><Time>10:00:00+02:00</Time></StartTime>\n  </Event>\n";
  for (int i = 0; i < kRunners; ++i) {
    const std::string n = std::to_string(i);
    const std::string klass = (i % 2 ? "H" : "D") + std::to_string(10 + i % 60);
    doc += "  <PersonEntry>\n";
    doc += "    <Id>" + std::to_string(500000 + i) + "</Id>\n";
    doc += std::string("    <Person sex=\"") + (i % 2 ? "M" : "F") + "\">\n";
    doc += "      <Id type=\"NOR\">" + std::to_string(1000000 + i) + "</Id>\n";
    doc += std::string("      <Name>\n        <Family>") + kFamilyNames[i % 6] + "</Family>\n        <Given>" + kGivenNames[i % 8] +
           "</Given>\n      </Name>\n";
    doc += "    </Person>\n";
    // The organisation Id 100 + i % 5 follows the same index as the club name, so each club always
    // has the same Id.
    doc += "    <Organisation>\n      <Id>" + std::to_string(100 + i % 5) + "</Id>\n      <Name>" + kClubNames[i % 5] +
           " Orienteringslag</Name>\n      <ShortName>" + kClubNames[i % 5] + "</ShortName>\n";
    doc += "      <Country code=\"NOR\">Norway</Country>\n    </Organisation>\n";
    doc += "    <ControlCard punchingSystem=\"Emit\">" + std::to_string(200000 + i) + "</ControlCard>\n";
    doc += "    <Class>\n      <Id>" + std::to_string(i % 60) + "</Id>\n      <Name>Klasse " + klass +
           "</Name>\n      <ShortName>" + klass + "</ShortName>\n    </Class>\n";
    doc += "    <EntryTime>2026-05-" + std::to_string(10 + i % 20) + "T12:00:00+02:00</EntryTime>\n";
    doc += "  </PersonEntry>\n";
  }
  return doc + "</EntryList>\n";
}

class EntryListFile {
 public:
  // The file name carries the process id, so two benchmark processes running at once write
  // separate files. The temporary ofstream is closed at the end of the statement, so the bytes are
  // on disk before any import reads them.
  EntryListFile() : path_(std::filesystem::temp_directory_path() / ("iof_bench_" + std::to_string(getpid()) + ".xml")) {
    bytes_ = EntryListDocument();
    std::ofstream(path_, std::ios::binary) << bytes_;
  }
  // Because the only instance is a function-local static, the file is removed at program exit.
  ~EntryListFile() { std::filesystem::remove(path_); }
  std::string Path() const { return path_.string(); }
  std::size_t Size() const { return bytes_.size(); }

 private:
  std::filesystem::path path_;
  std::string bytes_;
};

// The import reports to a window; these empty overrides keep any drawing out of the measured time.
struct NullWindow : EntryImportWindow {
  void SetRaceName(const std::string&) override {}
  void SetAutosaveIndicatorVisible(bool) override {}
};

// The whole import after the dialog: read the file, fill a new runner sheet.
void BM_ImportIofEntryList(benchmark::State& state) {
  // Static, so the document is generated and written once, outside the timed loop.
  static const EntryListFile file;
  for (auto _ : state) {
    // A new sheet each iteration, so rows from the previous import never pile up.
    TGridTable sheet;
    SetUpRunnerSheet(sheet);
    EntryImportState import_state;
    NullWindow window;
    // Any row count other than kRunners marks the run as an error.
    if (ImportIofFile(file.Path(), sheet, import_state, window) != kRunners) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(sheet.RowCount());
  }
  // Gives throughput as bytes of XML read per second.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.Size()));
  state.counters["MB"] = static_cast<double>(file.Size()) / 1e6;
}
BENCHMARK(BM_ImportIofEntryList)->Unit(benchmark::kMillisecond);

// A race of 10,000 runners in 60 classes, every one with a finish; net times repeat, so
// classes have ties.
TGridTable RaceSheet() {
  using namespace runner_sheet;
  TGridTable sheet;
  SetUpRunnerSheet(sheet);
  // Runners fill rows 1 to kRunners; row 0 is not written here.
  sheet.SetRowCount(kRunners + 1);
  for (int i = 0; i < kRunners; ++i) {
    const int row = i + 1;
    // For example, i = 500 starts at 36000 + 7500 % 7200 = 36300 (10:05:00) and runs net 1500 +
    // 18500 % 3000 = 2000 (00:33:20). Runner i + 3000 has the same net time and the same class
    // (3000 is even and divisible by 60), which produces the ties.
    const int start = 36000 + i * 15 % 7200;
    const int net = 1500 + (i * 37) % 3000;
    // The hour wraps at 24, so a value past midnight prints as an early hour.
    const auto clock = [](int s) {
      char text[16];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600 % 24, s / 60 % 60, s % 60);
      return std::string(text);
    };
    sheet.SetCell(kFirstName, row, Utf8ToCp1252(kGivenNames[i % 8]));
    sheet.SetCell(kLastName, row, Utf8ToCp1252(kFamilyNames[i % 6]));
    sheet.SetCell(kClass, row, (i % 2 ? "H" : "D") + std::to_string(10 + i % 60));
    sheet.SetCell(kClub, row, Utf8ToCp1252(kClubNames[i % 5]));
    sheet.SetCell(kSex, row, i % 2 ? "M" : "K");
    sheet.SetCell(kCourse, row, std::to_string(i % 12));
    sheet.SetCell(kStartNumber, row, std::to_string(row));
    sheet.SetCell(kChip, row, std::to_string(200000 + i));
    sheet.SetCell(kStartTime, row, clock(start));
    sheet.SetCell(kId, row, std::to_string(1000000 + i));
    sheet.SetCell(kFinish, row, clock(start + net));
    sheet.SetCell(kNetTime, row, clock(net));
  }
  return sheet;
}

// The document and the file: the places from the printed result list, the document, the
// write to a temporary file that is flushed and renamed over the target.
void BM_ExportIofResultList(benchmark::State& state) {
  // The sheet and options are built once, outside the timed loop.
  const TGridTable sheet = RaceSheet();
  IofExportOptions options;
  options.race_name = "Vinterkarusell";
  TryEncodeDate(2026, 6, 14, options.race_date);
  options.create_time = options.race_date + 0.5;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("iof_bench_results_" + std::to_string(getpid()) + ".xml")).string();
  // Every iteration overwrites the same path, so the size read below is that of the last write.
  for (auto _ : state) ExportIofFile(IofListKind::ResultList, sheet, options, path);
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}
BENCHMARK(BM_ExportIofResultList)->Unit(benchmark::kMillisecond);

// The document alone, in memory.
void BM_WriteIofResultList(benchmark::State& state) {
  const TGridTable sheet = RaceSheet();
  IofExportOptions options;
  TryEncodeDate(2026, 6, 14, options.race_date);
  // Only the size of the returned document is kept, which stops the call from being optimised away
  // without writing anything to disk.
  for (auto _ : state) benchmark::DoNotOptimize(WriteIofList(IofListKind::ResultList, sheet, options).size());
}
BENCHMARK(BM_WriteIofResultList)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ln40
