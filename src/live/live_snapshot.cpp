#include "live/live_snapshot.h"

#include <algorithm>
#include <cstdio>

#include "live/live_json.h"
#include "live/live_pages.h"
#include "live/qr_code.h"
#include "live/web_escape.h"
#include "reports/lists.h"
#include "sheet/runner_sheet.h"
#include "text/codepage.h"
#include "timing/read_times_table.h"

namespace ln40 {
namespace {

// The hidden columns of both lists keep the sheet's columns from the club (3) on: the result
// list has two columns in front and the start list one, and each lost the last name (merged
// into the name) and the class (its group headings). A grouped table, as both lists are,
// carries each group's heading in column 1.
constexpr int kHeadingColumn = 1;
constexpr int ResultListColumn(int sheet_col) { return sheet_col; }
constexpr int StartListColumn(int sheet_col) { return sheet_col - 1; }
constexpr int kSheetStartNumber = runner_sheet::kStartNumber;
constexpr int kSheetStartTime = runner_sheet::kStartTime;
constexpr int kSheetFinish = runner_sheet::kFinish;
constexpr int kSheetNetTime = runner_sheet::kNetTime;
static_assert(ResultListColumn(kSheetNetTime) == result_list::kNetTime);
static_assert(StartListColumn(kSheetStartTime) == start_list::kStartTime);

using Clock = std::chrono::system_clock;

// A short stable name for one finish: the same runner with the same times in the same class
// has the same key in every snapshot; a new time gives a new key. `occurrence` tells apart
// rows that are equal in all of these.
std::string FinishKey(const std::string& cls, const std::string& name, const std::string& start_number,
                      const std::string& finish, const std::string& net, int occurrence) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const std::string* part : {&cls, &name, &start_number, &finish, &net}) {
    for (char c : *part) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    hash = (hash ^ 0x1F) * 1099511628211ull;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%016llx-%d", static_cast<unsigned long long>(hash), occurrence);
  return text;
}

// Seconds since midnight of "h:mm:ss" with an optional fraction; -1 when it does not read.
double SecondsOfDay(const std::string& text) {
  unsigned hours = 0, minutes = 0;
  double seconds = 0;
  if (std::sscanf(text.c_str(), "%u:%u:%lf", &hours, &minutes, &seconds) != 3) return -1;
  return hours * 3600.0 + minutes * 60.0 + seconds;
}

// The classes in the lists' own class order, found by building a start list of one row per
// class, so the pages order classes exactly as the printed lists do.
std::vector<std::string> ClassOrder(const std::vector<std::string>& cp1252_names, const Locale& locale) {
  if (cp1252_names.empty()) return {};  // a list without runners still has one nameless class
  TGridTable sheet(runner_sheet::kColumnCount);
  sheet.SetLocale(locale);
  sheet.SetRowCount(static_cast<int>(cp1252_names.size()) + 1);
  for (size_t i = 0; i < cp1252_names.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    sheet.SetCell(runner_sheet::kClass, row, cp1252_names[i]);
    sheet.SetCell(kSheetStartTime, row, "0");
  }
  const TGridTable list = BuildStartList(sheet, "", "").table;
  std::vector<std::string> order;
  for (int row = 1; row < list.RowCount(); ++row) {
    if (list.KindOfRow(row) == RowKind::GroupHeading) order.push_back(list.Cell(kHeadingColumn, row));
  }
  return order;
}

struct ListEntries {
  std::vector<std::string> classOrder;  // Windows-1252
  std::unordered_map<std::string, std::vector<LiveResult>> results;
  std::unordered_map<std::string, std::vector<LiveStart>> out;
  std::unordered_map<std::string, std::vector<LiveStart>> start;
  std::unordered_map<std::string, std::string> finishOfKey;  // Windows-1252 finish time
};

// The runners of the result list, with its places, by class.
void ReadResultList(const LiveTables& tables, ListEntries& entries) {
  const TGridTable list = BuildResultList(tables.sheet, tables.raceName, tables.subName).table;
  std::unordered_map<std::string, int> occurrences;
  const std::string* cls = &list.Cell(kHeadingColumn, 0);
  for (int row = 1; row < list.RowCount(); ++row) {
    if (list.KindOfRow(row) == RowKind::GroupHeading) cls = &list.Cell(kHeadingColumn, row);
    if (list.KindOfRow(row) != RowKind::Body) continue;
    const std::string& net = list.Cell(result_list::kNetTime, row);
    if (net.empty()) continue;  // the empty row of a list without runners
    const std::string& name = list.Cell(result_list::kName, row);
    const std::string& start_number = list.Cell(ResultListColumn(kSheetStartNumber), row);
    const std::string& finish = list.Cell(ResultListColumn(kSheetFinish), row);
    LiveResult result;
    const std::string identity = *cls + '\x1F' + name + '\x1F' + start_number + '\x1F' + finish + '\x1F' + net;
    result.key = FinishKey(*cls, name, start_number, finish, net, occurrences[identity]++);
    result.place = Cp1252ToUtf8(list.Cell(result_list::kPlace, row));
    result.name = Cp1252ToUtf8(name);
    result.club = Cp1252ToUtf8(list.Cell(result_list::kClub, row));
    result.startNumber = Cp1252ToUtf8(start_number);
    result.netTime = Cp1252ToUtf8(net);
    if (const auto times = tables.stationTimes.find(start_number); times != tables.stationTimes.end()) {
      for (const std::string& time : times->second) result.stationTimes.push_back(Cp1252ToUtf8(time));
    }
    entries.finishOfKey[result.key] = finish;
    auto [found, added] = entries.results.try_emplace(*cls);
    if (added) entries.classOrder.push_back(*cls);
    found->second.push_back(std::move(result));
  }
}

// The runners of the start list by class, and of them those still out: no finish time and
// no net time. Vacant places (no name) are not runners out.
void ReadStartList(const LiveTables& tables, ListEntries& entries) {
  const TGridTable list = BuildStartList(tables.sheet, tables.raceName, tables.subName).table;
  const std::string* cls = &list.Cell(kHeadingColumn, 0);
  for (int row = 1; row < list.RowCount(); ++row) {
    if (list.KindOfRow(row) == RowKind::GroupHeading) cls = &list.Cell(kHeadingColumn, row);
    if (list.KindOfRow(row) != RowKind::Body) continue;
    const std::string& start_time = list.Cell(start_list::kStartTime, row);
    if (start_time.empty()) continue;
    LiveStart runner;
    runner.name = Cp1252ToUtf8(list.Cell(start_list::kName, row));
    runner.club = Cp1252ToUtf8(list.Cell(start_list::kClub, row));
    runner.startNumber = Cp1252ToUtf8(list.Cell(StartListColumn(kSheetStartNumber), row));
    runner.startTime = Cp1252ToUtf8(start_time);
    const bool out = !runner.name.empty() && list.Cell(StartListColumn(kSheetFinish), row).empty() &&
                     list.Cell(StartListColumn(kSheetNetTime), row).empty();
    if (!entries.results.count(*cls) && !entries.start.count(*cls) && !entries.out.count(*cls)) {
      entries.classOrder.push_back(*cls);
    }
    if (out) entries.out[*cls].push_back(runner);
    entries.start[*cls].push_back(std::move(runner));
  }
}

// The finishers newest first: by when they were first seen, then by finish time of day.
std::vector<LiveFinisher> LatestFinishers(const LiveSnapshot& snapshot, const ListEntries& entries) {
  struct Candidate {
    Clock::time_point seen;
    double finish;
    const LiveClass* cls;
    const LiveResult* result;
  };
  std::vector<Candidate> candidates;
  for (const LiveClass& cls : snapshot.classes) {
    for (const LiveResult& result : cls.results) {
      candidates.push_back({snapshot.firstSeen.at(result.key), SecondsOfDay(entries.finishOfKey.at(result.key)),
                            &cls, &result});
    }
  }
  const auto newer = [](const Candidate& a, const Candidate& b) {
    if (a.seen != b.seen) return a.seen > b.seen;
    if (a.finish != b.finish) return a.finish > b.finish;
    return a.result->key < b.result->key;
  };
  const size_t count = std::min(kLatestCount, candidates.size());
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<long>(count), candidates.end(), newer);
  std::vector<LiveFinisher> latest;
  for (size_t i = 0; i < count; ++i) {
    const Candidate& c = candidates[i];
    latest.push_back({c.cls->name, *c.result, Cp1252ToUtf8(entries.finishOfKey.at(c.result->key))});
  }
  return latest;
}

// The body rows of the read-times table. The user may have grouped it on a column: that
// column is then gone from the rows and its value stands in the group's heading row.
std::vector<LiveRead> ReadRows(const LiveTables& tables) {
  std::vector<LiveRead> reads;
  const TGridTable& table = tables.readTimes;
  const int group = table.GroupColumn();
  const std::string* heading = &table.Cell(0, 0);
  const auto cell = [&](int col, int row) -> const std::string& {
    if (group < 0 || col < group) return table.Cell(col, row);
    return col == group ? *heading : table.Cell(col - 1, row);
  };
  for (int row = 1; row < table.RowCount(); ++row) {
    if (table.KindOfRow(row) == RowKind::GroupHeading) heading = &table.Cell(kHeadingColumn, row);
    if (table.KindOfRow(row) != RowKind::Body || table.UsedWidth(row) == 0) continue;
    LiveRead read;
    const size_t index = static_cast<size_t>(row - 1);
    if (index < tables.readSequences.size()) read.sequence = tables.readSequences[index];
    read.number = Cp1252ToUtf8(cell(read_times::kNumber, row));
    read.startNumber = Cp1252ToUtf8(cell(read_times::kStartNumber, row));
    read.kind = Cp1252ToUtf8(cell(read_times::kText, row));
    read.readerTime = Cp1252ToUtf8(cell(read_times::kReaderTime, row));
    read.time = Cp1252ToUtf8(cell(read_times::kTime, row));
    reads.push_back(std::move(read));
  }
  return reads;
}

}  // namespace

std::shared_ptr<const LiveSnapshot> BuildLiveSnapshot(const LiveTables& tables, std::uint64_t version,
                                                      Clock::time_point now, const LiveSnapshot* previous) {
  auto snapshot = std::make_shared<LiveSnapshot>();
  snapshot->version = version;
  snapshot->builtAt = now;
  snapshot->raceName = Cp1252ToUtf8(tables.raceName);
  snapshot->subName = Cp1252ToUtf8(tables.subName);
  snapshot->addresses = tables.addresses;
  if (!tables.addresses.empty()) {
    const bool same_address = previous && !previous->addresses.empty() &&
                              previous->addresses.front() == tables.addresses.front();
    snapshot->qrSvg = same_address ? previous->qrSvg : QrCodeSvg(MakeQrCode(tables.addresses.front()));
  }

  ListEntries entries;
  ReadResultList(tables, entries);
  ReadStartList(tables, entries);
  for (const std::string& cp1252_name : ClassOrder(entries.classOrder, tables.sheet.GetLocale())) {
    LiveClass cls;
    cls.name = Cp1252ToUtf8(cp1252_name);
    cls.pathSegment = PercentEncode(cls.name);
    if (auto found = entries.results.find(cp1252_name); found != entries.results.end()) cls.results = std::move(found->second);
    if (auto found = entries.out.find(cp1252_name); found != entries.out.end()) cls.out = std::move(found->second);
    if (auto found = entries.start.find(cp1252_name); found != entries.start.end()) cls.start = std::move(found->second);
    snapshot->classIndex.emplace(cls.name, snapshot->classes.size());
    snapshot->classes.push_back(std::move(cls));
  }

  // A finish seen by no earlier snapshot came now; in the first snapshot every finish is
  // older than the site and none is new.
  for (LiveClass& cls : snapshot->classes) {
    for (LiveResult& result : cls.results) {
      Clock::time_point seen{};
      if (previous) {
        const auto found = previous->firstSeen.find(result.key);
        seen = found != previous->firstSeen.end() ? found->second : now;
      }
      snapshot->firstSeen.emplace(result.key, seen);
      result.fresh = seen != Clock::time_point{} && now - seen < kFreshFor;
    }
  }
  snapshot->latest = LatestFinishers(*snapshot, entries);
  snapshot->reads = ReadRows(tables);

  for (LiveClass& cls : snapshot->classes) {
    cls.resultsJson = ResultsClassJson(cls);
    cls.startJson = StartClassJson(cls);
    cls.resultsHtml = ResultsClassHtml(cls);
    cls.startHtml = StartClassHtml(cls);
  }
  snapshot->latestJson = FinishersJson(snapshot->latest);
  snapshot->latestHtml = FinishersHtml(snapshot->latest);
  return snapshot;
}

std::uint64_t SnapshotVersion(const LiveSnapshot& snapshot) { return snapshot.version; }

}  // namespace ln40
