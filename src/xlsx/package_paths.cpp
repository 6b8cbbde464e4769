/*
 * Builds part names by splitting paths into '/'-separated segments and joining them again. Empty
 * segments and "." are dropped, and ".." removes the segment before it.
 */
#include "package_paths.h"

#include <vector>

namespace ln40::xlsx {

std::string RelationshipsPartOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  // The folder keeps its trailing slash: "xl/workbook.xml" splits into "xl/" and "workbook.xml".
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
  const std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return std::string(folder) + "_rels/" + std::string(name) + ".rels";
}

std::string ResolveTarget(std::string_view source, std::string_view target) {
  if (target.empty()) return {};
  std::vector<std::string_view> segments;
  // An absolute target starts from the package root with no segments; a relative one starts from
  // the source's folder.
  if (target.front() != '/') {
    // Relative to the folder of the source part.
    const std::size_t last_slash = source.rfind('/');
    std::string_view folder = last_slash == std::string_view::npos ? std::string_view() : source.substr(0, last_slash);
    while (!folder.empty()) {
      const std::size_t slash = folder.find('/');
      segments.push_back(folder.substr(0, slash));
      folder = slash == std::string_view::npos ? std::string_view() : folder.substr(slash + 1);
    }
  }
  std::string_view rest = target;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Doubled or trailing slashes give empty segments, which are skipped like ".".
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // From "xl/worksheets/sheet1.xml", "../media/a.png" gives "xl/media/a.png", while
      // "../../../a.png" climbs past the root and gives empty.
      if (segments.empty()) return {};
      segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string name;
  for (const std::string_view segment : segments) {
    if (!name.empty()) name += '/';
    name += segment;
  }
  return name;
}

}  // namespace ln40::xlsx
