/*
 * Renders the live site's JSON, each answer as one line with no whitespace, through a small writer
 * that appends to one string and tracks whether a comma is due. The per-class parts and the
 * finisher list are built on their own. ResultsApiJson and StartApiJson insert the per-class and
 * latest strings stored in the snapshot unchanged, so those must already be complete JSON values.
 * ReadsApiJson filters the reads by sequence number for clients that poll for what is new.
 */
#include "live/live_json.h"

#include <algorithm>

#include "live/web_escape.h"

namespace ln40 {
namespace {

// Writes "name":"text" pairs and separators, so each object below reads as its fields.
class JsonWriter {
 public:
  // first_ is true right after an opening bracket or a key, when the next value takes no comma,
  // and false after any finished value, when it does. Trace for {"a":"x","b":[1]}: Open '{' sets
  // first_; String a adds no comma, then clears first_; Key b adds a comma and sets first_ again,
  // so the Open '[' after it adds none.
  explicit JsonWriter(std::string& out) : out_(out) {}
  JsonWriter& Open(char bracket) {
    Separate();
    out_ += bracket;
    first_ = true;
    return *this;
  }
  JsonWriter& Close(char bracket) {
    out_ += bracket;
    first_ = false;
    return *this;
  }
  // The key is appended without escaping, so only plain names such as the literals below may be
  // passed.
  JsonWriter& Key(const char* key) {
    Separate();
    out_ += '"';
    out_ += key;
    out_ += "\":";
    first_ = true;  // the value follows without a comma
    return *this;
  }
  JsonWriter& String(const char* key, const std::string& value) {
    Key(key);
    AppendJsonString(out_, value);
    first_ = false;
    return *this;
  }
  JsonWriter& Number(const char* key, std::int64_t value) {
    Key(key);
    out_ += std::to_string(value);
    first_ = false;
    return *this;
  }
  // A value rendered elsewhere, as an element of an array or after Key().
  JsonWriter& Raw(const std::string& json) {
    Separate();
    out_ += json;
    first_ = false;
    return *this;
  }

 private:
  void Separate() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  std::string& out_;
  bool first_ = true;
};

void WriteStart(JsonWriter& json, const LiveStart& runner) {
  json.Open('{')
      .String("name", runner.name)
      .String("club", runner.club)
      .String("startNumber", runner.startNumber)
      .String("startTime", runner.startTime)
      .Close('}');
}

// Writes only the fields, not the braces, so FinishersJson can put "class" before them and
// "finish" after them in the same object. "stationTimes" is left out entirely when there are none,
// rather than written as an empty array.
void WriteResultFields(JsonWriter& json, const LiveResult& result) {
  json.String("key", result.key)
      .String("place", result.place)
      .String("name", result.name)
      .String("club", result.club)
      .String("startNumber", result.startNumber)
      .String("time", result.netTime);
  if (result.stationTimes.empty()) return;
  json.Key("stationTimes").Open('[');
  for (const std::string& time : result.stationTimes) json.Raw(JsonString(time));
  json.Close(']');
}

void WriteHead(JsonWriter& json, const LiveSnapshot& snapshot) {
  json.Number("version", static_cast<std::int64_t>(snapshot.version))
      .String("race", snapshot.raceName)
      .String("sub", snapshot.subName);
}

}  // namespace

std::string ResultsClassJson(const LiveClass& cls) {
  std::string out;
  JsonWriter json(out);
  json.Open('{').String("name", cls.name).String("path", cls.pathSegment).Key("results").Open('[');
  for (const LiveResult& result : cls.results) {
    json.Open('{');
    WriteResultFields(json, result);
    json.Close('}');
  }
  json.Close(']').Key("out").Open('[');
  for (const LiveStart& runner : cls.out) WriteStart(json, runner);
  json.Close(']').Close('}');
  return out;
}

std::string StartClassJson(const LiveClass& cls) {
  std::string out;
  JsonWriter json(out);
  json.Open('{').String("name", cls.name).String("path", cls.pathSegment).Key("runners").Open('[');
  for (const LiveStart& runner : cls.start) WriteStart(json, runner);
  json.Close(']').Close('}');
  return out;
}

std::string FinishersJson(const std::vector<LiveFinisher>& finishers) {
  std::string out;
  JsonWriter json(out);
  json.Open('[');
  for (const LiveFinisher& finisher : finishers) {
    json.Open('{').String("class", finisher.className);
    WriteResultFields(json, finisher.result);
    json.String("finish", finisher.finishTime).Close('}');
  }
  json.Close(']');
  return out;
}

std::string ReadJson(const LiveRead& read) {
  std::string out;
  JsonWriter json(out);
  json.Open('{')
      .Number("seq", read.sequence)
      .String("number", read.number)
      .String("startNumber", read.startNumber)
      .String("text", read.kind)
      .String("readerTime", read.readerTime)
      .String("time", read.time)
      .Close('}');
  return out;
}

std::string ClassNamesJson(const LiveSnapshot& snapshot) {
  std::string out;
  JsonWriter json(out);
  json.Open('[');
  for (const LiveClass& cls : snapshot.classes) json.Raw(JsonString(cls.name));
  json.Close(']');
  return out;
}

std::string ResultsApiJson(const LiveSnapshot& snapshot) {
  std::string out;
  JsonWriter json(out);
  json.Open('{');
  WriteHead(json, snapshot);
  json.Key("classes").Open('[');
  // Each class contributes its stored resultsJson as it is; nothing of the snapshot is rendered
  // again per request.
  for (const LiveClass& cls : snapshot.classes) json.Raw(cls.resultsJson);
  json.Close(']').Key("latest").Raw(snapshot.latestJson).Close('}');
  return out;
}

std::string StartApiJson(const LiveSnapshot& snapshot) {
  std::string out;
  JsonWriter json(out);
  json.Open('{');
  WriteHead(json, snapshot);
  json.Key("classes").Open('[');
  for (const LiveClass& cls : snapshot.classes) json.Raw(cls.startJson);
  json.Close(']').Close('}');
  return out;
}

// Lists only reads with a sequence above `after`, in the snapshot's order. "last" is the highest
// sequence listed, or `after` itself when none is newer, so a client can send it back as its next
// `after`. With after=5 and reads 3, 6 and 8, the answer holds 6 and 8 and last is 8; with after=8
// it holds none and last stays 8.
std::string ReadsApiJson(const LiveSnapshot& snapshot, std::int64_t after) {
  std::int64_t last = after;
  std::string out;
  JsonWriter json(out);
  json.Open('{').Number("version", static_cast<std::int64_t>(snapshot.version)).Number("after", after);
  json.Key("reads").Open('[');
  for (const LiveRead& read : snapshot.reads) {
    if (read.sequence <= after) continue;
    json.Raw(ReadJson(read));
    last = std::max(last, read.sequence);
  }
  json.Close(']').Number("last", last).Close('}');
  return out;
}

}  // namespace ln40
