#pragma once
// The address of an event database as the program keeps it: without a password, which
// libpq reads from ~/.pgpass or PGPASSWORD instead, so no settings file holds one in clear.
#include <string>

namespace ln40 {

// `url` (postgresql://USER[:PASSWORD]@HOST[:PORT]/DB[?...], or postgres://) with the password
// of its user part and a "password" parameter left out; any other text unchanged.
std::string UrlWithoutPassword(const std::string& url);

}  // namespace ln40
