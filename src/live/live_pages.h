#pragma once
// The HTML of the live site: whole pages and the per-class parts rendered at build time.
// Every text is escaped; the pages load nothing from elsewhere.
#include <string>
#include <vector>

#include "live/live_snapshot.h"

namespace ln40 {

std::string ResultsClassHtml(const LiveClass& cls);
std::string StartClassHtml(const LiveClass& cls);
// The rows of the speaker's table.
std::string FinishersHtml(const std::vector<LiveFinisher>& finishers);

std::string IndexPage(const LiveSnapshot& snapshot);
// All classes when `only` is null.
std::string ResultsPage(const LiveSnapshot& snapshot, const LiveClass* only);
std::string StartPage(const LiveSnapshot& snapshot, const LiveClass* only);
std::string LatestPage(const LiveSnapshot& snapshot);
// A small page for an error answer: "404 Not found" and a line of explanation.
std::string ErrorPage(int status, const std::string& title, const std::string& explanation);

}  // namespace ln40
