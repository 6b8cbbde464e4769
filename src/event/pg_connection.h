#pragma once
// An owning wrapper of one libpq connection to PostgreSQL, its prepared statements and their
// results. Every statement that carries a value is prepared once and run with parameters, so
// no start number, name or line read from a reader can change what a statement does; only
// fixed texts of the program go through Execute.
//
// Failures throw pg::Failure with libpq's message and, for a lost or refused connection,
// what to do about it. Not thread-safe: a connection is used from one thread.
#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/error.h"

namespace ln40::pg {

// A failed call. `connectionLost` is true when the connection is gone (the server stopped,
// the network failed): the caller connects again later.
class Failure : public Error {
 public:
  Failure(const std::string& message, bool connection_lost) : Error(message), connection_lost_(connection_lost) {}
  bool connectionLost() const { return connection_lost_; }

 private:
  bool connection_lost_;
};

struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};

// The rows of a statement. Columns are numbered from 0; texts are as PostgreSQL sends them
// (UTF-8), unless the statement asked for binary results.
class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  int Rows() const { return PQntuples(result_.get()); }
  bool IsNull(int row, int col) const { return PQgetisnull(result_.get(), row, col) != 0; }
  std::string Text(int row, int col) const;
  std::int64_t Integer(int row, int col) const;  // a text result read as a whole number
  // A bytea column of a text result, decoded.
  std::string Bytes(int row, int col) const;
  PGresult* get() const { return result_.get(); }

 private:
  std::unique_ptr<PGresult, ResultClearer> result_;
};

// One parameter of a prepared statement: NULL, a text, or bytes sent as they are (bytea, or
// a value in PostgreSQL's binary format).
struct Param {
  std::optional<std::string> value;
  bool binary = false;

  static Param Null() { return {}; }
  static Param Text(std::string text) { return {std::move(text), false}; }
  static Param Bytes(std::string bytes) { return {std::move(bytes), true}; }
  static Param Integer(std::int64_t number) { return {std::to_string(number), false}; }
};

struct ConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};

class Connection {
 public:
  // Connects to `url` (postgresql://USER@HOST[:PORT]/DB, or libpq's key=value form). libpq
  // takes the password from the URL, ~/.pgpass or PGPASSWORD. A server that does not answer
  // is given up after a few seconds, and a connection whose network goes silent is noticed
  // within seconds (TCP keepalives and a user timeout).
  static Connection Open(const std::string& url);

  Connection() = default;
  bool IsOpen() const { return connection_ != nullptr; }
  PGconn* get() const { return connection_.get(); }

  // A fixed statement of the program without parameters (schema, BEGIN, COMMIT, LISTEN).
  void Execute(const std::string& sql);
  // The same, returning its rows.
  Result Query(const std::string& sql);
  void Prepare(const std::string& name, const std::string& sql);
  // Runs a prepared statement. `binary_results` asks for every column in binary format.
  Result Run(const std::string& name, const std::vector<Param>& params, bool binary_results = false);
  // Runs a prepared statement that returns no rows once for each parameter list, all sent
  // before the first answer is read (libpq's pipeline mode: one round trip), as one
  // transaction: all of them or, on a failure, none.
  void RunAll(const std::string& name, const std::vector<std::vector<Param>>& param_lists);

  // Waits up to `timeout` for notifications of channels this connection listens on, and
  // returns their channel names (empty after the timeout).
  std::vector<std::string> WaitForNotifications(std::chrono::milliseconds timeout);

  // "USER@HOST:PORT/DB" of the open connection, for messages.
  std::string Describe() const;

 private:
  explicit Connection(PGconn* connection) : connection_(connection) {}
  Result Check(PGresult* result, const std::string& what);

  std::unique_ptr<PGconn, ConnectionCloser> connection_;
};

// libpq's message as the system shows it: one line, Windows-1252.
std::string MessageText(const char* message);

}  // namespace ln40::pg
