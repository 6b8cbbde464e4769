#pragma once
// What a LiveSnapshot holds: the pages' data in UTF-8, read from the printed result list and
// start list so places and order are theirs, plus the parts of pages and API answers that
// every request shares, rendered once when the snapshot is built. Immutable once built.
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "live/live_site.h"

namespace ln40 {

// A runner on the result list.
struct LiveResult {
  std::string key;  // the same finish has the same key in every snapshot
  std::string place;
  std::string name;
  std::string club;
  std::string startNumber;
  std::string netTime;
  std::vector<std::string> stationTimes;  // see LiveTables::stationTimes
  bool fresh = false;  // finished in the last few seconds before the snapshot
};

// A runner on the start list.
struct LiveStart {
  std::string name;
  std::string club;
  std::string startNumber;
  std::string startTime;
};

// One class: its results, its runners still out (a start time, neither finish nor net time)
// and its start list, each in the order of the printed list.
struct LiveClass {
  std::string name;
  std::string pathSegment;  // the name as it stands in a page's address
  std::vector<LiveResult> results;
  std::vector<LiveStart> out;
  std::vector<LiveStart> start;
  // Rendered at build time: the class in /api/results.json and in /api/start.json, and its
  // sections of /results and /start.
  std::string resultsJson;
  std::string startJson;
  std::string resultsHtml;
  std::string startHtml;
};

// A finisher on the speaker's page.
struct LiveFinisher {
  std::string className;
  LiveResult result;
  std::string finishTime;
};

// A row of the read-times table.
struct LiveRead {
  std::int64_t sequence = 0;  // 0 where the journal's number is not known
  std::string number;
  std::string startNumber;
  std::string kind;
  std::string readerTime;
  std::string time;
};

class LiveSnapshot {
 public:
  std::uint64_t version = 0;
  std::chrono::system_clock::time_point builtAt;
  std::string raceName;
  std::string subName;
  std::vector<std::string> addresses;
  std::string qrSvg;  // the first address's code
  std::vector<LiveClass> classes;  // in the lists' class order
  std::unordered_map<std::string, size_t> classIndex;  // by name
  std::vector<LiveFinisher> latest;  // newest first
  std::string latestJson;
  std::string latestHtml;
  std::vector<LiveRead> reads;  // in table order
  // When each finish (by key) was first seen, for the next snapshot.
  std::unordered_map<std::string, std::chrono::system_clock::time_point> firstSeen;

  const LiveClass* FindClass(const std::string& name) const {
    const auto found = classIndex.find(name);
    return found == classIndex.end() ? nullptr : &classes[found->second];
  }
};

// How many finishers the speaker's page shows, and how long a finisher counts as new.
constexpr size_t kLatestCount = 20;
constexpr std::chrono::seconds kFreshFor{10};

}  // namespace ln40
