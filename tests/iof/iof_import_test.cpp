/*
 * Reads IOF XML 3.0 entry and start lists into runner rows of kColumnCount cells: from a string
 * with ParseIofRunnerList, from a file with ReadIofRunnerList, and into a runner sheet with
 * ImportIofFile. The documents are UTF-8, and the rows are compared in the sheet's single-byte
 * encoding. ImportIofFile also takes an EntryImportState and an EntryImportWindow, here
 * FakeWindow, which records the race name it is given and each change of the autosave indicator.
 * The tests cover the federation's example files, which element wins when several could give a
 * field, refusals that name the file and what was found, appending to a sheet, a club system's own
 * entry format, and a sheet without room.
 */
#include "iof/iof_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sheet/runner_sheet.h"
#include "text/codepage.h"
#include "text/error.h"

namespace ln40 {
namespace {

namespace fs = std::filesystem;
using namespace runner_sheet;

const fs::path kExamples = fs::path(LN40_IOF_TEST_DATA) / "examples";

// FakeWindow keeps every call in order, and its race name starts as "Test race" so a test can see
// it replaced.
struct FakeWindow : EntryImportWindow {
  std::string race_name = "Test race";
  std::vector<bool> indicator;
  void SetRaceName(const std::string& name) override { race_name = name; }
  void SetAutosaveIndicatorVisible(bool visible) override { indicator.push_back(visible); }
};

// Wraps the body in a root element of the given name, declared in the IOF 3.0 namespace.
std::string Iof(const std::string& root, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root +
         " xmlns=\"http://www.orienteering.org/datastandard/3.0\" iofVersion=\"3.0\">\n" + body + "</" + root + ">\n";
}

class TempDir {
 public:
  // The folder name holds the process id and the running test's name, so tests do not share a
  // folder; current_test_info is set only while a test runs, so a TempDir must be made inside one.
  TempDir() {
    path_ = fs::temp_directory_path() / ("iof_import_test_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  // Writes the bytes unchanged, in binary mode, and returns the full path for the import calls.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return (path_ / name).string();
  }

 private:
  fs::path path_;
};

// One expected runner: the ten columns the import fills (Windows-1252).
struct Runner {
  // Aggregate-initialised in this order, so each expected row below lists the given name first and
  // the id last.
  std::string given, family, klass, club, sex, course, bib, chip, start, id;
};

void ExpectRows(const IofRunnerList& list, const std::vector<Runner>& expected) {
  // ASSERT_EQ stops the helper before any indexing when the counts differ.
  ASSERT_EQ(list.rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::vector<std::string>& row = list.rows[i];
    const Runner& want = expected[i];
    SCOPED_TRACE("runner " + std::to_string(i + 1));
    ASSERT_EQ(row.size(), static_cast<std::size_t>(kColumnCount));
    EXPECT_EQ(row[kFirstName], want.given);
    EXPECT_EQ(row[kLastName], want.family);
    EXPECT_EQ(row[kClass], want.klass);
    EXPECT_EQ(row[kClub], want.club);
    EXPECT_EQ(row[kSex], want.sex);
    EXPECT_EQ(row[kCourse], want.course);
    EXPECT_EQ(row[kStartNumber], want.bib);
    EXPECT_EQ(row[kChip], want.chip);
    EXPECT_EQ(row[kStartTime], want.start);
    EXPECT_EQ(row[kId], want.id);
    // The import never fills finish or net time, so both are checked empty for every row.
    EXPECT_EQ(row[kFinish], "");
    EXPECT_EQ(row[kNetTime], "");
  }
}

// Every example of the federation that is an entry list or a start list, with its runners.
TEST(IofImportTest, ImportsTheFederationsExamples) {
  if (!fs::exists(kExamples)) GTEST_SKIP() << "skipped: no IOF examples at " << kExamples;
  struct Example {
    std::string file;
    std::string kind;
    std::vector<Runner> runners;
  };
  const std::vector<Example> examples = {
      {"EntryList1.xml", "EntryList",
       {{"George", "Wood", "Men Elite", "OC Back and Forth", "", "", "", "794021", "", "1"},
        {"Edgar", "Martin", "Men Elite", "Bushmen OC", "", "", "", "", "", "2"},
        {"Toni", "Lawson", "Open", "", "", "", "", "973078", "", "3"}}},
      {"StartList1.xml", "StartList",
       {{"George", "Wood", "Men Elite", "OC Back and Forth", "", "", "101", "794021", "10:00:00", "1"},
        {"Edgar", "Martin", "Men Elite", "Bushmen OC", "", "", "102", "299482", "10:03:00", "2"},
        {"Toni", "Lawson", "Open", "Doubtful Direction", "", "", "", "973078", "10:20:00", "3"}}},
      // A relay: every team member with a Person, the team's club and number where the member
      // has none; the third leg of team 2 has nobody and gives no row.
      {"StartList2.xml", "StartList",
       {{"Samuel", "Reid", "Open", "Forest Vagabonds", "", "A", "1-1", "54321", "14:00:00", "3"},
        {"Penny", "Fisher", "Open", "Forest Vagabonds", "", "C", "1-2A", "59476", "", "4"},
        {"Anne", "Collins", "Open", "Forest Vagabonds", "", "C", "1-2B", "96463", "", "5"},
        {"Brent", "Hall", "Open", "Forest Vagabonds", "", "C", "1-2C", "10583", "", "6"},
        {"Allison", "Jenkins", "Open", "Forest Vagabonds", "", "B", "1-3", "68490", "", "7"},
        {"Jeffrey", "Parker", "Open", "Super Fast Orienteers", "", "B", "2-1", "33354", "14:00:00", "8"},
        {"Nicole", "Simmons", "Open", "Unintentional Navigators", "", "C", "2-2A", "19930", "", "9"}}},
  };
  for (const Example& example : examples) {
    SCOPED_TRACE(example.file);
    const IofRunnerList list = ReadIofRunnerList((kExamples / example.file).string());
    // list_kind is the name of the root element, EntryList or StartList.
    EXPECT_EQ(list.list_kind, example.kind);
    EXPECT_EQ(list.event_name, "Example event");
    ExpectRows(list, example.runners);
  }
  // And no example of those two kinds is left out of the table above.
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool runners_list = text.find("<EntryList") != std::string::npos || text.find("<StartList") != std::string::npos;
    if (!runners_list) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(std::any_of(examples.begin(), examples.end(), [&](const Example& e) { return e.file == name; }))
        << name << " has no expected rows";
  }
}

TEST(IofImportTest, ReadsTheFieldsEachListKindHas) {
  // Short names win over names; sex M and F become "M" and "K"; the first Id, club and race
  // count; several Given are joined; a time in another offset keeps its time of day.
  const std::string entry = Iof("EntryList",
      "<Event><Name>V\xC3\xA5rl\xC3\xB8pet</Name></Event>"
      "<PersonEntry><Person sex=\"F\"><Id type=\"NOR\">77</Id><Id>78</Id>"
      "<Name><Family>S\xC3\xB8rli</Family><Given sequence=\"1\">Anne</Given><Given sequence=\"2\">Marit</Given></Name></Person>"
      "<Organisation><Name>Fossum Idrettsforening</Name><ShortName>Fossum IF</ShortName></Organisation>"
      "<Organisation><Name>Second club</Name></Organisation>"
      "<ControlCard punchingSystem=\"Emit\">12345</ControlCard>"
      "<Class><Name>Damer 21</Name><ShortName>D21</ShortName></Class></PersonEntry>"
      "<PersonEntry><Person sex=\"M\"><Name><Family>Berg</Family><Given>Per</Given></Name></Person>"
      "<Class><Name>Herrer 21</Name></Class></PersonEntry>");
  // In the first entry, the two Given elements are joined with a space, the first Id (77) is taken
  // over 78, the ShortName is used for both the first Organisation and the Class, and F becomes K.
  // The second entry's class has no ShortName, so its Name is used, and it has no Id, club or
  // card, so those cells are empty.
  IofRunnerList list = ParseIofRunnerList(entry);
  // The UTF-8 event name is converted to single bytes.
  EXPECT_EQ(list.event_name, "V\xE5rl\xF8pet");
  ExpectRows(list, {{"Anne Marit", "S\xF8rli", "D21", "Fossum IF", "K", "", "", "12345", "", "77"},
                    {"Per", "Berg", "Herrer 21", "", "M", "", "", "", "", ""}});

  const std::string start = Iof("StartList",
      "<Event><Name>E</Name></Event><ClassStart><Class><Name>H21</Name></Class><Course><Name>Lang</Name></Course>"
      "<PersonStart><Person><Name><Family>A</Family><Given>B</Given></Name></Person>"
      "<Start raceNumber=\"1\"><BibNumber>7</BibNumber><StartTime>2024-05-01T23:59:58.5Z</StartTime>"
      "<ControlCard>5</ControlCard></Start>"
      "<Start raceNumber=\"2\"><BibNumber>8</BibNumber><StartTime>2024-05-02T11:00:00+02:00</StartTime></Start>"
      "</PersonStart>"
      "<PersonStart><Person><Name><Family>C</Family><Given>D</Given></Name></Person>"
      "<Start><StartTime>not a time</StartTime><Course><Name>Kort</Name></Course></Start></PersonStart>"
      "</ClassStart>");
  // Only the first Start counts, giving bib 7, card 5 and 23:59:58 from 23:59:58.5Z with the
  // fraction dropped. The second runner's own Course overrides the class's Lang, and a StartTime
  // that does not parse gives an empty cell.
  list = ParseIofRunnerList(start);
  ExpectRows(list, {{"B", "A", "H21", "", "", "Lang", "7", "5", "23:59:58", ""},
                    {"D", "C", "H21", "", "", "Kort", "", "", "", ""}});

  // Extensions of other namespaces are passed over, even where they use the same names.
  const std::string extended = Iof("StartList",
      "<ClassStart><Class><Name>H21</Name></Class><PersonStart xmlns:x=\"urn:x\">"
      "<Person><Name><Family>A</Family><Given>B</Given></Name>"
      "<Extensions><x:Name><x:Family>Wrong</x:Family></x:Name></Extensions></Person>"
      "<Start><x:BibNumber>999</x:BibNumber><BibNumber>1</BibNumber></Start></PersonStart></ClassStart>");
  // x:Family and x:BibNumber are in urn:x, so the family name stays A and the bib is 1, not 999.
  list = ParseIofRunnerList(extended);
  ExpectRows(list, {{"B", "A", "H21", "", "", "", "1", "", "", ""}});

  // The namespace written with https, as some programs do, is read too.
  std::string https = extended;
  https.replace(https.find("http://"), 7, "https://");
  list = ParseIofRunnerList(https);
  ExpectRows(list, {{"B", "A", "H21", "", "", "", "1", "", "", ""}});
}

TEST(IofImportTest, RefusesDocumentsThatHoldNoRunnersNamingWhatWasFound) {
  const struct {
    std::string document;
    std::string message_part;
  } cases[] = {
      {Iof("ClassList", "<Class><Name>H21</Name></Class>"), "is an IOF XML ClassList"},
      {"<html><body/></html>", "its root element is <html> without a namespace"},
      {"<StartList xmlns=\"http://www.orienteering.org/datastandard/2.0\"/>",
       "its root element is <StartList> in the namespace http://www.orienteering.org/datastandard/2.0"},
      {"", "is not well-formed XML at line 1"},
      {"<StartList", "is not well-formed XML"},
  };
  // Each message must contain the file label passed in and what was found: another IOF list kind,
  // a root without a namespace, the 2.0 namespace, or broken XML with its line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    try {
      // The second argument is the label the error message uses for the source.
      ParseIofRunnerList(c.document, "The file x.xml");
      ADD_FAILURE() << "not refused";
    } catch (const Error& error) {
      EXPECT_NE(std::string(error.what()).find("The file x.xml"), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos) << error.what();
    }
  }
}

TEST(IofImportTest, ImportsIntoTheSheetAndSetsTheRaceName) {
  TempDir dir;
  const std::string path = dir.Write("start.xml", Iof("StartList",
      "<Event><Name>Kveldsl\xC3\xB8p</Name></Event><ClassStart><Class><Name>H21</Name></Class>"
      "<PersonStart><Person><Name><Family>Berg</Family><Given>Per</Given></Name></Person><Start><BibNumber>3</BibNumber></Start></PersonStart>"
      "<PersonStart><Person><Name><Family>Dahl</Family><Given>Kari</Given></Name></Person><Start><BibNumber>4</BibNumber></Start></PersonStart>"
      "</ClassStart>"));
  TGridTable sheet;
  SetUpRunnerSheet(sheet);
  EntryImportState state;
  FakeWindow window;
  // Returns the number of runners added.
  EXPECT_EQ(ImportIofFile(path, sheet, state, window), 2);
  EXPECT_EQ(window.race_name, "Kveldsl\xF8p");
  // The indicator is shown for the import and hidden after it.
  EXPECT_EQ(window.indicator, (std::vector<bool>{true, false}));
  ASSERT_EQ(sheet.RowCount(), 3);  // the empty first body row went
  EXPECT_EQ(sheet.Cell(kLastName, 1), "Berg");
  EXPECT_EQ(sheet.Cell(kStartNumber, 2), "4");

  // A second import adds to the end.
  EXPECT_EQ(ImportIofFile(path, sheet, state, window), 2);
  // The second import keeps the first two runners and adds two more after them, in rows 3 and 4.
  EXPECT_EQ(sheet.RowCount(), 5);
  EXPECT_EQ(sheet.Cell(kFirstName, 4), "Kari");
}

TEST(IofImportTest, TheClubSystemsOwnEntryFileGoesToTheClubImport) {
  TempDir dir;
  // The root EntryList has no namespace and its elements differ from IOF 3.0, so the file is
  // handled by the club import; its Eventname still sets the race name.
  const std::string path = dir.Write("club.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EntryList>\n<Eventname>Vinterl\xC3\xB8pet</Eventname>\n"
      "<SingleEntry><EntryClass shortName=\"A\"/><Person sex=\"F\" clubName=\"IL \xC3\x98st\"><Family>Dahl</Family>"
      "<Given>Kari</Given><Identity value=\"11\"/></Person></SingleEntry>\n</EntryList>\n");
  TGridTable sheet;
  SetUpRunnerSheet(sheet);
  EntryImportState state;
  FakeWindow window;
  EXPECT_EQ(ImportIofFile(path, sheet, state, window), 1);
  EXPECT_EQ(window.race_name, "Vinterl\xF8pet");
  EXPECT_EQ(sheet.Cell(kFirstName, 1), "Kari");
  // The club name is converted from UTF-8, as in the IOF import.
  EXPECT_EQ(sheet.Cell(kClub, 1), "IL \xD8st");
  EXPECT_EQ(sheet.Cell(kSex, 1), "F");  // as the club import writes it
  EXPECT_EQ(sheet.Cell(kId, 1), "11");
}

TEST(IofImportTest, RefusesMoreRunnersThanTheSheetHoldsAndLeavesTheSheetAsItWas) {
  std::string body = "<ClassStart><Class><Name>H</Name></Class>";
  const std::string person = "<PersonStart><Person><Name><Family>F</Family><Given>G</Given></Name></Person><Start/></PersonStart>";
  // Ten identical PersonStart elements, each with an empty Start.
  for (int i = 0; i < 10; ++i) body += person;
  body += "</ClassStart>";
  TempDir dir;
  const std::string path = dir.Write("ten.xml", Iof("StartList", body));
  TGridTable sheet;
  SetUpRunnerSheet(sheet);
  // The row count is set five below kMaxRows + 1, so the sheet has room for fewer runners than the
  // ten in the file.
  sheet.SetRowCount(kMaxRows - 5 + 1);
  // A filled cell in row 1 shows whether the sheet was touched.
  sheet.SetCell(kFirstName, 1, "kept");
  EntryImportState state;
  FakeWindow window;
  try {
    ImportIofFile(path, sheet, state, window);
    ADD_FAILURE() << "not refused";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("more runners than the runner sheet has room for"), std::string::npos);
  }
  // The refusal comes before anything is written: the row count and row 1 stay as they were, and
  // the indicator is never shown.
  EXPECT_EQ(sheet.RowCount(), kMaxRows - 5 + 1);
  EXPECT_EQ(sheet.Cell(kFirstName, 1), "kept");
  EXPECT_TRUE(window.indicator.empty());
}

}  // namespace
}  // namespace ln40
