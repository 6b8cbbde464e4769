// The live results site without a server: the snapshot against the printed lists, the
// pages, the JSON API and the events, and the escaping of every text from the tables.
#include "live/live_site.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "json_check.h"
#include "live/live_assets.h"
#include "live/qr_code.h"
#include "live/web_escape.h"
#include "reports/lists.h"
#include "sheet/runner_sheet.h"
#include "text/codepage.h"
#include "timing/read_times_table.h"

namespace ln40 {
namespace {

using testing::JsonValue;
using testing::ParseJson;
using Clock = std::chrono::system_clock;

// A fixed moment 20000 days after the clock's epoch, so no test depends on the current time; later
// snapshots add seconds to it.
const Clock::time_point kT0 = Clock::time_point{} + std::chrono::hours(24 * 20000);

// One runner-sheet row as text; an empty field leaves that cell empty.
struct Runner {
  std::string first, last, klass, club, number, start, finish, net;
};

// Writes all eight columns, empty ones too, so a call can overwrite a runner already in the sheet,
// as the tests do to give a runner a time.
void SetRunner(TGridTable& sheet, int row, const Runner& r) {
  using namespace runner_sheet;
  sheet.SetCell(kFirstName, row, r.first);
  sheet.SetCell(kLastName, row, r.last);
  sheet.SetCell(kClass, row, r.klass);
  sheet.SetCell(kClub, row, r.club);
  sheet.SetCell(kStartNumber, row, r.number);
  sheet.SetCell(kStartTime, row, r.start);
  sheet.SetCell(kFinish, row, r.finish);
  sheet.SetCell(kNetTime, row, r.net);
}

// Row 0 stays as SetUpRunnerSheet leaves it; runner i goes to row i + 1, so an empty list leaves a
// one-row sheet.
LiveTables Tables(const std::vector<Runner>& runners, const std::string& race = "Bymila", const std::string& sub = "Sprint") {
  LiveTables tables;
  SetUpRunnerSheet(tables.sheet);
  tables.sheet.SetRowCount(static_cast<int>(runners.size()) + 1);
  for (size_t i = 0; i < runners.size(); ++i) SetRunner(tables.sheet, static_cast<int>(i) + 1, runners[i]);
  SetUpReadTimesTable(tables.readTimes);
  tables.raceName = race;
  tables.subName = sub;
  return tables;
}

// Appends a read-times row the way messages land: the first in row 2, row 1 stays empty.
void AddRead(LiveTables& tables, std::int64_t sequence, const std::string& start_number, const std::string& kind,
             const std::string& time) {
  TGridTable& table = tables.readTimes;
  table.AddRow();
  const int row = table.RowCount() - 1;
  // Number counts from 1: row 2, the first appended, gets 1, and row 5 gets 4.
  table.SetCell(read_times::kNumber, row, std::to_string(row - 1));
  table.SetCell(read_times::kStartNumber, row, start_number);
  table.SetCell(read_times::kText, row, kind);
  // The reader time keeps minutes and seconds with the hours set to 00, so 10:31:00 becomes
  // 00:31:00.
  table.SetCell(read_times::kReaderTime, row, "00:" + time.substr(3));
  table.SetCell(read_times::kTime, row, time);
  // Sequences are indexed by row - 1 and padded with 0, so the sequence of row r is
  // readSequences[r - 1].
  tables.readSequences.resize(static_cast<size_t>(row - 1), 0);
  tables.readSequences.push_back(sequence);
}

std::shared_ptr<const LiveSnapshot> Build(const LiveTables& tables, std::uint64_t version = 1,
                                          Clock::time_point now = kT0, const LiveSnapshot* previous = nullptr) {
  return BuildLiveSnapshot(tables, version, now, previous);
}

LiveResponse Get(const LiveSnapshot& snapshot, const std::string& path, const std::string& query = "") {
  return AnswerLiveRequest(snapshot, {"GET", path, query});
}

// Status and content type are checked first, so a failing path is named before the body is parsed.
JsonValue GetJson(const LiveSnapshot& snapshot, const std::string& path, const std::string& query = "") {
  const LiveResponse response = Get(snapshot, path, query);
  EXPECT_EQ(response.status, 200) << path;
  EXPECT_EQ(response.contentType, "application/json");
  return ParseJson(response.body);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search restarts one past each hit, so overlapping matches count: "aa" occurs twice in
  // "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The printed result list as "#CLASS" and "place|name|club|net time" lines (UTF-8).
std::vector<std::string> PrintedResults(const TGridTable& sheet) {
  // The list's cells are CP1252 and are converted to UTF-8 to compare with the API's text.
  const TGridTable list = BuildResultList(sheet, "", "").table;
  std::vector<std::string> lines;
  for (int row = 1; row < list.RowCount(); ++row) {
    if (list.KindOfRow(row) == RowKind::GroupHeading) lines.push_back("#" + Cp1252ToUtf8(list.Cell(1, row)));
    // Body rows without a net time are dropped, as the API lists only runners with a result.
    if (list.KindOfRow(row) != RowKind::Body || list.Cell(result_list::kNetTime, row).empty()) continue;
    lines.push_back(Cp1252ToUtf8(list.Cell(result_list::kPlace, row) + "|" + list.Cell(result_list::kName, row) + "|" +
                                 list.Cell(result_list::kClub, row) + "|" + list.Cell(result_list::kNetTime, row)));
  }
  return lines;
}

// The same from /api/results.json; classes without results are left out, as the list has none.
std::vector<std::string> ApiResults(const JsonValue& api) {
  std::vector<std::string> lines;
  for (const JsonValue& cls : api["classes"].items) {
    if (cls["results"].items.empty()) continue;
    lines.push_back("#" + cls["name"].text);
    for (const JsonValue& r : cls["results"].items) {
      lines.push_back(r["place"].text + "|" + r["name"].text + "|" + r["club"].text + "|" + r["time"].text);
    }
  }
  return lines;
}

std::vector<std::string> Names(const JsonValue& runners) {
  std::vector<std::string> names;
  for (const JsonValue& r : runners.items) names.push_back(r["name"].text);
  return names;
}

// Throws so a missing class fails the test instead of reading past the list.
const JsonValue& ClassOf(const JsonValue& api, const std::string& name) {
  for (const JsonValue& cls : api["classes"].items) {
    if (cls["name"].text == name) return cls;
  }
  throw std::runtime_error("no class " + name);
}

// Ties, numbers as class names, an unknown runner, runners without a net time, a repeated
// heading row, a class name outside ASCII.
std::vector<Runner> MixedRace() {
  return {
      {"Kari", "Dal", "H21", "IL Tyr", "1", "10:00:00", "10:30:00", "00:30:00"},
      {"Per", "Li", "H21", "Freidig", "2", "10:01:00", "10:31:00", "00:30:00"},
      {"Ola", "Nes", "H21", "Freidig", "3", "10:02:00", "10:31:00", "00:29:00"},
      {"Siv", "Berg", "H21", "IL Tyr", "4", "10:03:00", "10:35:00", "00:32:00"},
      {"Eva", "Rud", "H21", "IL Tyr", "5", "10:04:00", "", ""},             // still out
      {"Jon", "Bakk", "H21", "NTNUI", "6", "10:05:00", "10:40:00", ""},      // finish, no net time
      {"Ane", "Moe", "10", "Byaasen", "7", "10:06:00", "10:20:00", "00:14:00"},
      {"Tor", "Ask", "9", "Byaasen", "8", "10:07:00", "10:19:00", "00:12:00"},
      {"Unknown", "Runner", "NOCLAS", "", "77", "10:00:00", "10:12:34", "00:12:34"},
      {"Fornavn", "Etternavn", "Klasse", "Klubb", "Startnr", "Starttid", "Inkomst", "Sluttid"},
      {"\xC5se", "\xD8ye", "D\xC6", "Sk\xE5ra", "9", "10:08:00", "10:48:00", "00:40:00"},
      {"Liv", "Hol", "H21", "", "10", "", "10:29:00", "00:29:00"},           // no start time
  };
}

TEST(LiveResults, PlacesAndOrderAreThoseOfThePrintedResultList) {
  const LiveTables tables = Tables(MixedRace());
  const auto snapshot = Build(tables);
  const JsonValue api = GetJson(*snapshot, "/api/results.json");
  EXPECT_EQ(ApiResults(api), PrintedResults(tables.sheet));
  // Spelled out for the class with the ties, so a wrong list would not pass unseen.
  const JsonValue& h21 = ClassOf(api, "H21");
  std::vector<std::string> places;
  for (const JsonValue& r : h21["results"].items) places.push_back(r["place"].text + " " + r["name"].text);
  // With the ties: Ola and Liv at 00:29:00 share place 1, Kari and Per at 00:30:00 share place 3,
  // so Siv at 00:32:00 is 5th; Eva without a finish and Jon without a net time are left out.
  EXPECT_EQ(places[0].substr(0, 2), "1 ");
  EXPECT_EQ(places[1].substr(0, 2), "1 ");
  EXPECT_EQ(places[2].substr(0, 2), "3 ");
  EXPECT_EQ(places[3].substr(0, 2), "3 ");
  EXPECT_EQ(places[4], "5 Siv Berg");
  EXPECT_EQ(places.size(), 5u);
  // A class name not otherwise known still gets its own class.
  EXPECT_EQ(ClassOf(api, "NOCLAS")["results"][0]["name"].text, "Unknown Runner");
  EXPECT_EQ(ClassOf(api, "D\u00C6")["results"][0]["club"].text, "Sk\u00E5ra");
  EXPECT_EQ(api["race"].text, "Bymila");

  // The page shows the same places, and each class page its own class only.
  const LiveResponse page = Get(*snapshot, "/results");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  // The title carries its prefix separately in data-prefix, followed by the race name.
  EXPECT_NE(page.body.find("<h1 id=\"title\" data-prefix=\"Resultatliste\">Resultatliste Bymila</h1>"), std::string::npos);
  // The club is shown inside the name cell.
  EXPECT_NE(page.body.find("<td class=\"place\">5</td><td class=\"name\">Siv Berg<span class=\"club\">IL Tyr</span></td>"
                           "<td class=\"time\">00:32:00</td>"),
            std::string::npos);
  // The expected order puts 9 before 10, which plain text order would reverse, and both before
  // H21.
  const size_t nine = page.body.find("data-class=\"9\""), ten = page.body.find("data-class=\"10\"");
  const size_t h21_at = page.body.find("data-class=\"H21\"");
  EXPECT_LT(nine, ten);
  EXPECT_LT(ten, h21_at);
  const LiveResponse class_page = Get(*snapshot, "/results/H21");
  EXPECT_EQ(class_page.status, 200);
  // Version 1 is Build's default, and the class page marks its class on the body element.
  EXPECT_NE(class_page.body.find("<body data-page=\"results\" data-version=\"1\" data-class=\"H21\">"), std::string::npos);
  EXPECT_EQ(Count(class_page.body, "<section"), 1u);
  // A class name outside ASCII is reached by its UTF-8 path.
  EXPECT_EQ(Get(*snapshot, "/results/D\u00C6").status, 200);
}

TEST(LiveResults, RunnersStillOutHaveAStartTimeAndNoFinish) {
  LiveTables tables = Tables(MixedRace());
  tables.sheet.AddRow();  // a vacant place: class, number and start time only
  SetRunner(tables.sheet, tables.sheet.RowCount() - 1, {"", "", "H21", "", "11", "10:00:30", "", ""});
  tables.sheet.AddRow();
  SetRunner(tables.sheet, tables.sheet.RowCount() - 1, {"Mia", "Sand", "H21", "NTNUI", "12", "09:59:00", "", ""});
  const auto snapshot = Build(tables);
  const JsonValue api = GetJson(*snapshot, "/api/results.json");
  const JsonValue& out = ClassOf(api, "H21")["out"];
  // The vacant row starting at 10:00:30 has no name and is not listed as out; Mia at 09:59:00
  // precedes Eva at 10:04:00.
  EXPECT_EQ(Names(out), (std::vector<std::string>{"Mia Sand", "Eva Rud"}));  // by start time
  EXPECT_EQ(out[1]["startTime"].text, "10:04:00");
  EXPECT_EQ(out[1]["startNumber"].text, "5");
  // Both runners of class 10 have finished, so its out list is empty.
  EXPECT_TRUE(ClassOf(api, "10")["out"].items.empty());
  const std::string page = Get(*snapshot, "/results/H21").body;
  EXPECT_NE(page.find("Still out: 2"), std::string::npos);
  EXPECT_NE(page.find("Eva Rud"), std::string::npos);
}

TEST(LiveResults, StartListFollowsThePrintedStartList) {
  const LiveTables tables = Tables(MixedRace());
  const auto snapshot = Build(tables);
  const TGridTable list = BuildStartList(tables.sheet, "", "").table;
  std::vector<std::string> printed, shown;
  for (int row = 1; row < list.RowCount(); ++row) {
    if (list.KindOfRow(row) == RowKind::GroupHeading) printed.push_back("#" + Cp1252ToUtf8(list.Cell(1, row)));
    // Liv has no start time, so her printed row is skipped, and the API must leave her out too.
    if (list.KindOfRow(row) != RowKind::Body || list.Cell(start_list::kStartTime, row).empty()) continue;
    printed.push_back(Cp1252ToUtf8(list.Cell(start_list::kName, row) + "|" + list.Cell(start_list::kClub, row) + "|" +
                                   list.Cell(start_list::kStartTime, row)));
  }
  const JsonValue api = GetJson(*snapshot, "/api/start.json");
  for (const JsonValue& cls : api["classes"].items) {
    if (cls["runners"].items.empty()) continue;
    shown.push_back("#" + cls["name"].text);
    for (const JsonValue& r : cls["runners"].items) {
      shown.push_back(r["name"].text + "|" + r["club"].text + "|" + r["startTime"].text);
    }
  }
  EXPECT_EQ(shown, printed);
  EXPECT_EQ(ClassOf(api, "H21")["runners"][0]["startNumber"].text, "1");
  const std::string page = Get(*snapshot, "/start").body;
  EXPECT_NE(page.find("Startliste Bymila"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"time\">10:06:00</td><td class=\"name\">Ane Moe"), std::string::npos);
  EXPECT_EQ(Get(*snapshot, "/start/10").status, 200);
}

TEST(LiveResults, LatestFinishersNewestFirstWithTheirPlaceAtThisMoment) {
  std::vector<Runner> runners;
  // Even i go to H21, odd i to D21; runner i finishes at 10:30:i with net time 00:30:i, so R00 is
  // first in H21.
  for (int i = 0; i < 25; ++i) {
    const std::string s = (i < 10 ? "0" : "") + std::to_string(i);
    runners.push_back({"R" + s, "X", i % 2 ? "D21" : "H21", "Club", std::to_string(100 + i), "10:00:00",
                       "10:30:" + s, "00:30:" + s});
  }
  runners.push_back({"Late", "Comer", "D21", "Club", "200", "10:05:00", "", ""});
  LiveTables tables = Tables(runners);
  const auto first = Build(tables, 1, kT0);
  JsonValue latest = GetJson(*first, "/api/results.json")["latest"];
  // Only 20 of the 25 finishers are listed: R24 down to R05.
  ASSERT_EQ(latest.items.size(), 20u);
  EXPECT_EQ(latest[0]["name"].text, "R24 X");  // the latest finish time of day first
  EXPECT_EQ(latest[19]["name"].text, "R05 X");
  EXPECT_EQ(latest[0]["class"].text, "H21");
  // R24 is the slowest of the 13 H21 runners (i = 0, 2, up to 24), hence place 13.
  EXPECT_EQ(latest[0]["place"].text, "13");
  EXPECT_EQ(latest[0]["finish"].text, "10:30:24");
  EXPECT_EQ(Count(Get(*first, "/latest").body, "class=\"new\""), 0u) << "nothing is new in the first snapshot";

  // A finisher arrives with an earlier finish time of day than those on the page: the
  // newest arrival still comes first, with the place it has now, and is highlighted.
  SetRunner(tables.sheet, 26, {"Late", "Comer", "D21", "Club", "200", "10:05:00", "10:29:59", "00:24:59"});
  // Built against the first snapshot 3 seconds later, so the arrival can be recognised as new.
  const auto second = Build(tables, 2, kT0 + std::chrono::seconds(3), first.get());
  latest = GetJson(*second, "/api/results.json")["latest"];
  EXPECT_EQ(latest[0]["name"].text, "Late Comer");
  EXPECT_EQ(latest[0]["place"].text, "1");
  EXPECT_EQ(latest[0]["time"].text, "00:24:59");
  EXPECT_EQ(latest[1]["name"].text, "R24 X");
  EXPECT_EQ(latest[1]["place"].text, "13");
  const std::string page = Get(*second, "/latest").body;
  EXPECT_EQ(Count(page, "class=\"new\""), 1u);
  EXPECT_NE(page.find("class=\"new\"><td class=\"place\">1</td><td class=\"name\">Late Comer<span class=\"club\"><b>D21</b> \u00B7 Club"),
            std::string::npos);
  // The class page highlights the same arrival.
  EXPECT_EQ(Count(Get(*second, "/results/D21").body, "class=\"new\""), 1u);

  // Some seconds later it is no longer new, and it keeps its place in the order.
  const auto third = Build(tables, 3, kT0 + std::chrono::seconds(30), second.get());
  EXPECT_EQ(Count(Get(*third, "/latest").body, "class=\"new\""), 0u);
  EXPECT_EQ(GetJson(*third, "/api/results.json")["latest"][0]["name"].text, "Late Comer");
}

TEST(LiveResults, ReadsAfterASequenceNumber) {
  LiveTables tables = Tables(MixedRace());
  // Sequences 11, 12, 0 for the Sync row, and 14; rows 2 to 5 get numbers 1 to 4.
  AddRead(tables, 11, "1", "Time", "10:30:00");
  AddRead(tables, 12, "2", "Time", "10:31:00");
  AddRead(tables, 0, "", "Sync", "10:31:30");
  AddRead(tables, 14, "3", "Time", "10:31:00");
  const auto snapshot = Build(tables);
  JsonValue reads = GetJson(*snapshot, "/api/reads.json", "after=12");
  ASSERT_EQ(reads["reads"].items.size(), 1u);
  EXPECT_EQ(reads["reads"][0]["seq"].text, "14");
  // Number 4 is the fourth appended row, where sequence 14 was stored.
  EXPECT_EQ(reads["reads"][0]["number"].text, "4");
  EXPECT_EQ(reads["reads"][0]["startNumber"].text, "3");
  EXPECT_EQ(reads["reads"][0]["text"].text, "Time");
  EXPECT_EQ(reads["reads"][0]["readerTime"].text, "00:31:00");
  EXPECT_EQ(reads["reads"][0]["time"].text, "10:31:00");
  EXPECT_EQ(reads["last"].text, "14");
  EXPECT_EQ(GetJson(*snapshot, "/api/reads.json")["reads"].items.size(), 4u) << "every row without after=";
  // The other parameter is ignored; after=0 drops only the Sync row, whose sequence is 0.
  EXPECT_EQ(GetJson(*snapshot, "/api/reads.json", "x=1&after=0")["reads"].items.size(), 3u);
  reads = GetJson(*snapshot, "/api/reads.json", "after=99");
  EXPECT_TRUE(reads["reads"].items.empty());
  // With nothing newer, last echoes the after value.
  EXPECT_EQ(reads["last"].text, "99");
  // An empty value, a non-number, trailing text and a 20-digit value beyond a 64-bit integer are
  // all rejected with 400.
  for (const char* bad : {"after=", "after=x", "after=12x", "after=99999999999999999999"}) {
    EXPECT_EQ(Get(*snapshot, "/api/reads.json", bad).status, 400) << bad;
  }

  // Grouped on "Text" by the user: the kind comes from the group headings, the rows keep
  // their numbers.
  const std::string ungrouped = Get(*snapshot, "/api/reads.json").body;
  // Grouping moves rows and inserts headings, so the sequences are rebuilt from each body row's
  // Number: 1 gives 11, 2 gives 12, 3 gives 0, 4 gives 14, and heading rows get 0.
  tables.readTimes.GroupByColumn(read_times::kText);
  std::vector<std::int64_t> sequences;
  for (int row = 1; row < tables.readTimes.RowCount(); ++row) {
    const std::string& number = tables.readTimes.Cell(read_times::kNumber, row);
    const bool body = tables.readTimes.KindOfRow(row) == RowKind::Body && !number.empty();
    sequences.push_back(body ? std::vector<std::int64_t>{0, 11, 12, 0, 14}.at(std::stoul(number)) : 0);
  }
  tables.readSequences = sequences;
  const JsonValue grouped = GetJson(*Build(tables), "/api/reads.json");
  std::vector<std::string> rows;
  for (const JsonValue& read : grouped["reads"].items) {
    rows.push_back(read["seq"].text + " " + read["number"].text + " " + read["startNumber"].text + " " +
                   read["text"].text + " " + read["readerTime"].text + " " + read["time"].text);
  }
  // The Sync group comes before the Time group; the Sync row keeps number 3 and an empty start
  // number.
  EXPECT_EQ(rows, (std::vector<std::string>{"0 3  Sync 00:31:30 10:31:30", "11 1 1 Time 00:30:00 10:30:00",
                                            "12 2 2 Time 00:31:00 10:31:00", "14 4 3 Time 00:31:00 10:31:00"}))
      << ungrouped;
}

TEST(LiveResults, AnEmptySheetHasNoClasses) {
  const auto snapshot = Build(Tables({}));
  EXPECT_TRUE(GetJson(*snapshot, "/api/results.json")["classes"].items.empty());
  EXPECT_TRUE(GetJson(*snapshot, "/api/start.json")["classes"].items.empty());
  EXPECT_NE(Get(*snapshot, "/results").body.find("No results yet"), std::string::npos);
  // With no classes the front page's class list is empty, with only a newline between its tags.
  EXPECT_NE(Get(*snapshot, "/").body.find("<ul id=\"classes\" class=\"classes\">\n</ul>"), std::string::npos);
}

// Only GET and HEAD are served, and method names are case-sensitive; class paths match
// case-sensitively, /results/ is accepted but /latest/ is not, and /events is not answered here.
TEST(LiveResults, UnknownPathsAndMethods) {
  const auto snapshot = Build(Tables(MixedRace()));
  const struct {
    const char* method;
    const char* path;
    int status;
  } cases[] = {
      {"GET", "/", 200},
      {"HEAD", "/results", 200},
      {"GET", "/results/", 200},
      {"GET", "/latest", 200},
      {"GET", "/api/start.json", 200},
      {"GET", "/results/H22", 404},
      {"GET", "/results/h21", 404},
      {"GET", "/start/Nobody", 404},
      {"GET", "/resultsH21", 404},
      {"GET", "/results.json", 404},
      {"GET", "/api/results", 404},
      {"GET", "/events", 404},
      {"GET", "/index.html", 404},
      {"GET", "/../etc/passwd", 404},
      {"GET", "/latest/", 404},
      {"GET", "", 404},
      {"POST", "/results", 405},
      {"PUT", "/api/results.json", 405},
      {"DELETE", "/", 405},
      {"OPTIONS", "/nothing", 405},
      {"get", "/", 405},
  };
  for (const auto& c : cases) {
    const LiveResponse response = AnswerLiveRequest(*snapshot, {c.method, c.path, ""});
    EXPECT_EQ(response.status, c.status) << c.method << " " << c.path;
    // Every error comes as an HTML page whose heading starts with the status.
    if (c.status != 200) {
      EXPECT_EQ(response.contentType, "text/html; charset=utf-8");
      EXPECT_NE(response.body.find("<h1>" + std::to_string(c.status)), std::string::npos);
    }
  }
}

// Walks every string of a JSON value.
bool HasString(const JsonValue& value, const std::string& text) {
  // Recurses through array items and object fields, so a string is found at any depth.
  if (value.kind == JsonValue::Kind::String && value.text == text) return true;
  for (const JsonValue& item : value.items) {
    if (HasString(item, text)) return true;
  }
  for (const auto& [key, field] : value.fields) {
    if (HasString(field, text)) return true;
  }
  return false;
}

TEST(LiveResults, EveryTextFromTheTablesIsEscaped) {
  const char* const hostile[] = {
      "<script>alert(1)</script>",
      "\"><img src=x onerror=alert(1)>",
      "</script><script>alert(2)</script>",
      "' onmouseover='alert(3)",
      "&lt;b&gt; & \x85 \x81",  // an entity as text, the ellipsis, an undefined byte
  };
  enum Field { kName, kClub, kClass, kRace, kSub, kReadKind };
  for (const char* text : hostile) {
    // The same text as it reaches the pages, converted from CP1252.
    const std::string utf8 = Cp1252ToUtf8(text);
    for (Field field : {kName, kClub, kClass, kRace, kSub, kReadKind}) {
      SCOPED_TRACE(std::string(text) + " in field " + std::to_string(field));
      // The class name is used both in the sheet and, converted, in the class paths below.
      const std::string klass = field == kClass ? text : "H21";
      LiveTables tables = Tables({{field == kName ? text : "Ola", "Dal", klass, field == kClub ? text : "IL", "1",
                                   "10:00:00", "10:30:00", "00:30:00"},
                                  {field == kName ? text : "Kari", "Moe", klass, field == kClub ? text : "IL", "2",
                                   "10:01:00", "", ""}},
                                 field == kRace ? text : "Race", field == kSub ? text : "Sub");
      AddRead(tables, 1, "1", field == kReadKind ? text : "Time", "10:30:00");
      const auto snapshot = Build(tables);
      const std::string class_path = "/" + Cp1252ToUtf8(klass);
      for (const std::string& path : std::vector<std::string>{"/", "/results", "/results" + class_path, "/start",
                                                            "/start" + class_path, "/latest"}) {
        const LiveResponse page = Get(*snapshot, path);
        ASSERT_EQ(page.status, 200) << path;
        // The raw text must never appear unescaped on any page.
        EXPECT_EQ(page.body.find(utf8), std::string::npos) << path;
        // The only script element allowed is the page's own.
        EXPECT_EQ(Count(page.body, "<script"), 1u) << path;
        EXPECT_EQ(Count(page.body, "<img"), 0u) << path;
        // Which pages show which field: the sub name everywhere, the race name except on /latest,
        // the class everywhere, names and clubs except on the front page; the read kind on none.
        const bool shown = field == kSub || (field == kRace && path != "/latest") ||
                           (field == kClass) || ((field == kName || field == kClub) && path != "/");
        if (shown) {
          EXPECT_NE(page.body.find(HtmlEscape(utf8)), std::string::npos) << path;
        }
      }
      if (field == kClass) {
        const std::string page = Get(*snapshot, "/results" + class_path).body;
        EXPECT_NE(page.find("data-class=\"" + HtmlEscape(utf8) + "\">"), std::string::npos);
        // The class link carries the name percent-encoded, while the data attribute carries it
        // HTML-escaped.
        EXPECT_NE(page.find("href=\"/results/" + PercentEncode(utf8) + "\""), std::string::npos);
      }
      for (const char* api : {"/api/results.json", "/api/start.json", "/api/reads.json"}) {
        const std::string body = Get(*snapshot, api).body;
        // Neither angle bracket may appear, not even inside strings.
        EXPECT_EQ(body.find_first_of("<>"), std::string::npos) << api << ": safe inside a script element";
        const JsonValue json = ParseJson(body);
        // Race and sub names appear in the results and start APIs but not in reads; the read kind
        // only in reads; names and clubs only outside it.
        const bool shown = field == kRace || field == kSub ? std::string(api) != "/api/reads.json"
                                                           : (field == kReadKind) == (std::string(api) == "/api/reads.json");
        if (shown) {
          // A runner's name is shown as first and last name joined by a space.
          EXPECT_TRUE(HasString(json, field == kName ? utf8 + " Dal" : utf8)) << api;
        }
      }
    }
  }
}

TEST(LiveResults, JsonStringsAreSafeInScriptsAndAlwaysValid) {
  const struct {
    std::string utf8;
    std::string json;
  } cases[] = {
      {"</script>", "\"\\u003C/script\\u003E\""},
      {"a\u2028b\u2029c", "\"a\\u2028b\\u2029c\""},
      {"\"\\\n\t\x01\x7F", "\"\\\"\\\\\\n\\t\\u0001\\u007F\""},
      {"\xC3\xA5\xE2\x80\xA6", "\"\xC3\xA5\xE2\x80\xA6\""},
      {"\xFF\xC3", "\"\\uFFFD\\uFFFD\""},
      {"\xED\xA0\x80", "\"\\uFFFD\\uFFFD\\uFFFD\""},  // a surrogate is not UTF-8
      {"&", "\"\\u0026\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.utf8), c.json) << c.utf8;
    EXPECT_NO_THROW(ParseJson(JsonString(c.utf8)));
  }
  // HtmlEscape covers the angle brackets, both quotes and the ampersand, the apostrophe as a
  // numeric reference.
  EXPECT_EQ(HtmlEscape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  // Space, slash, ?, # and % are encoded along with each byte outside ASCII; letters and digits
  // stay.
  EXPECT_EQ(PercentEncode("H 21/\xC3\x85?#%"), "H%2021%2F%C3%85%3F%23%25");
}

TEST(LiveEvents, EmptyWhenNothingShownChangedAndOneLineOfJsonWhenATimeArrives) {
  std::vector<Runner> runners = MixedRace();
  LiveTables tables = Tables(runners);
  AddRead(tables, 1, "1", "Time", "10:30:00");
  const auto before = Build(tables, 1, kT0);
  const auto same = Build(tables, 2, kT0 + std::chrono::seconds(1), before.get());
  // Identical tables give empty data, meaning no event is sent.
  EXPECT_EQ(LiveEventData(*before, *same), "");
  tables.sheet.SetCell(runner_sheet::kChip, 1, "501234");  // a column no page shows
  const auto chip = Build(tables, 2, kT0 + std::chrono::seconds(1), before.get());
  // No event here either, though the sheet itself differs.
  EXPECT_EQ(LiveEventData(*before, *chip), "");

  // Eva Rud (H21, still out) gets her time.
  SetRunner(tables.sheet, 5, {"Eva", "Rud", "H21", "IL Tyr", "5", "10:04:00", "10:32:00", "00:28:00"});
  AddRead(tables, 2, "5", "Time", "10:32:00");
  // Built against the snapshot named same, so the event describes only what changed since version
  // 2.
  const auto after = Build(tables, 3, kT0 + std::chrono::seconds(2), same.get());
  const std::string data = LiveEventData(*same, *after);
  ASSERT_FALSE(data.empty());
  // No CR or LF, so the data fits on one event line.
  EXPECT_EQ(data.find_first_of("\r\n"), std::string::npos);
  const JsonValue event = ParseJson(data);
  // The event carries the new snapshot's version.
  EXPECT_EQ(event["version"].text, "3");
  ASSERT_EQ(event["results"].items.size(), 1u) << "only the class that changed";
  const JsonValue& h21 = event["results"][0];
  EXPECT_EQ(h21["name"].text, "H21");
  EXPECT_EQ(h21["results"][0]["name"].text, "Eva Rud");
  // Eva's 00:28:00 beats the 00:29:00 of Ola and Liv, so she takes place 1.
  EXPECT_EQ(h21["results"][0]["place"].text, "1");
  // She was the only H21 runner still out, so the out list is now empty.
  EXPECT_TRUE(h21["out"].items.empty());
  EXPECT_EQ(event["latest"][0]["name"].text, "Eva Rud");
  ASSERT_EQ(event["reads"].items.size(), 1u);
  EXPECT_EQ(event["reads"][0]["seq"].text, "2");
  // Start lists, the class list and the race name did not change, so they are left out.
  EXPECT_FALSE(event.Has("start"));
  EXPECT_FALSE(event.Has("classes"));
  EXPECT_FALSE(event.Has("race"));

  // A new class and a new race name are named too.
  tables.raceName = "Bymila 2";
  tables.sheet.AddRow();
  SetRunner(tables.sheet, tables.sheet.RowCount() - 1, {"Nils", "Ny", "H35", "", "13", "10:09:00", "", ""});
  const auto later = Build(tables, 4, kT0 + std::chrono::seconds(3), after.get());
  const JsonValue next = ParseJson(LiveEventData(*after, *later));
  EXPECT_EQ(next["race"].text, "Bymila 2");
  EXPECT_TRUE(HasString(next["classes"], "H35"));
  // Nils has only a start time, so H35 appears among the start list changes.
  EXPECT_EQ(next["start"][0]["name"].text, "H35");
  // No read was added since the previous snapshot, so reads are absent.
  EXPECT_FALSE(next.Has("reads"));
}

TEST(LiveQrCode, TheFirstAddressAsAQrCodeOnTheFrontPage) {
  const QrCode code = MakeQrCode("http://192.168.1.20:8040/");
  ASSERT_GE(code.size, 21);
  // Sizes run 21, 25, 29 and so on: 17 plus a multiple of 4.
  EXPECT_EQ((code.size - 17) % 4, 0);
  // The three finder patterns: a dark ring, a light ring, a dark 3 by 3 centre.
  for (const auto& [left, top] : {std::pair{0, 0}, std::pair{code.size - 7, 0}, std::pair{0, code.size - 7}}) {
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 7; ++x) {
        // Distance from the pattern's centre in rings: 0 and 1 form the dark 3 by 3 centre, 2 the
        // light ring, 3 the dark outer ring.
        const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
        EXPECT_EQ(code.Dark(left + x, top + y), ring != 2) << left << "," << top << ": " << x << "," << y;
      }
    }
  }
  // An empty text gives a size of 0 and no SVG.
  EXPECT_EQ(MakeQrCode("").size, 0);
  EXPECT_EQ(QrCodeSvg(MakeQrCode("")), "");

  LiveTables tables = Tables(MixedRace());
  tables.addresses = {"http://192.168.1.20:8040/", "http://10.0.0.5:8040/"};
  const std::string page = Get(*Build(tables), "/").body;
  // The code and caption on the front page are those of the first address.
  EXPECT_NE(page.find(QrCodeSvg(code)), std::string::npos);
  EXPECT_NE(page.find("<figcaption>http://192.168.1.20:8040/</figcaption>"), std::string::npos);
  // Class links percent-encode the UTF-8 name, whose Æ is the bytes C3 86.
  EXPECT_NE(page.find("<a class=\"cname\" href=\"/results/D%C3%86\">D\u00C6</a>"), std::string::npos);
  EXPECT_NE(page.find("href=\"/start/NOCLAS\""), std::string::npos);
}

TEST(LivePages, ScriptRefreshAndNothingFromOutside) {
  const auto snapshot = Build(Tables(MixedRace()));
  for (const char* path : {"/", "/results", "/start", "/latest"}) {
    const std::string page = Get(*snapshot, path).body;
    EXPECT_NE(page.find("<noscript><meta http-equiv=\"refresh\" content=\"15\"></noscript>"), std::string::npos) << path;
    EXPECT_NE(page.find("new EventSource(\"/events\")"), std::string::npos) << path;
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos) << path;
    // No src attribute and no absolute http or https link, so the page loads nothing from another
    // host.
    EXPECT_EQ(page.find("src="), std::string::npos) << path;
    EXPECT_EQ(page.find("http://"), std::string::npos) << path;
    EXPECT_EQ(page.find("https://"), std::string::npos) << path;
  }
}

TEST(LivePages, TheScriptIsValidJavaScript) {
  if (::access("/usr/bin/node", X_OK) != 0) GTEST_SKIP() << "node is not installed: the page script's syntax is not checked";
  const std::string path = ::testing::TempDir() + "live_page_script.js";
  std::ofstream(path) << LivePageScript();
  // node --check parses the script without running it; exit status 0 means valid syntax.
  EXPECT_EQ(std::system(("/usr/bin/node --check " + path).c_str()), 0);
  std::remove(path.c_str());
}

TEST(LiveResults, FiveThousandRunnersBuild) {
  std::vector<Runner> runners;
  for (int i = 0; i < 5000; ++i) {
    // Net times spread over 1500 to 3899 seconds; i = 1 gives 1500 + 719 = 2219 s, so net 00:36:59
    // and finish 10:36:59.
    const int seconds = 1500 + (i * 7919) % 2400;
    char net[16], finish[16];
    std::snprintf(net, sizeof net, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    std::snprintf(finish, sizeof finish, "%02d:%02d:%02d", 10 + seconds / 3600, seconds / 60 % 60, seconds % 60);
    // Every fifth runner is still out: 1000 out and 4000 with results, spread over 50 classes.
    const bool finished = i % 5 != 0;
    runners.push_back({"First" + std::to_string(i), "Last", "Class " + std::to_string(i % 50), "Club " + std::to_string(i % 97),
                       std::to_string(i + 1), "10:00:00", finished ? finish : "", finished ? net : ""});
  }
  LiveTables tables = Tables(runners);
  for (int i = 0; i < 4000; ++i) AddRead(tables, i + 1, std::to_string(i + 1), "Time", "10:30:00");
  const auto first = Build(tables, 1, kT0);
  const auto second = Build(tables, 2, kT0 + std::chrono::seconds(1), first.get());
  const JsonValue api = GetJson(*second, "/api/results.json");
  size_t results = 0, out = 0;
  for (const JsonValue& cls : api["classes"].items) {
    results += cls["results"].items.size();
    out += cls["out"].items.size();
  }
  EXPECT_EQ(api["classes"].items.size(), 50u);
  EXPECT_EQ(results, 4000u);
  EXPECT_EQ(out, 1000u);
  // The tables are identical, so the second snapshot yields no event even at this size.
  EXPECT_EQ(LiveEventData(*first, *second), "");
}

}  // namespace
}  // namespace ln40
