// ln40cli iof-import and iof-export: IOF XML 3.0 into and out of the runner sheet, as the
// window's commands "Import IOF XML (entries or start list)", "Export IOF XML start list"
// and "Export IOF XML results" do.
#include <iostream>

#include "command_line.h"
#include "commands.h"
#include "console_import_window.h"
#include "iof/iof_export.h"
#include "iof/iof_import.h"
#include "locale_options.h"
#include "runner_sheet_file.h"
#include "sheet/runner_sheet.h"
#include "station_options.h"
#include "text/clock.h"
#include "text/codepage.h"
#include "text/error.h"

namespace ln40::cli {

const std::string kIofImportHelp =
    "Usage: ln40cli iof-import FILE.xml OUT [options]\n"
    "Imports an IOF XML 3.0 EntryList, StartList or ResultList into an empty runner sheet, as\n"
    "\"Import IOF XML (entries or start list)\" does, and writes the sheet to OUT: .csv (UTF-8,\n"
    "comma-separated, the header row first), .xls or .xlsx. An entry file of the club system (klubben\n"
    "online) is imported as \"Get data from klubben online\" imports it. The race name (the\n"
    "event's name, or --race) is shown on stderr as \"Race name: NAME\".\n"
    "\n"
    "  --race NAME       the race name before the import (default \"Test race\")\n";

const std::string kIofExportHelp =
    "Usage: ln40cli iof-export startlist|results IN OUT.xml [options]\n"
    "Writes the runner sheet IN as an IOF XML 3.0 StartList or ResultList, as \"Export IOF XML\n"
    "start list\" and \"Export IOF XML results\" do. IN is a .csv file or a workbook, read as\n"
    "ln40cli results reads it. The result list has the places of the printed result list.\n"
    "\n"
    "  --date YYYY-MM-DD   the race date of the start and finish times (default today)\n"
    "  --race NAME         the event's name (default \"Test race\")\n"
    "  --locale NAME       regional settings of a named locale (e.g. nb-NO), with\n"
    "  --date-format F, --time-format F, --decimal-separator C,\n"
    "  --thousands-separator C, --list-separator C   to override single settings\n";

// Works like the entries command: a fresh runner sheet, a console window collecting the race name,
// and the import before OUT is written.
int RunIofImport(const std::vector<std::string>& args) {
  OptionSpec option_spec;
  option_spec.with_value.insert({"race"});
  const CommandLine line(args, option_spec);
  if (line.Positional().size() != 2) throw Error("iof-import needs an IOF XML file and an output file");
  const std::string& xml_path = line.Positional()[0];
  const std::string& out_path = line.Positional()[1];
  // Checked before the XML is read, so an OUT refused here stops the command before any import
  // work.
  CheckRunnerSheetOutput(out_path);

  TGridTable sheet;
  SetUpRunnerSheet(sheet);
  EntryImportState state;
  ConsoleImportWindow window;
  // The window holds Windows-1252 text; the import may replace this name through SetRaceName.
  if (const auto race = line.Value("race")) window.race_name = Utf8ToCp1252(*race);
  // The returned count is only reported on stderr.
  const int added = ImportIofFile(xml_path, sheet, state, window);

  TGridExcelIO exchange(sheet);
  SaveRunnerSheet(exchange, out_path);
  // Converted back to UTF-8 for the terminal.
  std::cerr << "Race name: " << Cp1252ToUtf8(window.race_name) << '\n' << "Runners imported: " << added << '\n';
  return 0;
}

int RunIofExport(const std::vector<std::string>& args) {
  OptionSpec option_spec;
  option_spec.with_value.insert({"race", "date"});
  AddLocaleOptions(option_spec);
  const CommandLine line(args, option_spec);
  // Exactly three positionals are required: the list kind, IN and OUT.
  if (line.Positional().size() != 3) throw Error("iof-export needs startlist or results, a runner sheet and an output file");
  const std::string& what = line.Positional()[0];
  if (what != "startlist" && what != "results") {
    // The word comes in as UTF-8 and Error messages are Windows-1252, so it is converted before
    // being put into the message.
    throw Error("iof-export writes a startlist or results, not " + Utf8ToCp1252(what));
  }
  const IofListKind kind = what == "startlist" ? IofListKind::StartList : IofListKind::ResultList;

  IofExportOptions options;
  options.race_name = Utf8ToCp1252(line.Value("race").value_or("Test race"));
  const SystemClock clock;
  // The clock is read once. Without --date, the race date is the date of that same instant, so the
  // two always agree, even just before midnight.
  options.create_time = clock.Now();
  options.race_date = line.Value("date") ? ParseDateOption(*line.Value("date")) : DateOf(options.create_time);

  TGridTable sheet;
  SetUpRunnerSheet(sheet);
  const Locale locale = LocaleFromOptions(line);
  // The sheet and the exchange get the same locale, so IN's dates and numbers are read with the
  // settings the sheet keeps.
  sheet.SetLocale(locale);
  TGridExcelIO exchange(sheet);
  exchange.SetLocale(locale);
  LoadRunnerSheet(exchange, line.Positional()[1]);

  const std::string& out_path = line.Positional()[2];
  // The list kind, the sheet and the options decide the XML. The notice goes to stderr, leaving
  // stdout empty.
  ExportIofFile(kind, sheet, options, out_path);
  std::cerr << "Wrote " << out_path << '\n';
  return 0;
}

}  // namespace ln40::cli
