/*
 * Builds the options for the workbook's open and save dialogs and works out the extension a typed
 * file name gets. ExtensionForFilter picks that extension from the chosen filter, and
 * WithDefaultExtension appends it when the name has none.
 */
#include "app/workbook_dialogs.h"

namespace ln40 {

std::string WithDefaultExtension(const std::string& name, const std::string& extension) {
  // An empty name or an empty extension returns the name unchanged, so no bare "." plus extension
  // is ever made.
  if (extension.empty() || name.empty()) return name;
  const std::size_t slash = name.find_last_of('/');
  const std::string last_part = slash == std::string::npos ? name : name.substr(slash + 1);
  // Only the part after the last "/" is checked: "run.1/times" with "xls" gives "run.1/times.xls",
  // and a name ending in "/" stays as it is.
  if (last_part.empty() || last_part.find('.') != std::string::npos) return name;
  return name + "." + extension;
}

std::string ExtensionForFilter(const SaveDialogOptions& options, int chosen) {
  // An index of -1, one past the list, or an empty entry falls back to default_extension; "All
  // files" in SaveExcelDialogOptions has "" and so gives "xls".
  if (chosen >= 0 && static_cast<std::size_t>(chosen) < options.filter_extensions.size() &&
      !options.filter_extensions[static_cast<std::size_t>(chosen)].empty()) {
    return options.filter_extensions[static_cast<std::size_t>(chosen)];
  }
  return options.default_extension;
}

OpenDialogOptions OpenExcelDialogOptions() {
  OpenDialogOptions options;
  options.title = "Open excel file";
  options.filters = {{"Excel file", "*.xls *.xlsx *.xlsm"}, {"All", "*.*"}};
  options.default_extension = "xls";
  options.file_must_exist = false;
  return options;
}

SaveDialogOptions SaveExcelDialogOptions() {
  SaveDialogOptions options;
  options.title = "Save as excel sheet";
  options.filters = {{"Excel 97-2003", "*.xls"}, {"Excel workbook", "*.xlsx"}, {"All files", "*.*"}};
  options.default_extension = "xls";
  options.filter_extensions = {"xls", "xlsx", ""};
  return options;
}

SaveDialogOptions SaveXmlDialogOptions() {
  SaveDialogOptions options;
  options.title = "Save as xml file";
  options.filters = {{"XML file", "*.xml"}, {"All files", "*.*"}};
  options.default_extension = "xlm";
  return options;
}

}  // namespace ln40
