#include "event/event_url.h"

namespace ln40 {

std::string UrlWithoutPassword(const std::string& url) {
  std::string result = url;
  for (const char* scheme : {"postgresql://", "postgres://"}) {
    if (result.rfind(scheme, 0) != 0) continue;
    const size_t start = std::string(scheme).size();
    // The user part ends at the last "@" before the path or the parameters.
    const size_t end = result.find_first_of("/?", start);
    const size_t at = result.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at >= start) {
      const size_t colon = result.find(':', start);
      if (colon != std::string::npos && colon < at) result.erase(colon, at - colon);
    }
    // password=... among the parameters.
    const size_t query = result.find('?');
    if (query == std::string::npos) return result;
    std::string kept;
    size_t from = query + 1;
    while (from <= result.size()) {
      size_t next = result.find('&', from);
      if (next == std::string::npos) next = result.size();
      const std::string param = result.substr(from, next - from);
      if (param.rfind("password=", 0) != 0 && !param.empty()) kept += (kept.empty() ? "" : "&") + param;
      from = next + 1;
    }
    result.erase(query);
    if (!kept.empty()) result += "?" + kept;
    return result;
  }
  return result;
}

}  // namespace ln40
