/*
 * Checks that station options and the settings kept beside them survive a round trip through the
 * store file at a fresh temporary path. Each test builds a TSettingsFile on path_, calls the load,
 * save, read or write helpers, and checks the values read back or the raw text written with
 * WriteStore and ReadStore. The test stores hold lines such as name=dword:hex and name=sz:"text".
 * A missing text loads as empty, while a missing integer or a wrongly typed value ends the load
 * and leaves the later options as they were. A save that cannot write throws Error and leaves no
 * file.
 */
#include "app/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "text/error.h"

namespace ln40 {
namespace {

// Each test gets its own folder, so no store carries over from another test.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/ln40settingsXXXXXX";
    folder_ = mkdtemp(pattern);
    // The store sits one folder below the temporary folder: the first load creates that folder,
    // but WriteStore has to create it itself.
    path_ = folder_ + "/vexa/ln40util.conf";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void WriteStore(const std::string& text) {
    std::filesystem::create_directories(folder_ + "/vexa");
    // Binary mode keeps each \n as written, and each call replaces the whole store, so one
    // TSettingsFile can reread a rewritten file.
    std::ofstream(path_, std::ios::binary) << text;
  }
  std::string ReadStore() const {
    std::ifstream file(path_, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::string folder_;
  std::string path_;
};

TEST_F(SettingsStoreTest, FirstRunKeepsTheDefaultsAndCloseStoresAllTen) {
  TSettingsFile store(path_);
  StationOptions options;
  LoadSettings(store, options);
  EXPECT_TRUE(std::filesystem::exists(path_));  // the store is created at the first load
  EXPECT_FALSE(options.keepMilliseconds);
  EXPECT_FALSE(options.clearOnOpen);
  EXPECT_TRUE(options.autosave && options.chronexLog && options.bfgLog && options.removeLeadingZeros && options.insertUnknownRunners);
  EXPECT_EQ(options.nulltime, "00:00:00");
  EXPECT_EQ(options.raceName, "Test race");
  EXPECT_EQ(options.subName, "10.10.04");

  options.keepMilliseconds = true;
  // The quotes and a byte above 0x7F check that text values are written and read back byte for
  // byte.
  options.raceName = "Birkebeiner \"\xF8st\"";
  SaveSettings(store, options);
  TSettingsFile reread(path_);
  ASSERT_TRUE(reread.Open());
  // The names and types every earlier version stored.
  for (const char* box : {"cbtidel", "cbautosave", "cbclear", "cbchronex", "cbbfg", "cbtrim", "cbinsert"}) {
    EXPECT_TRUE(reread.HasInteger(box)) << box;
  }
  for (const char* field : {"MaskEditEx1", "Edit3", "Edit2"}) EXPECT_TRUE(reread.HasText(field)) << field;

  StationOptions next_run;
  LoadSettings(reread, next_run);
  EXPECT_TRUE(next_run.keepMilliseconds);
  EXPECT_EQ(next_run.raceName, "Birkebeiner \"\xF8st\"");
}

TEST_F(SettingsStoreTest, OnlyTheFiveBooleansStored) {
  // Both 00000001 and 1 are given as dword values, so both spellings must load as true.
  WriteStore("cbtidel=dword:00000001\ncbautosave=dword:0\ncbclear=dword:1\ncbchronex=dword:0\ncbbfg=dword:0\n");
  TSettingsFile store(path_);
  StationOptions options;
  // This is set away from its default of true, so the test can tell that cbtrim was never loaded.
  options.removeLeadingZeros = false;  // what the box shows before the load
  LoadSettings(store, options);
  EXPECT_TRUE(options.keepMilliseconds);
  EXPECT_FALSE(options.autosave);
  EXPECT_TRUE(options.clearOnOpen);
  EXPECT_FALSE(options.chronexLog);
  EXPECT_FALSE(options.bfgLog);
  EXPECT_EQ(options.nulltime, "");  // a missing text reads as empty
  EXPECT_EQ(options.raceName, "");
  EXPECT_EQ(options.subName, "");
  EXPECT_FALSE(options.removeLeadingZeros);  // the load stopped at cbtrim
  EXPECT_TRUE(options.insertUnknownRunners);
}

TEST_F(SettingsStoreTest, WronglyTypedValuesStopTheLoad) {
  // cbautosave is stored as text, so the load ends there: autosave keeps its default of true, and
  // cbclear=1 is never applied.
  WriteStore("cbtidel=dword:1\ncbautosave=sz:\"1\"\ncbclear=dword:1\n");
  TSettingsFile store(path_);
  StationOptions options;
  LoadSettings(store, options);
  EXPECT_TRUE(options.keepMilliseconds);
  EXPECT_TRUE(options.autosave);
  EXPECT_FALSE(options.clearOnOpen);

  // The dword in MaskEditEx1, where a text is expected, ends the load before any text is read, so
  // both texts keep their earlier values.
  WriteStore(
      "cbtidel=dword:0\ncbautosave=dword:1\ncbclear=dword:0\ncbchronex=dword:1\ncbbfg=dword:1\n"
      "MaskEditEx1=dword:5\nEdit3=sz:\"X\"\n");
  StationOptions second;
  second.nulltime = "10:00:00";
  LoadSettings(store, second);
  EXPECT_EQ(second.nulltime, "10:00:00");
  EXPECT_EQ(second.raceName, "Test race");
}

TEST_F(SettingsStoreTest, UnwritableStoreAtCloseWritesNothing) {
  if (geteuid() == 0) {
    // root writes anywhere; make the store's folder a file instead.
    std::ofstream(folder_ + "/vexa", std::ios::binary) << "not a folder";
  } else {
    std::filesystem::create_directories(folder_ + "/vexa");
    // Mode 0500 takes away write permission, so no store can be created inside the folder.
    chmod((folder_ + "/vexa").c_str(), 0500);
  }
  TSettingsFile store(path_);
  StationOptions options;
  try {
    SaveSettings(store, options);
    FAIL() << "the save should fail";
  } catch (const Error& error) {
    // The save fails on the first value it writes.
    EXPECT_STREQ(error.what(), "Failed to set data for 'cbtidel'");
  }
  // Write permission is given back so that TearDown's remove_all can clear the folder.
  chmod((folder_ + "/vexa").c_str(), 0700);
  // A failed save leaves no partial store behind.
  EXPECT_FALSE(std::filesystem::exists(path_));
}

// A named pipe in the store's place would hold the start-up for ever in open(): it is
// neither read nor written, and the load and the save fail as for any unreadable store.
TEST_F(SettingsStoreTest, ANamedPipeInTheStoresPlaceIsNeitherReadNorWritten) {
  std::filesystem::create_directories(folder_ + "/vexa");
  ASSERT_EQ(::mkfifo(path_.c_str(), 0644), 0);
  TSettingsFile store(path_);
  StationOptions options;
  options.nulltime = "10:00:00";
  LoadSettings(store, options);
  EXPECT_EQ(options.nulltime, "10:00:00");
  EXPECT_THROW(SaveSettings(store, options), Error);
  // The pipe is left in place and is not replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(path_));
}

TEST_F(SettingsStoreTest, SaveKeepsTheMailAddressAndOddTexts) {
  TSettingsFile store(path_);
  // The mail address is written to the same store before the options, so the options' save must
  // keep it.
  WriteMailAddress(store, "timing@example.org");
  StationOptions options;
  // CR, LF, a backslash and a control byte test how texts are escaped.
  options.subName = "line\r\nbreak\\ \x01";
  SaveSettings(store, options);
  EXPECT_EQ(ReadMailAddress(store), "timing@example.org");
  EXPECT_EQ(ReadStore().find(".tmp"), std::string::npos);
  StationOptions loaded;
  LoadSettings(store, loaded);
  EXPECT_EQ(loaded.subName, "line\r\nbreak\\ \x01");
}

TEST_F(SettingsStoreTest, TheGridZoomIsKeptBesideTheOptions) {
  TSettingsFile store(path_);
  // 100 is what the read gives when no zoom is stored.
  EXPECT_EQ(ReadGridZoom(store), 100);  // never stored
  StationOptions options;
  options.raceName = "Holmenkollen";
  SaveSettings(store, options);
  WriteGridZoom(store, 150);
  EXPECT_EQ(ReadGridZoom(store), 150);
  SaveSettings(store, options);  // the options' save keeps the zoom
  EXPECT_EQ(ReadGridZoom(store), 150);
  StationOptions loaded;
  LoadSettings(store, loaded);
  EXPECT_EQ(loaded.raceName, "Holmenkollen");

  // A value that no zoom step gives, or one of the wrong type, reads as no zoom.
  for (const char* line : {"GridZoom=dword:00000005\n", "GridZoom=sz:\"150\"\n"}) {
    WriteStore(line);
    EXPECT_EQ(ReadGridZoom(store), 100) << line;
  }
  std::filesystem::remove_all(folder_);
  // With a folder at the store's path, the write cannot open the store and must throw.
  std::filesystem::create_directories(path_);  // a folder where the store goes
  EXPECT_THROW(WriteGridZoom(store, 125), Error);
}

TEST_F(SettingsStoreTest, TheLiveResultsAreKeptBesideTheOptions) {
  TSettingsFile store(path_);
  // false and port 8040 are what the read gives when nothing is stored.
  EXPECT_EQ(ReadLiveResultsSetting(store), (LiveResultsSetting{false, 8040}));  // never stored
  StationOptions options;
  options.raceName = "Holmenkollen";
  SaveSettings(store, options);
  WriteLiveResultsSetting(store, {true, 8123});
  EXPECT_EQ(ReadLiveResultsSetting(store), (LiveResultsSetting{true, 8123}));
  SaveSettings(store, options);  // the options' save keeps them
  EXPECT_EQ(ReadLiveResultsSetting(store), (LiveResultsSetting{true, 8123}));
  StationOptions loaded;
  LoadSettings(store, loaded);
  EXPECT_EQ(loaded.raceName, "Holmenkollen");
  EXPECT_NE(ReadStore().find("LiveResults=dword:00000001"), std::string::npos) << ReadStore();

  // A port no server can have, or a value of the wrong type, reads as the default.
  struct Case {
    const char* lines;
    LiveResultsSetting read;
  };
  // The flag and the port are read on their own. Port 0 and 0x10000 (65536) fall back to 8040
  // while the flag still loads. 0xffff (65535) is kept. Text values fall back for both.
  const Case cases[] = {
      {"LiveResults=dword:00000001\nLiveResultsPort=dword:00000000\n", {true, 8040}},
      {"LiveResults=dword:00000001\nLiveResultsPort=dword:00010000\n", {true, 8040}},
      {"LiveResults=dword:00000000\nLiveResultsPort=dword:0000ffff\n", {false, 65535}},
      {"LiveResults=sz:\"1\"\nLiveResultsPort=sz:\"8080\"\n", {false, 8040}},
  };
  for (const Case& c : cases) {
    WriteStore(c.lines);
    EXPECT_EQ(ReadLiveResultsSetting(store), c.read) << c.lines;
  }
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(path_);  // a folder where the store goes
  try {
    WriteLiveResultsSetting(store, {true, 8040});
    ADD_FAILURE() << "a folder was written as the store";
  } catch (const Error& error) {
    // The error names the first value written, the enabled flag.
    EXPECT_EQ(std::string(error.what()), "Failed to set data for 'LiveResults'");
  }
}

}  // namespace
}  // namespace ln40
