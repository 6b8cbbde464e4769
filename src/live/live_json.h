#pragma once
// The JSON of the live site: the API answers and the parts the events carry. One line each.
#include <cstdint>
#include <string>
#include <vector>

#include "live/live_snapshot.h"

namespace ln40 {

// {"name":..,"results":[{"key","place","name","club","startNumber","time"}],"out":[..]}
std::string ResultsClassJson(const LiveClass& cls);
// {"name":..,"runners":[{"name","club","startNumber","startTime"}]}
std::string StartClassJson(const LiveClass& cls);
// [{"key","class","place","name","club","startNumber","time","finish"}], newest first
std::string FinishersJson(const std::vector<LiveFinisher>& finishers);
// {"seq","number","startNumber","text","readerTime","time"}
std::string ReadJson(const LiveRead& read);
// The class names in order, as a JSON array.
std::string ClassNamesJson(const LiveSnapshot& snapshot);

// /api/results.json, /api/start.json, /api/reads.json?after=SEQ.
std::string ResultsApiJson(const LiveSnapshot& snapshot);
std::string StartApiJson(const LiveSnapshot& snapshot);
std::string ReadsApiJson(const LiveSnapshot& snapshot, std::int64_t after);

}  // namespace ln40
