#pragma once
// A PostgreSQL server of the test's own (pg_test_server.sh), started in a temporary folder
// and thrown away with it. Each test gets a fresh database of it (NewDatabase).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ln40::testing {

class PgTestServer {
 public:
  // Starts the server, listening on its socket only, or also on 127.0.0.1 at a free port
  // with `tcp`; Available() is false (and the reason printed) when PostgreSQL is not
  // installed.
  explicit PgTestServer(bool tcp = false);
  ~PgTestServer();
  PgTestServer(const PgTestServer&) = delete;
  PgTestServer& operator=(const PgTestServer&) = delete;

  bool Available() const { return available_; }
  const std::string& SkipReason() const { return skip_reason_; }
  // The URL of the database "event".
  const std::string& Url() const { return url_; }
  // A new empty database of its own, and its URL.
  std::string NewDatabase();
  void Stop();
  void Start();

 private:
  int Script(const std::string& command);

  std::string mode_;
  std::string folder_;
  std::string url_;
  bool available_ = false;
  std::string skip_reason_;
  int databases_ = 0;
};

// One server for the whole test program, started at its first use.
PgTestServer& SharedPgServer();

// Skips the test (with the reason) when no server can be had.
#define LN40_REQUIRE_PG_SERVER()                                              \
  do {                                                                        \
    if (!::ln40::testing::SharedPgServer().Available()) {                     \
      GTEST_SKIP() << ::ln40::testing::SharedPgServer().SkipReason();         \
    }                                                                         \
  } while (0)

}  // namespace ln40::testing
