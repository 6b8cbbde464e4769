#include "pg_test_server.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "event/pg_connection.h"

namespace ln40::testing {

namespace {

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

int PgTestServer::Script(const std::string& command) {
  const std::string line =
      std::string("bash ") + LN40_PG_TEST_SERVER + " " + command + " " + folder_ + " " + mode_ + " >/dev/null";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PgTestServer::PgTestServer(bool tcp) : mode_(tcp ? "tcp" : "socket") {
  char pattern[] = "/tmp/ln40-pg-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary folder for the PostgreSQL server");
  folder_ = pattern;
  const int status = Script("start");
  if (status == 77) {
    skip_reason_ = "PostgreSQL is not installed (Debian package postgresql): the event database tests are skipped";
    std::cerr << "SKIPPED: " << skip_reason_ << "\n";
    return;
  }
  if (status != 0) throw std::runtime_error("the test's PostgreSQL server did not start (see " + folder_ + ")");
  url_ = ReadFirstLine(folder_ + "/url");
  available_ = true;
}

PgTestServer::~PgTestServer() {
  if (available_) Script("stop");
  std::system(("rm -rf " + folder_).c_str());
}

std::string PgTestServer::NewDatabase() {
  const std::string name = "test" + std::to_string(++databases_);
  pg::Connection connection = pg::Connection::Open(url_);
  connection.Execute("CREATE DATABASE " + name);
  const size_t slash = url_.find("/event");
  return url_.substr(0, slash) + "/" + name + url_.substr(slash + 6);
}

void PgTestServer::Stop() {
  if (Script("stop") != 0) throw std::runtime_error("the test's PostgreSQL server did not stop");
}

void PgTestServer::Start() {
  if (Script("start") != 0) throw std::runtime_error("the test's PostgreSQL server did not start again");
}

PgTestServer& SharedPgServer() {
  static PgTestServer server;
  return server;
}

}  // namespace ln40::testing
