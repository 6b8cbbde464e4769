// libFuzzer harness of the IOF XML import: the input is read as an IOF document; what it
// gives is checked (twelve cells a row, a start time empty or hh:mm:ss, sex empty, "M" or
// "K"), then written as a start list and as a result list and read back, which must give the
// same runners, the ones the export leaves out (vacant, unknown) aside.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "iof/iof_export.h"
#include "iof/iof_import.h"
#include "sheet/runner_sheet.h"
#include "text/error.h"

namespace {

using Row = std::vector<std::string>;
using namespace ln40::runner_sheet;

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Exported(const Row& row) {
  const Row& headings = ln40::RunnerSheetHeadings();
  if (row[kFirstName].empty() && row[kLastName].empty()) return false;
  if (row[kFirstName] == "Unknown" && row[kLastName] == "Runner") return false;
  return row[kFirstName] != headings[kFirstName];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string document(reinterpret_cast<const char*>(data), size);
  ln40::IofRunnerList list;
  try {
    list = ln40::ParseIofRunnerList(document);
  } catch (const ln40::Error&) {
    return 0;
  }
  if (list.club_entry_file) return 0;
  std::vector<Row> expected;
  for (const Row& row : list.rows) {
    Check(row.size() == static_cast<size_t>(kColumnCount));
    Check(row[kStartTime].empty() || row[kStartTime].size() == 8);
    Check(row[kSex].empty() || row[kSex] == "M" || row[kSex] == "K");
    Check(row[kFinish].empty() && row[kNetTime].empty());
    if (Exported(row)) expected.push_back(row);
  }
  std::sort(expected.begin(), expected.end());

  ln40::TGridTable sheet;
  ln40::SetUpRunnerSheet(sheet);
  sheet.SetRowCount(static_cast<int>(list.rows.size()) + 1);
  for (size_t r = 0; r < list.rows.size(); ++r) {
    for (int c = 0; c < kColumnCount; ++c) sheet.SetCell(c, static_cast<int>(r) + 1, list.rows[r][c]);
  }
  ln40::IofExportOptions options;
  options.race_name = list.event_name;
  options.race_date = 46000;
  options.create_time = 46000.5;
  for (const ln40::IofListKind kind : {ln40::IofListKind::StartList, ln40::IofListKind::ResultList}) {
    const ln40::IofRunnerList back = ln40::ParseIofRunnerList(ln40::WriteIofList(kind, sheet, options));
    std::vector<Row> got = back.rows;
    std::sort(got.begin(), got.end());
    Check(got == expected);
  }
  return 0;
}
