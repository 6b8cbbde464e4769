// ln40cli results: the result list page of a runner sheet, as "Print result list" writes
// it. Also the part that the startlist subcommand shares.
#include <chrono>
#include <fstream>
#include <iostream>

#include "app/data_folder.h"
#include "command_line.h"
#include "commands.h"
#include "event/event_results.h"
#include "event_options.h"
#include "live/live_site.h"
#include "locale_options.h"
#include "pdf_module.h"
#include "reports/print_layout.h"
#include "reports/report_commands.h"
#include "runner_sheet_file.h"
#include "sheet/runner_sheet.h"
#include "text/codepage.h"
#include "text/error.h"

namespace ln40::cli {

// Printed by main for 'results --help'; the --event part applies to this command only, since
// RunListPage ignores --event for the start list.
const std::string kResultsHelp =
    "Usage: ln40cli results IN [OUT.htm] [options]\n"
    "       ln40cli results --event URL [OUT.htm] [options]\n"
    "Builds the result list of the runner sheet IN as \"Print result list\" does: every runner\n"
    "with a net time, by class, ranked by net time with places, and writes its HTML page to\n"
    "OUT (Windows-1252, CR LF lines). Without OUT the page is \"Results.htm\" in the program's\n"
    "folder. IN is a .csv file (';' or ',' separated, first line the headings) or a workbook\n"
    "(.xls, or .txt separated by tabs) read as \"Open excel file\" reads it.\n"
    "With --event the list is the event's: the runner sheet published to the event database\n"
    "URL (postgresql://USER@HOST[:PORT]/DB) with every station's finish times merged: a\n"
    "runner's time is the earliest among the stations, each station's last read counting;\n"
    "a runner whose stations' times differ by more than a second is marked \"*\".\n"
    "\n"
    "  --event URL           the event database (the password from ~/.pgpass or PGPASSWORD)\n"
    "  --json FILE           with --event: also write the results as the live results\n"
    "                        server's /api/results.json gives them\n"
    "  --pdf FILE            also print the list, as the printer would, to the PDF file FILE\n"
    "  --race NAME           race name (default \"Test race\")\n"
    "  --sub NAME            sub name (default \"10.10.04\"; only printed pages show it)\n"
    "  --data-dir DIR        the program's folder\n"
    "  --locale NAME         regional settings of a named locale (e.g. nb-NO)\n"
    "  --date-format F, --time-format F, --decimal-separator C,\n"
    "  --thousands-separator C, --list-separator C   override single settings\n";

namespace {

// The results as a results screen's /api/results.json serves them.
void WriteResultsJson(const std::string& path, EventResults results, const std::string& race, const std::string& sub) {
  // The snapshot is built once from the merged event results and then queried as a live server
  // request would be, so the file holds the body that endpoint serves.
  const auto snapshot =
      BuildLiveSnapshot(EventLiveTables(std::move(results), race, sub), 1, std::chrono::system_clock::now(), nullptr);
  const LiveResponse answer = AnswerLiveRequest(*snapshot, {"GET", "/api/results.json", ""});
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << answer.body;
  // A failed open or write shows up at the flush, and the error names the path converted with
  // Utf8ToCp1252.
  if (!out.flush()) throw Error("Cannot write " + Utf8ToCp1252(path));
  std::cerr << "Wrote " << path << "\n";
}

}  // namespace

// Shared by results and startlist: parses options, builds the list document from a sheet file or,
// for results only, from the event database, prints it to PDF when asked, writes the HTML page and
// reports counts on stderr.
int RunListPage(ListPageKind kind, const std::vector<std::string>& args) {
  const char* const name = kind == ListPageKind::Results ? "results" : "startlist";
  OptionSpec option_spec;
  option_spec.with_value.insert({"race", "sub", "data-dir", "pdf", "event", "json"});
  AddLocaleOptions(option_spec);
  const CommandLine line(args, option_spec);
  const auto event_url = kind == ListPageKind::Results ? line.Value("event") : std::nullopt;
  // Number of required positional arguments: none with --event, otherwise the sheet; one more is
  // the output page. Example: 'results in.csv out.htm' has 2 = inputs + 1, while 'results --event
  // URL a b' has 2 > 0 + 1 and is refused.
  const size_t inputs = event_url ? 0 : 1;
  if (line.Has("json") && !event_url) throw Error("--json goes with --event URL");
  if (line.Positional().size() < inputs || line.Positional().size() > inputs + 1) {
    throw Error(event_url ? std::string(name) + " --event takes at most one output file"
                          : std::string(name) + " needs a runner sheet and at most one output file");
  }
  const auto pdf_path = line.Value("pdf");
  // Loaded before anything is read or written, so that without it no work is left half done.
  const PdfPrinting* const pdf = pdf_path ? &LoadPdfPrinting() : nullptr;

  const Locale locale = LocaleFromOptions(line);
  // Names given in UTF-8 on the command line are converted to Windows-1252, the encoding the help
  // gives for the page.
  const std::string race = Utf8ToCp1252(line.Value("race").value_or("Test race"));
  const std::string sub = Utf8ToCp1252(line.Value("sub").value_or("10.10.04"));
  ListDocument doc;
  if (event_url) {
    const EventResults results = [&] {
      try {
        EventStore store(*event_url);
        return LoadEventResults(store, locale);
      } catch (const pg::Failure& failure) {
        // Only a lost connection is reworded with hints; any other database failure propagates
        // unchanged.
        if (!failure.connectionLost()) throw;
        throw Error("Event database unreachable: " + std::string(failure.what()) +
                    " (check the address, that the server runs, and that it lets this computer in: "
                    "listen_addresses and pg_hba.conf)");
      }
    }();
    doc = BuildResultList(results.sheet, race, sub);
    // Runners whose stations' times disagree are marked on the built list, the "*" the help
    // describes.
    MarkDisagreements(doc, results.merged);
    // WriteResultsJson takes the results by value, so an explicit copy is passed because results
    // is const.
    if (const auto json_path = line.Value("json")) WriteResultsJson(*json_path, EventResults(results), race, sub);
  } else {
    TGridTable sheet;
    SetUpRunnerSheet(sheet);
    sheet.SetLocale(locale);
    TGridExcelIO exchange(sheet);
    exchange.SetLocale(locale);
    // The sheet is set up and given the locale before loading, and the load goes through the
    // exchange into that same sheet.
    LoadRunnerSheet(exchange, line.Positional()[0]);
    doc = kind == ListPageKind::Results ? BuildResultList(sheet, race, sub) : BuildStartList(sheet, race, sub);
  }

  std::string out_path;
  // An output path given as the extra positional wins; otherwise the page goes to the data folder
  // resolved from --data-dir or the executable's folder, under the results or start page name.
  if (line.Positional().size() == inputs + 1) {
    out_path = line.Positional()[inputs];
  } else {
    const std::string folder = ResolveDataFolder(line.Value("data-dir"), ExecutableFolder());
    out_path = folder + (kind == ListPageKind::Results ? kResultsPageName : kStartPageName);
  }
  // The print comes first and the page after it, as in the window.
  if (pdf_path) {
    pdf->ensure_headless_gui_application();
    const std::string title = doc.print.TitleText;
    const SystemClock clock;
    int pages = 0;
    {
      // The canvas lives only in this block, so it is destroyed before the page count is reported.
      std::unique_ptr<PrintCanvas> canvas = pdf->begin_pdf_print_job(*pdf_path, title, doc.print.Orientation);
      pages = PrintTable(doc.table, doc.print, doc.look, *canvas, clock.Now(), locale);
    }
    std::cerr << "Printed " << *pdf_path << ": " << pages << (pages == 1 ? " page\n" : " pages\n");
  }
  // The HTML page is written after any PDF, so a failing print stops the command before the page
  // exists.
  SaveAsHTML(doc.table, doc.html, doc.look, out_path);

  int runners = 0;
  int classes = 0;
  // Row 0 is skipped; each group heading counts a class and each body row with a filled net time
  // (results) or start time (start list) counts a runner. Example: two headings and five body
  // rows, one without a net time, give 4 runners in 2 classes.
  for (int row = 1; row < doc.table.RowCount(); ++row) {
    const RowKind row_kind = doc.table.KindOfRow(row);
    if (row_kind == RowKind::GroupHeading) ++classes;
    const int key_col = kind == ListPageKind::Results ? result_list::kNetTime : start_list::kStartTime;
    if (row_kind == RowKind::Body && !doc.table.Cell(key_col, row).empty()) ++runners;
  }
  std::cerr << "Wrote " << out_path << ": " << runners << " runners in " << classes << " classes\n";
  return 0;
}

int RunResults(const std::vector<std::string>& args) { return RunListPage(ListPageKind::Results, args); }

}  // namespace ln40::cli
