/*
 * Routes one request to the page or JSON answer for it, built from an immutable snapshot, so any
 * thread may call it. AnswerLiveRequest rejects methods other than GET and HEAD, tries the exact
 * paths first, then the "/results" and "/start" prefixes, and falls through to a 404. Only
 * /api/reads.json reads the query, and only its "after" value.
 */
#include "live/live_site.h"

#include <charconv>
#include <string_view>

#include "live/live_json.h"
#include "live/live_pages.h"
#include "live/live_snapshot.h"

namespace ln40 {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json";

LiveResponse Html(int status, std::string body) { return {status, kHtml, std::move(body)}; }
LiveResponse Json(std::string body) { return {200, kJson, std::move(body)}; }

LiveResponse NotFound(const std::string& explanation) {
  return Html(404, ErrorPage(404, "Not found", explanation));
}

// The value of `name` in a query such as "after=120&x=1"; false when the query has none.
bool QueryValue(std::string_view query, std::string_view name, std::string_view& value) {
  // Pairs are compared by whole key, so for "xafter=1&after=120" the name "after" skips the first
  // pair and yields "120"; the first match wins.
  while (!query.empty()) {
    const size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    const size_t equals = pair.find('=');
    if (pair.substr(0, equals) == name) {
      // A bare "after" with no '=' counts as present with an empty value.
      value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
      return true;
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return false;
}

// "/results" and "/results/" are every class: true with `all` set; "/results/H 21" is the
// class "H 21" (the rest of the path, slashes and all).
bool MatchListPath(const std::string& path, std::string_view prefix, bool& all, std::string& class_name) {
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string_view tail = std::string_view(path).substr(prefix.size());
  all = tail.empty() || tail == "/";
  if (all) return true;
  // Rejects "/resultsX" so that a longer word sharing the prefix is not taken for a list.
  if (tail.front() != '/') return false;
  class_name = std::string(tail.substr(1));
  return true;
}

// A list page of every class, or of the class named.
LiveResponse ListPage(const LiveSnapshot& snapshot, bool all, const std::string& class_name, bool results) {
  // A class page needs a class of exactly that name, compared after the server percent-decodes the
  // path.
  const LiveClass* only = all ? nullptr : snapshot.FindClass(class_name);
  if (!all && !only) return NotFound("There is no class of that name.");
  return Html(200, results ? ResultsPage(snapshot, only) : StartPage(snapshot, only));
}

LiveResponse ReadsAnswer(const LiveSnapshot& snapshot, const std::string& query) {
  std::int64_t after = -1;  // every row, those without a sequence number too
  std::string_view text;
  if (QueryValue(query, "after", text)) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), after);
    // The whole value must be a number: "after=12x" leaves `end` short, and an empty value such as
    // "after=" is refused too, each with a 400.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
      return Html(400, ErrorPage(400, "Bad request", "after= takes a sequence number, for example after=120."));
    }
  }
  return Json(ReadsApiJson(snapshot, after));
}

}  // namespace

LiveResponse AnswerLiveRequest(const LiveSnapshot& snapshot, const LiveRequest& request) {
  if (request.method != "GET" && request.method != "HEAD") {
    return Html(405, ErrorPage(405, "Method not allowed", "The live results can only be read (GET and HEAD)."));
  }
  const std::string& path = request.path;
  bool all = false;
  std::string class_name;
  // Exact paths go first; a path equal to one of them never reaches the prefix matches below.
  if (path == "/") return Html(200, IndexPage(snapshot));
  if (path == "/latest") return Html(200, LatestPage(snapshot));
  if (MatchListPath(path, "/results", all, class_name)) return ListPage(snapshot, all, class_name, true);
  if (MatchListPath(path, "/start", all, class_name)) return ListPage(snapshot, all, class_name, false);
  if (path == "/api/results.json") return Json(ResultsApiJson(snapshot));
  if (path == "/api/start.json") return Json(StartApiJson(snapshot));
  if (path == "/api/reads.json") return ReadsAnswer(snapshot, request.query);
  return NotFound("There is no page at this address.");
}

}  // namespace ln40
