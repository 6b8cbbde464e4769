#pragma once
// The addresses at which phones reach the live results, for the window's box, its QR code
// and serve's stderr.
#include <string>
#include <vector>

namespace ln40 {

// One URL per address of the network interfaces that are up, such as
// "http://192.168.1.20:8040/": IPv4 first, then IPv6 (in brackets; link-local addresses,
// which a phone cannot use without naming the interface, are left out), the loopback
// addresses last. When the server is bound to one address (`bound` not empty, nor
// "0.0.0.0" for every IPv4 interface, nor "::"), that address only.
std::vector<std::string> LiveResultsUrls(const std::string& bound, int port);

}  // namespace ln40
