#pragma once
// The file dialogs of the workbook commands: "Open excel file" (od1), "Save as excel file"
// (SaveDialog1) and "Save as XML file" (SaveDialog2), and the save dialog's interface. Each
// dialog shows the name last chosen in it while the program runs.
#include <optional>
#include <string>
#include <vector>

#include "sheet/entry_import.h"

namespace ln40 {

struct SaveDialogOptions {
  std::string title;
  std::vector<FileDialogFilter> filters;
  // Without the dot; added to a typed name that has no extension (WithDefaultExtension).
  std::string default_extension;
  // The extension such a name gets instead when the filter of that index is chosen; empty
  // or missing entries take default_extension.
  std::vector<std::string> filter_extensions;
  bool confirm_overwrite = false;  // the system's save dialogs never ask
  std::string file_name;           // the name shown first (UTF-8)
};

// A file save dialog.
class FileSaveDialog {
 public:
  virtual ~FileSaveDialog() = default;
  // The chosen file as a file system name (UTF-8) with the default extension added as said
  // above, or nothing when the user cancels.
  virtual std::optional<std::string> ChooseFileToSave(const SaveDialogOptions& options) = 0;
};

// The extension for a typed name without one when filter `chosen` (an index of
// options.filters, -1 when unknown) is chosen.
std::string ExtensionForFilter(const SaveDialogOptions& options, int chosen);

// `name` with "." and `extension` added when its last path part has no extension (no dot);
// unchanged when it has one or `extension` is empty. "times" gives "times.xlm".
std::string WithDefaultExtension(const std::string& name, const std::string& extension);

// Title "Open excel file", filters "Excel file" (*.xls, *.xlsx, *.xlsm) and "All" (*.*),
// default extension "xls", the file need not exist.
OpenDialogOptions OpenExcelDialogOptions();
// Title "Save as excel sheet", filters "Excel 97-2003" (*.xls), "Excel workbook" (*.xlsx)
// and "All files" (*.*), a name typed without extension gets that of the chosen filter
// ("xls" for "All files"), no question when the file exists. The save writes the kind of
// workbook the name's extension says.
SaveDialogOptions SaveExcelDialogOptions();
// Title "Save as xml file", filters "XML file" (*.xml) and "All files" (*.*), default
// extension "xlm", no question when the file exists.
SaveDialogOptions SaveXmlDialogOptions();

}  // namespace ln40
