/*
 * Describes the step between two snapshots as one JSON object that carries only the parts that
 * changed, with the newer version first; when nothing changed the result is an empty string. Its
 * keys race, sub, classes, results, start and latest are the ones the page script reads.
 */
#include <algorithm>

#include "live/live_json.h"
#include "live/live_site.h"
#include "live/live_snapshot.h"
#include "live/web_escape.h"

namespace ln40 {
namespace {

bool SameClassNames(const LiveSnapshot& before, const LiveSnapshot& after) {
  // The four-iterator std::equal is also false when the counts differ, and a mere reordering of
  // classes counts as a change.
  return std::equal(before.classes.begin(), before.classes.end(), after.classes.begin(), after.classes.end(),
                    [](const LiveClass& a, const LiveClass& b) { return a.name == b.name; });
}

// The classes whose part (results or start list) differs from `before`, new classes included.
std::string ChangedClasses(const LiveSnapshot& before, const LiveSnapshot& after, std::string LiveClass::*part) {
  std::string list;
  for (const LiveClass& cls : after.classes) {
    const LiveClass* old = before.FindClass(cls.name);
    // A class missing from before has no old part, so a new class is always listed.
    if (old && old->*part == cls.*part) continue;
    if (!list.empty()) list += ',';
    // Each part is already JSON, so the list is comma-joined values that the caller wraps in
    // brackets.
    list += cls.*part;
  }
  return list;
}

// Rows added to the read-times table: by sequence number where the journal gave one, else
// by position (rows are only ever appended).
std::string NewReads(const LiveSnapshot& before, const LiveSnapshot& after) {
  std::int64_t last = 0;
  for (const LiveRead& read : before.reads) last = std::max(last, read.sequence);
  std::string list;
  for (size_t i = 0; i < after.reads.size(); ++i) {
    const LiveRead& read = after.reads[i];
    // With before holding sequences 3 and 5, last is 5, so only reads numbered 6 or more count as
    // new. An unnumbered read (0) counts as new from index 2 on when before held 2 rows.
    const bool added = read.sequence > 0 ? read.sequence > last : i >= before.reads.size();
    if (!added) continue;
    if (!list.empty()) list += ',';
    list += ReadJson(read);
  }
  return list;
}

}  // namespace

std::string LiveEventData(const LiveSnapshot& before, const LiveSnapshot& after) {
  std::string fields;
  const auto add = [&fields](const char* name, const std::string& json) {
    fields += ",\"";
    fields += name;
    fields += "\":";
    fields += json;
  };
  if (before.raceName != after.raceName || before.subName != after.subName) {
    add("race", JsonString(after.raceName));
    add("sub", JsonString(after.subName));
  }
  if (!SameClassNames(before, after)) add("classes", ClassNamesJson(after));
  if (std::string results = ChangedClasses(before, after, &LiveClass::resultsJson); !results.empty()) {
    add("results", "[" + results + "]");
  }
  if (std::string start = ChangedClasses(before, after, &LiveClass::startJson); !start.empty()) {
    add("start", "[" + start + "]");
  }
  if (before.latestJson != after.latestJson) add("latest", after.latestJson);
  if (std::string reads = NewReads(before, after); !reads.empty()) add("reads", "[" + reads + "]");
  if (fields.empty()) return {};
  // fields starts with a comma, so it follows the version directly, e.g.
  // {"version":7,"latest":...}.
  return "{\"version\":" + std::to_string(after.version) + fields + "}";
}

}  // namespace ln40
