/*
 * Turns the bound address and port into the URLs a phone can open: a single address is returned
 * alone; otherwise the interfaces that are up are listed, grouped, and any repeats are dropped.
 */
#include "live/live_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace ln40 {
namespace {

std::string Url(const std::string& host, bool ipv6, int port) {
  return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

}  // namespace

std::vector<std::string> LiveResultsUrls(const std::string& bound, int port) {
  // "0.0.0.0" and "::" name every interface (of IPv4, of both) as an empty address does.
  const bool every_ipv4 = bound == "0.0.0.0";
  // Any colon left in a single bound address is taken as IPv6, so that address gets brackets.
  if (!bound.empty() && !every_ipv4 && bound != "::") return {Url(bound, bound.find(':') != std::string::npos, port)};
  std::vector<std::string> ipv4, ipv6, loopback;
  ifaddrs* interfaces = nullptr;
  // Without an interface list, the loopback URL is the only answer.
  if (::getifaddrs(&interfaces) != 0) return {Url("127.0.0.1", false, port)};
  for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP)) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const bool is_loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    if (entry->ifa_addr->sa_family == AF_INET) {
      const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
      if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
      (is_loopback ? loopback : ipv4).push_back(Url(text, false, port));
    } else if (entry->ifa_addr->sa_family == AF_INET6 && !every_ipv4) {
      const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
      if (IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr)) continue;
      if (!::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text)) continue;
      (is_loopback ? loopback : ipv6).push_back(Url(text, true, port));
    }
  }
  ::freeifaddrs(interfaces);
  std::vector<std::string> urls;
  // Groups are merged in order, and an address found on two interfaces yields one URL, the first
  // one seen.
  for (const auto* group : {&ipv4, &ipv6, &loopback}) {
    for (const std::string& url : *group) {
      if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(url);
    }
  }
  return urls;
}

}  // namespace ln40
