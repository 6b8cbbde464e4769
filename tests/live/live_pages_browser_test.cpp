// The live pages in a real browser at a phone's width: nothing may scroll sideways at 360 px,
// whatever the names, clubs and classes, and markup in them stays text. Skipped when
// Chromium is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "live/live_site.h"
#include "live/web_escape.h"
#include "sheet/runner_sheet.h"
#include "timing/read_times_table.h"

namespace ln40 {
namespace {

namespace fs = std::filesystem;

std::string FindChromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/local/bin/chromium", "/snap/bin/chromium"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "";
}

std::string ReadCommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, count);
  ::pclose(pipe);
  return out;
}

// Long names, a club name without a blank in it, a long class name, markup as a name.
LiveTables PhoneRace() {
  using namespace runner_sheet;
  LiveTables tables;
  SetUpRunnerSheet(tables.sheet);
  SetUpReadTimesTable(tables.readTimes);
  const char* const classes[] = {"H21", "\xC5pen lang l\xF8ype for alle aldre og niv\xE5\x65r", "D 13-14"};
  const char* const clubs[] = {"Orienteringsklubbenforlangtnavnutenmellomrom", "IL Tyr", "\"><img src=x onerror=alert(1)>"};
  constexpr int kRunners = 30;
  tables.sheet.SetRowCount(kRunners + 1);
  for (int i = 0; i < kRunners; ++i) {
    const int row = i + 1;
    tables.sheet.SetCell(kFirstName, row, i == 4 ? "<script>alert(1)</script>" : "Kristoffer-Alexander");
    tables.sheet.SetCell(kLastName, row, "Sj\xF8" "bergsen-Haugland" + std::to_string(i));
    tables.sheet.SetCell(kClass, row, classes[i % 3]);
    tables.sheet.SetCell(kClub, row, clubs[i % 3]);
    tables.sheet.SetCell(kStartNumber, row, std::to_string(1000 + i));
    tables.sheet.SetCell(kStartTime, row, "10:00:00");
    if (i % 4 == 0) continue;
    tables.sheet.SetCell(kFinish, row, "11:" + std::to_string(10 + i) + ":00");
    tables.sheet.SetCell(kNetTime, row, "01:" + std::to_string(10 + i) + ":00");
  }
  tables.raceName = "Nordmarkstraversen med et langt navn";
  tables.subName = "Sprint 12.12";
  tables.addresses = {"http://192.168.100.200:8040/"};
  return tables;
}

TEST(LivePagesInBrowser, NothingScrollsSidewaysOnAPhoneAndMarkupStaysText) {
  const std::string chromium = FindChromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed: the pages' width on a phone is not checked";

  char name[] = "/tmp/ln40_live_pages_XXXXXX";
  const fs::path folder = ::mkdtemp(name);
  const auto previous = BuildLiveSnapshot(PhoneRace(), 1, std::chrono::system_clock::now(), nullptr);
  LiveTables tables = PhoneRace();
  tables.sheet.SetCell(runner_sheet::kFinish, 1, "10:59:00");  // a new finisher, highlighted
  tables.sheet.SetCell(runner_sheet::kNetTime, 1, "00:59:00");
  const auto snapshot = BuildLiveSnapshot(tables, 2, std::chrono::system_clock::now(), previous.get());

  // Every page in a frame as wide as a phone, all in one browser run; a probe after each
  // page's own script notes the page's width, the frame's, and the images on the page.
  const std::string long_class = "/results/\xC3\x85pen lang l\xC3\xB8ype for alle aldre og niv\xC3\xA5\x65r";
  const std::vector<std::string> paths = {"/", "/results", long_class, "/start", "/latest", "/nothing"};
  std::string frames = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>";
  for (size_t i = 0; i < paths.size(); ++i) {
    std::string page = AnswerLiveRequest(*snapshot, {"GET", paths[i], ""}).body;
    const size_t end = page.rfind("</body>");
    ASSERT_NE(end, std::string::npos) << paths[i];
    page.insert(end, "<script>parent.document.body.setAttribute(\"data-probe-" + std::to_string(i) +
                         "\", document.documentElement.scrollWidth + \" \" + window.innerWidth + \" \" + "
                         "document.querySelectorAll(\"img\").length);</script>");
    frames += "<iframe style=\"width:360px;height:640px;border:0\" srcdoc=\"" + HtmlEscape(page) + "\"></iframe>";
  }
  frames += "</body></html>";
  const fs::path file = folder / "pages.html";
  std::ofstream(file) << frames;
  const std::string dom = ReadCommandOutput("timeout 120 " + chromium +
                                            " --headless --no-sandbox --disable-gpu --hide-scrollbars"
                                            " --window-size=1200,800 --dump-dom file://" + file.string() + " 2>/dev/null");
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    std::smatch probe;
    const std::regex pattern("data-probe-" + std::to_string(i) + "=\"(\\d+) (\\d+) (\\d+)\"");
    ASSERT_TRUE(std::regex_search(dom, probe, pattern)) << dom.substr(0, 300);
    EXPECT_EQ(probe[2], "360");
    EXPECT_LE(std::stoi(probe[1]), 360) << "the page is wider than the phone";
    EXPECT_EQ(probe[3], "0") << "no image, and none made from a club name";
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace ln40
