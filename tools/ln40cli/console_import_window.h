#pragma once
// What an entry import (the club system's file or IOF XML) needs of the window, on the
// command line: the race name it sets is kept for the command to write out; there is no
// autosave indicator.
#include <string>

#include "sheet/entry_import.h"

namespace ln40::cli {

class ConsoleImportWindow : public EntryImportWindow {
 public:
  std::string race_name = "Test race";
  void SetRaceName(const std::string& name) override { race_name = name; }
  void SetAutosaveIndicatorVisible(bool) override {}
};

}  // namespace ln40::cli
