/*
 * Builds runner sheets in memory from rows of cells and checks the IOF XML 3.0 start and result
 * lists that WriteIofList and ExportIofFile make of them. One race, kRace, written with the
 * options from Options(), is checked in three ways: against the federation's schema with the
 * external xmllint, against the places and order of the printed list from BuildResultList, and by
 * reading the exported file back with ReadIofRunnerList. Other tests set TZ to check the offset
 * IofDateTime writes, and check that a failed write names its file. The schema test is skipped
 * when the schema file or xmllint is missing.
 */
#include "iof/iof_export.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "iof/iof_import.h"
#include "reports/lists.h"
#include "sheet/runner_sheet.h"
#include "text/error.h"

namespace ln40 {
namespace {

namespace fs = std::filesystem;
using namespace runner_sheet;

// LN40_IOF_TEST_DATA is a macro set by the build; when no schema is found there, the validation
// test is skipped, not failed.
const fs::path kSchema = fs::path(LN40_IOF_TEST_DATA) / "IOF.xsd";

// Fornavn, Etternavn, Klasse, Klubb, Kjønn, Løype, Startnr, Brikkenr, Starttid, Kid, Inkomst, Sluttid
using Row = std::vector<std::string>;

// Row 0 is the header that SetUpRunnerSheet leaves, so the rows start at row 1 and the row count
// is one more than their number; an empty list gives a sheet with only the header.
TGridTable Sheet(const std::vector<Row>& rows) {
  TGridTable sheet;
  SetUpRunnerSheet(sheet);
  sheet.SetRowCount(static_cast<int>(rows.size()) + 1);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) sheet.SetCell(static_cast<int>(c), static_cast<int>(r) + 1, rows[r][c]);
  }
  return sheet;
}

// A race with the awkward cases: Norwegian letters and & < " > ' in names and clubs, a tie
// for second place, a runner without a finish (did not start), a vacant place, an unknown
// runner added by the timing, a finish after midnight and times with milliseconds.
const std::vector<Row> kRace = {
    {"\xC5se", "\xC6r\xF8 & <S\xF8n> \"Q\"", "H21", "IL \xD8st & 'Vest'", "K", "A", "1", "1001", "10:00:00", "11", "10:40:00", "00:40:00"},
    {"Ola", "Nordmann", "H21", "IL Nor", "M", "A", "2", "1002", "10:01:00", "12", "10:46:00", "00:45:00"},
    {"Per", "Berg", "H21", "IL Nor", "M", "A", "3", "1003", "10:02:00", "13", "10:47:00", "00:45:00"},
    {"Even", "Str\xF8m", "H21", "", "", "A", "4", "1004", "10:03:00", "", "10:33:00", "00:30:00"},
    {"Kari", "Dahl", "D21", "Halden SK", "K", "B", "5", "1005", "10:04:00", "14", "", ""},
    {"", "", "D21", "", "", "B", "6", "", "10:05:00", "", "", ""},
    {"Unknown", "Runner", "NOCLAS", "", "", "", "99", "", "00:00:00", "", "11:00:00", "11:00:00"},
    {"Solveig", "S\xE6ther", "D21", "OK Vang", "K", "B", "7", "1007", "23:50:00", "15", "00:20:00", "00:30:00"},
    {"Lars", "Hansen", "D21", "OK Vang", "M", "B", "8", "1008", "10:06:00", "16", "10:50:00.500", "00:44:00.500"},
};

IofExportOptions Options() {
  IofExportOptions options;
  options.race_name = "Kveldsl\xF8p & <trim>";
  TryEncodeDate(2026, 6, 14, options.race_date);
  // The date value counts days, so adding 0.5 makes the create time noon on the race date.
  options.create_time = options.race_date + 0.5;
  return options;
}

class TempFile {
 public:
  // The constructor only builds the path under the temp directory, prefixed with the process id;
  // the file is made by whoever writes to it and removed when the object goes.
  explicit TempFile(const std::string& name)
      : path_(fs::temp_directory_path() / (std::to_string(::getpid()) + "_" + name)) {}
  ~TempFile() { fs::remove(path_); }
  std::string Path() const { return path_.string(); }

 private:
  fs::path path_;
};

// command -v succeeds only when xmllint is on the path; all of its output is discarded.
bool HaveXmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

// xmllint's verdict on the document against the federation's schema: empty when valid.
std::string SchemaErrors(const std::string& document, const std::string& name) {
  TempFile file(name);
  std::ofstream(file.Path(), std::ios::binary) << document;
  // 2>&1 sends xmllint's errors into the pipe as well, so they make up the output returned for an
  // invalid document.
  const std::string command = "xmllint --noout --schema '" + kSchema.string() + "' '" + file.Path() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pipe ? pclose(pipe) : -1;
  // xmllint exits with 0 only for a valid document, so a valid one yields "" and EXPECT_EQ prints
  // the errors otherwise.
  return status == 0 ? "" : output;
}

// Each PersonResult or PersonStart of the document: its family name and the elements asked for.
std::vector<std::string> Competitors(const std::string& document, const std::string& element) {
  std::vector<std::string> found;
  // [\s\S]*? matches across line breaks and stops at the first closing tag, so each match is one
  // competitor.
  const std::regex block("<" + element + ">([\\s\\S]*?)</" + element + ">");
  const std::regex family("<Family>(.*)</Family>");
  const std::regex position("<Position>(.*)</Position>");
  const std::regex status("<Status>(.*)</Status>");
  for (std::sregex_iterator it(document.begin(), document.end(), block), end; it != end; ++it) {
    const std::string text = (*it)[1];
    std::smatch m;
    std::string line;
    // Each part is the first match in its block, and missing parts are left out: a runner without
    // a place gives "Dahl DidNotStart", and a start-list entry gives only the family name.
    if (std::regex_search(text, m, family)) line += m[1];
    if (std::regex_search(text, m, position)) line += " " + m[1].str();
    if (std::regex_search(text, m, status)) line += " " + m[1].str();
    found.push_back(line);
  }
  return found;
}

TEST(IofExportTest, EveryExportValidatesAgainstTheFederationsSchema) {
  if (!fs::exists(kSchema)) GTEST_SKIP() << "skipped: no IOF schema at " << kSchema;
  if (!HaveXmllint()) GTEST_SKIP() << "skipped: xmllint (libxml2-utils) is not installed";
  const TGridTable race = Sheet(kRace);
  const TGridTable empty = Sheet({});
  // A runner with names but no class, start or finish.
  const TGridTable only_dns = Sheet({{"A", "B", "", "", "", "", "", "", "", "", "", ""}});
  const struct {
    const char* name;
    const TGridTable* sheet;
  } sheets[] = {{"race", &race}, {"empty", &empty}, {"did-not-start", &only_dns}};
  for (const auto& s : sheets) {
    for (const IofListKind kind : {IofListKind::StartList, IofListKind::ResultList}) {
      SCOPED_TRACE(std::string(s.name) + (kind == IofListKind::StartList ? " start list" : " result list"));
      const std::string document = WriteIofList(kind, *s.sheet, Options());
      EXPECT_EQ(SchemaErrors(document, "export.xml"), "") << document;
    }
  }
}

TEST(IofExportTest, ResultsHaveThePlacesOfThePrintedResultList) {
  const TGridTable sheet = Sheet(kRace);
  // In H21, kRace has net times of 40:00, 45:00, 45:00 and 30:00, so the 30:00 runner is 1st, the
  // 40:00 runner 2nd, and both 45:00 runners share 3rd. In D21, 30:00 beats 44:00.500, and the
  // runner without a finish gets DidNotStart and no place. The sheet's single-byte names come out
  // as UTF-8, with &, <, > and " escaped.
  const std::string document = WriteIofList(IofListKind::ResultList, sheet, Options());
  // Classes in the printed list's order; ties share a place and the next place is skipped;
  // the runner without a finish follows; vacant and unknown runners are left out.
  EXPECT_EQ(Competitors(document, "PersonResult"),
            (std::vector<std::string>{"S\xC3\xA6ther 1 OK", "Hansen 2 OK", "Dahl DidNotStart", "Str\xC3\xB8m 1 OK",
                                      "\xC3\x86r\xC3\xB8 &amp; &lt;S\xC3\xB8n&gt; &quot;Q&quot; 2 OK", "Nordmann 3 OK",
                                      "Berg 3 OK"}));
  // The same places as the printed list, runner by runner.
  const ListDocument printed = BuildResultList(sheet, "", "");
  // The printed list's body rows, minus the unknown runner the export leaves out, give the places
  // in printed order.
  std::vector<std::string> printed_places;
  for (int row = 1; row < printed.table.RowCount(); ++row) {
    if (printed.table.KindOfRow(row) != RowKind::Body) continue;
    if (printed.table.Cell(result_list::kName, row) == "Unknown Runner") continue;
    printed_places.push_back(printed.table.Cell(result_list::kPlace, row));
  }
  std::vector<std::string> exported_places;
  const std::regex position("<Position>(.*)</Position>");
  // Every Position in the document, in document order, across all classes.
  for (std::sregex_iterator it(document.begin(), document.end(), position), end;
       it != end; ++it) {
    exported_places.push_back((*it)[1]);
  }
  EXPECT_EQ(exported_places, printed_places);

  // 40:00 is 2400 s, which is 600 s behind the class winner's 1800 s; the match also requires
  // TimeBehind to follow Time on the next line with this indentation.
  EXPECT_NE(document.find("<Time>2400</Time>\n        <TimeBehind>600</TimeBehind>"), std::string::npos);
  // 44:00.500 is 2640.5 s, which is 840.5 s behind 1800 s; the half second is kept.
  EXPECT_NE(document.find("<Time>2640.5</Time>\n        <TimeBehind>840.5</TimeBehind>"), std::string::npos);
  // A finish before the start is on the next day.
  EXPECT_NE(document.find("<StartTime>2026-06-14T23:50:00"), std::string::npos);
  // The runner who starts at 23:50 and finishes at 00:20 gets a finish dated the day after the
  // race date.
  EXPECT_NE(document.find("<FinishTime>2026-06-15T00:20:00"), std::string::npos);
  EXPECT_NE(document.find("<FinishTime>2026-06-14T10:50:00.500"), std::string::npos);
  // The unknown runner's name appears nowhere in the document.
  EXPECT_EQ(document.find("Unknown"), std::string::npos);
  EXPECT_NE(document.find("creator=\"ln40util 0.9.2\""), std::string::npos);
  EXPECT_NE(document.find("xmlns=\"http://www.orienteering.org/datastandard/3.0\" iofVersion=\"3.0\""), std::string::npos);
  EXPECT_NE(document.find("<Name>Kveldsl\xC3\xB8p &amp; &lt;trim&gt;</Name>"), std::string::npos);
}

TEST(IofExportTest, StartListFollowsThePrintedStartList) {
  const std::string document = WriteIofList(IofListKind::StartList, Sheet(kRace), Options());
  // Class D21 comes before H21, and within each class the order follows the runners' start times
  // in kRace; the vacant place is not listed.
  EXPECT_EQ(Competitors(document, "PersonStart"),
            (std::vector<std::string>{"Dahl", "Hansen", "S\xC3\xA6ther", "\xC3\x86r\xC3\xB8 &amp; &lt;S\xC3\xB8n&gt; &quot;Q&quot;",
                                      "Nordmann", "Berg", "Str\xC3\xB8m"}));
}

TEST(IofExportTest, ResultsExportedAndImportedGiveBackTheRunners) {
  for (const IofListKind kind : {IofListKind::ResultList, IofListKind::StartList}) {
    // A new temp file for each kind, removed at the end of each pass of the loop.
    TempFile file("round_trip.xml");
    const TGridTable sheet = Sheet(kRace);
    ExportIofFile(kind, sheet, Options(), file.Path());
    const IofRunnerList back = ReadIofRunnerList(file.Path());
    // The event name comes back in the sheet's single-byte encoding, equal to the one written.
    EXPECT_EQ(back.event_name, Options().race_name);
    // Every runner but the vacant and the unknown, each with its cells but the finish and net times.
    std::vector<Row> expected;
    for (const Row& row : kRace) {
      // The vacant place has no first name, and the unknown runner is the one named Unknown.
      if (row[kFirstName].empty() || row[kFirstName] == "Unknown") continue;
      Row cells = row;
      // The import does not fill finish and net time, so those cells are cleared in the expected
      // rows.
      cells[kFinish].clear();
      cells[kNetTime].clear();
      expected.push_back(cells);
    }
    std::vector<Row> got = back.rows;
    // The rows read back are not in sheet order, so they are sorted by start number; the expected
    // rows already run in that order, as in kRace, and stoi needs every returned row to have a
    // numeric start number.
    const auto by_number = [](const Row& a, const Row& b) { return std::stoi(a[kStartNumber]) < std::stoi(b[kStartNumber]); };
    std::sort(got.begin(), got.end(), by_number);
    EXPECT_EQ(got, expected);
  }
}

TEST(IofExportTest, WritesTheComputersUtcOffset) {
  TDateTime moment = 0;
  TryEncodeDate(2026, 1, 2, moment);
  // 3 h 4 min 5 s is 11045 s, added as a fraction of the 86400-second day.
  moment += (3 * 3600 + 4 * 60 + 5) / 86400.0;
  const char* saved = std::getenv("TZ");
  // TZ is saved here and restored at the end, with tzset after each change, so later tests see the
  // zone they started with.
  const std::string saved_tz = saved ? saved : "";
  // A POSIX TZ string gives the offset west of UTC, so CET-1 is one hour east and written +01:00,
  // while NST+3:30 is written -03:30; the time of day stays 03:04:05 in each case.
  const struct {
    const char* tz;
    const char* expected;
  } cases[] = {{"UTC0", "2026-01-02T03:04:05+00:00"}, {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-01-02T03:04:05+01:00"},
               {"NST+3:30", "2026-01-02T03:04:05-03:30"}};
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(IofDateTime(moment), c.expected) << c.tz;
  }
  // Summer time in the same zone.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  TryEncodeDate(2026, 6, 14, moment);
  // In summer the CEST rule of the same string applies, giving +02:00; adding 0.5 day makes the
  // time noon.
  EXPECT_EQ(IofDateTime(moment + 0.5), "2026-06-14T12:00:00+02:00");
  if (saved) setenv("TZ", saved_tz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(IofExportTest, AFileThatCannotBeWrittenIsNamed) {
  try {
    // The folder does not exist, so the file cannot be created; the thrown Error must contain the
    // path.
    ExportIofFile(IofListKind::ResultList, Sheet(kRace), Options(), "/nonexistent-folder/results.xml");
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent-folder/results.xml"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace ln40
