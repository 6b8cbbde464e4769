#pragma once
// The names of a package's parts and its relationships ([ECMA-376] Part 2, 9.3): the
// relationships part of a part, and a relationship's target resolved against its source.
// The results are part names inside the package, never paths on the disk.
#include <string>
#include <string_view>

namespace ln40::xlsx {

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" (the package) -> "_rels/.rels".
std::string RelationshipsPartOf(std::string_view part);

// The part a relative or absolute target names, seen from `source` ("xl/workbook.xml" with
// "worksheets/sheet1.xml" -> "xl/worksheets/sheet1.xml"; "/xl/styles.xml" -> "xl/styles.xml").
// Empty when the target climbs out of the package ("../../x") or is empty.
std::string ResolveTarget(std::string_view source, std::string_view target);

}  // namespace ln40::xlsx
