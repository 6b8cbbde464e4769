/*
 * Renders the live site's HTML. The per-class sections and the speaker's rows are built from a
 * LiveClass or a finisher list, and the page functions wrap those stored in the snapshot in a
 * common frame. Page supplies that frame: the head with the style sheet, a refresh for browsers
 * without script, the navigation, the title and subtitle, and the page script. It marks the body
 * with the page kind, the snapshot version and the class, which the script reads. Every text from
 * the race data passes through AppendHtmlEscaped; ErrorPage builds a simpler frame without the
 * script.
 */
#include "live/live_pages.h"

#include "live/live_assets.h"
#include "live/web_escape.h"

namespace ln40 {
namespace {

// What the pages call their parts: the printed lists' headings where they exist.
constexpr const char* kResultsHeading = "Resultatliste";
constexpr const char* kStartHeading = "Startliste";

// A page's title: the heading followed by the race name ("Resultatliste RACE"); the race
// name alone for the empty heading; `fixed` where it is not null.
struct Title {
  const char* heading = nullptr;
  const char* fixed = nullptr;

  // `fixed` is checked first, so `heading` may be null only together with it. Heading "Startliste"
  // and race "Spring Cup" give "Startliste Spring Cup", and an empty race name gives "Startliste".
  // The empty heading gives "Spring Cup", or "Live results" when there is no race name.
  std::string For(const LiveSnapshot& snapshot) const {
    if (fixed) return fixed;
    if (*heading == '\0') return snapshot.raceName.empty() ? "Live results" : snapshot.raceName;
    return snapshot.raceName.empty() ? std::string(heading) : std::string(heading) + " " + snapshot.raceName;
  }
};

// Builds one page: the head with style and the refresh for browsers without script, the
// navigation, the headings, `content` and the script. The body carries what the script
// keeps up to date: the page, the version shown and, on a class page, the class; the title
// carries its heading, so the script can put a new race name after it.
std::string Page(const LiveSnapshot& snapshot, const char* page, const LiveClass* only, const Title& heading,
                 const std::string& content) {
  const std::string title = heading.For(snapshot);
  std::string html;
  // The extra 8192 bytes are room reserved for the frame around the content; a larger frame only
  // costs more reallocations.
  html.reserve(content.size() + 8192);
  html += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
          "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
          "<noscript><meta http-equiv=\"refresh\" content=\"15\"></noscript><title>";
  AppendHtmlEscaped(html, title);
  html += "</title><style>";
  html += LiveStyleSheet();
  html += "</style></head>\n<body data-page=\"";
  html += page;
  html += "\" data-version=\"" + std::to_string(snapshot.version) + "\"";
  if (only) {
    html += " data-class=\"";
    AppendHtmlEscaped(html, only->name);
    html += '"';
  }
  html += ">\n<nav><a href=\"/\">Home</a><a href=\"/results\">Results</a><a href=\"/start\">Start</a>"
          "<a href=\"/latest\">Latest</a></nav>\n<header><h1 id=\"title\"";
  // The prefix lets the script rebuild the title as the prefix plus a new race name; a fixed title
  // has no race name to replace, so it gets none.
  if (!heading.fixed) {
    html += " data-prefix=\"";
    html += heading.heading;
    html += '"';
  }
  html += '>';
  AppendHtmlEscaped(html, title);
  html += "</h1><p id=\"sub\">";
  AppendHtmlEscaped(html, snapshot.subName);
  html += "</p></header>\n<main id=\"content\">\n";
  html += content;
  html += "</main>\n<script>";
  html += LivePageScript();
  html += "</script>\n</body></html>\n";
  return html;
}

// Opens the class's section and leaves it open: ResultsClassHtml and StartClassHtml add the table
// and close it. The heading links to /SECTION/PATH, and a class without a name shows "(no class)".
void AppendClassHeading(std::string& html, const char* section, const LiveClass& cls) {
  html += "<section class=\"cls\" data-class=\"";
  AppendHtmlEscaped(html, cls.name);
  html += "\"><h2><a href=\"/";
  html += section;
  html += '/';
  html += cls.pathSegment;
  html += "\">";
  AppendHtmlEscaped(html, cls.name.empty() ? "(no class)" : cls.name);
  html += "</a></h2>\n";
}

// The name with the club below it, in one cell, so three columns fit a phone. The speaker's
// page puts the class in bold before the club.
void AppendNameCell(std::string& html, const std::string& name, const std::string& club,
                    const std::string* class_name = nullptr) {
  html += "<td class=\"name\">";
  AppendHtmlEscaped(html, name);
  // The club span appears only when there is a club or a class to show. With class "H21" it reads
  // <b>H21</b> alone when there is no club, and <b>H21</b> · CLUB otherwise.
  if (!club.empty() || class_name) {
    html += "<span class=\"club\">";
    if (class_name) {
      html += "<b>";
      AppendHtmlEscaped(html, *class_name);
      html += club.empty() ? "</b>" : "</b> \u00B7 ";
    }
    AppendHtmlEscaped(html, club);
    html += "</span>";
  }
  html += "</td>";
}

void AppendCell(std::string& html, const char* cls, const std::string& text) {
  html += "<td class=\"";
  html += cls;
  html += "\">";
  AppendHtmlEscaped(html, text);
  html += "</td>";
}

void AppendResultRow(std::string& html, const LiveResult& result, const std::string* class_name = nullptr) {
  html += "<tr data-key=\"";
  AppendHtmlEscaped(html, result.key);
  // data-key lets the script find this finisher's row again; a fresh result also gets the class
  // "new".
  html += result.fresh ? "\" class=\"new\">" : "\">";
  AppendCell(html, "place", result.place);
  AppendNameCell(html, result.name, result.club, class_name);
  AppendCell(html, "time", result.netTime);
  html += "</tr>\n";
}

void AppendStartRow(std::string& html, const LiveStart& runner) {
  html += "<tr>";
  AppendCell(html, "time", runner.startTime);
  AppendNameCell(html, runner.name, runner.club);
  AppendCell(html, "num", runner.startNumber);
  html += "</tr>\n";
}

std::string ClassLinks(const LiveSnapshot& snapshot) {
  std::string html;
  for (const LiveClass& cls : snapshot.classes) {
    html += "<li><a class=\"cname\" href=\"/results/" + cls.pathSegment + "\">";
    AppendHtmlEscaped(html, cls.name.empty() ? "(no class)" : cls.name);
    html += "</a> <a class=\"small\" href=\"/start/" + cls.pathSegment + "\">start list</a></li>\n";
  }
  return html;
}

}  // namespace

std::string ResultsClassHtml(const LiveClass& cls) {
  std::string html;
  AppendClassHeading(html, "results", cls);
  if (cls.results.empty()) {
    html += "<p class=\"none\">No results yet</p>\n";
  } else {
    html += "<table class=\"res\"><tbody>\n";
    for (const LiveResult& result : cls.results) AppendResultRow(html, result);
    html += "</tbody></table>\n";
  }
  if (!cls.out.empty()) {
    // The heading counts the runners still out, for example "Still out: 3" above three start rows;
    // nothing is shown when none are out.
    html += "<h3>Still out: " + std::to_string(cls.out.size()) + "</h3>\n<table class=\"out\"><tbody>\n";
    for (const LiveStart& runner : cls.out) AppendStartRow(html, runner);
    html += "</tbody></table>\n";
  }
  html += "</section>\n";
  return html;
}

std::string StartClassHtml(const LiveClass& cls) {
  std::string html;
  AppendClassHeading(html, "start", cls);
  if (cls.start.empty()) {
    html += "<p class=\"none\">No start times</p>\n";
  } else {
    html += "<table class=\"start\"><tbody>\n";
    for (const LiveStart& runner : cls.start) AppendStartRow(html, runner);
    html += "</tbody></table>\n";
  }
  html += "</section>\n";
  return html;
}

// Only rows, no table: LatestPage puts the stored latest rows inside its own tbody with id
// "latest".
std::string FinishersHtml(const std::vector<LiveFinisher>& finishers) {
  std::string html;
  for (const LiveFinisher& finisher : finishers) AppendResultRow(html, finisher.result, &finisher.className);
  return html;
}

std::string IndexPage(const LiveSnapshot& snapshot) {
  std::string content =
      "<ul class=\"links\"><li><a href=\"/results\">Results</a></li><li><a href=\"/start\">Start list</a></li>"
      "<li><a href=\"/latest\">Latest finishers</a></li></ul>\n<h2>Classes</h2>\n<ul id=\"classes\" class=\"classes\">\n";
  content += ClassLinks(snapshot);
  content += "</ul>\n";
  // The QR figure appears only when the snapshot has an SVG, which is inserted as markup,
  // unescaped. Its caption is the first address, so the addresses must not be empty whenever qrSvg
  // is set.
  if (!snapshot.qrSvg.empty()) {
    content += "<figure id=\"qr\">" + snapshot.qrSvg + "<figcaption>";
    AppendHtmlEscaped(content, snapshot.addresses.front());
    content += "</figcaption></figure>\n";
  }
  // The empty heading makes the title the race name alone.
  return Page(snapshot, "index", nullptr, Title{""}, content);
}

std::string ResultsPage(const LiveSnapshot& snapshot, const LiveClass* only) {
  std::string content;
  // A class page shows that class's stored section. The overview joins every class's section and
  // falls back to one notice only when there are no classes at all; a class without results still
  // shows its own notice.
  if (only) {
    content = only->resultsHtml;
  } else {
    for (const LiveClass& cls : snapshot.classes) content += cls.resultsHtml;
    if (snapshot.classes.empty()) content = "<p class=\"none\">No results yet</p>\n";
  }
  return Page(snapshot, "results", only, Title{kResultsHeading}, content);
}

std::string StartPage(const LiveSnapshot& snapshot, const LiveClass* only) {
  std::string content;
  if (only) {
    content = only->startHtml;
  } else {
    for (const LiveClass& cls : snapshot.classes) content += cls.startHtml;
    if (snapshot.classes.empty()) content = "<p class=\"none\">No start times</p>\n";
  }
  return Page(snapshot, "start", only, Title{kStartHeading}, content);
}

std::string LatestPage(const LiveSnapshot& snapshot) {
  std::string content = "<table class=\"res latest\"><tbody id=\"latest\">\n" + snapshot.latestHtml + "</tbody></table>\n";
  return Page(snapshot, "latest", nullptr, Title{nullptr, "Latest finishers"}, content);
}

// Stands apart from Page: it needs no snapshot, carries no version or script, and shows the status
// number in both the title and the heading, as in "404 Not found".
std::string ErrorPage(int status, const std::string& title, const std::string& explanation) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                     "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>";
  html += std::to_string(status) + " ";
  AppendHtmlEscaped(html, title);
  html += "</title><style>";
  html += LiveStyleSheet();
  html += "</style></head>\n<body data-page=\"error\">\n<nav><a href=\"/\">Home</a><a href=\"/results\">Results</a>"
          "<a href=\"/start\">Start</a><a href=\"/latest\">Latest</a></nav>\n<main><h1>";
  html += std::to_string(status) + " ";
  AppendHtmlEscaped(html, title);
  html += "</h1><p>";
  AppendHtmlEscaped(html, explanation);
  html += "</p></main>\n</body></html>\n";
  return html;
}

}  // namespace ln40
