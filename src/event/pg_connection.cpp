#include "event/pg_connection.h"

#include <poll.h>

#include <cstdlib>

#include "text/codepage.h"

namespace ln40::pg {

std::string MessageText(const char* message) {
  // libpq ends its messages with a newline and puts details on further lines, indented: a
  // line that begins a sentence of its own is set off with "; ", one that goes on with a
  // space.
  std::string text;
  bool line_break = false;
  for (const char* at = message ? message : ""; *at; ++at) {
    const char c = *at;
    if (c == '\n' || c == '\r') {
      line_break = true;
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (!line_break && !text.empty() && text.back() != ' ') text.push_back(' ');
      continue;
    }
    if (line_break && !text.empty()) {
      while (!text.empty() && text.back() == ' ') text.pop_back();
      text += (c >= 'A' && c <= 'Z') ? "; " : " ";
    }
    line_break = false;
    text.push_back(c);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();  // the caller's text follows
  for (const char* level : {"FATAL: ", "ERROR: "}) {
    if (text.rfind(level, 0) == 0) text.erase(0, std::string(level).size());
  }
  return Utf8ToCp1252(text);
}

std::string Result::Text(int row, int col) const {
  return std::string(PQgetvalue(result_.get(), row, col), static_cast<size_t>(PQgetlength(result_.get(), row, col)));
}

std::int64_t Result::Integer(int row, int col) const {
  return IsNull(row, col) ? 0 : std::strtoll(PQgetvalue(result_.get(), row, col), nullptr, 10);
}

std::string Result::Bytes(int row, int col) const {
  size_t length = 0;
  unsigned char* bytes =
      PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row, col)), &length);
  if (!bytes) return {};
  std::string decoded(reinterpret_cast<const char*>(bytes), length);
  PQfreemem(bytes);
  return decoded;
}

Connection Connection::Open(const std::string& url) {
  // The URL comes last, so what it says itself wins over these defaults.
  const char* keywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
                            "tcp_user_timeout", "application_name", "dbname", nullptr};
  const char* values[] = {"3", "5", "2", "3", "5000", "ln40", url.c_str(), nullptr};
  PGconn* raw = PQconnectdbParams(keywords, values, 1);
  Connection connection(raw);
  if (!raw) throw Failure("out of memory for the connection", true);
  if (PQstatus(raw) != CONNECTION_OK) {
    throw Failure(MessageText(PQerrorMessage(raw)), true);
  }
  // The server's notices (and its last word when it shuts down) would go to stderr by
  // themselves; what matters reaches the user through the failures instead.
  PQsetNoticeProcessor(raw, [](void*, const char*) {}, nullptr);
  // Times and texts as this program writes and reads them, whatever the server's defaults;
  // the server's notices (a table that already exists) are not for the user.
  connection.Execute("SET client_encoding = 'UTF8'; SET TIME ZONE 'UTC'; SET client_min_messages = warning");
  return connection;
}

Result Connection::Check(PGresult* raw, const std::string& what) {
  Result result(raw);
  const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
  const bool lost = PQstatus(connection_.get()) != CONNECTION_OK;
  const char* message = raw ? PQresultErrorMessage(raw) : PQerrorMessage(connection_.get());
  if (lost) throw Failure("the connection was lost: " + MessageText(message), true);
  throw Failure(what + ": " + MessageText(message), false);
}

void Connection::Execute(const std::string& sql) { Check(PQexec(connection_.get(), sql.c_str()), "The event database refused a statement"); }

Result Connection::Query(const std::string& sql) {
  return Check(PQexec(connection_.get(), sql.c_str()), "The event database refused a query");
}

void Connection::Prepare(const std::string& name, const std::string& sql) {
  Check(PQprepare(connection_.get(), name.c_str(), sql.c_str(), 0, nullptr), "The event database refused " + name);
}

Result Connection::Run(const std::string& name, const std::vector<Param>& params, bool binary_results) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const Param& param : params) {
    values.push_back(param.value ? param.value->data() : nullptr);
    lengths.push_back(param.value ? static_cast<int>(param.value->size()) : 0);
    formats.push_back(param.binary ? 1 : 0);
  }
  return Check(PQexecPrepared(connection_.get(), name.c_str(), static_cast<int>(params.size()), values.data(),
                              lengths.data(), formats.data(), binary_results ? 1 : 0),
               "The event database refused " + name);
}

void Connection::RunAll(const std::string& name, const std::vector<std::vector<Param>>& param_lists) {
  PGconn* raw = connection_.get();
  if (param_lists.empty()) return;
  if (!PQenterPipelineMode(raw)) {
    throw Failure("the connection was lost: " + MessageText(PQerrorMessage(raw)), PQstatus(raw) != CONNECTION_OK);
  }
  // The first failure is kept; the answers are read to the end either way, so the
  // connection is ready for the next statement.
  std::string failure;
  const auto fail = [&](const char* message) {
    if (failure.empty()) failure = MessageText(message);
  };
  size_t sent = 0;
  for (const std::vector<Param>& params : param_lists) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const Param& param : params) {
      values.push_back(param.value ? param.value->data() : nullptr);
      lengths.push_back(param.value ? static_cast<int>(param.value->size()) : 0);
      formats.push_back(param.binary ? 1 : 0);
    }
    if (!PQsendQueryPrepared(raw, name.c_str(), static_cast<int>(params.size()), values.data(), lengths.data(),
                             formats.data(), 0)) {
      fail(PQerrorMessage(raw));
      break;
    }
    ++sent;
  }
  if (failure.empty() && !PQpipelineSync(raw)) fail(PQerrorMessage(raw));
  if (failure.empty()) {
    // Each statement's results end with a null; the sync's own result closes the batch. A
    // connection that breaks meanwhile ends it too.
    size_t nulls = 0;
    for (;;) {
      PGresult* result = PQgetResult(raw);
      if (!result) {
        if (PQstatus(raw) != CONNECTION_OK || ++nulls > sent + 1) {
          fail(PQerrorMessage(raw));
          break;
        }
        continue;
      }
      const ExecStatusType status = PQresultStatus(result);
      if (status == PGRES_FATAL_ERROR) fail(PQresultErrorMessage(result));
      PQclear(result);
      if (status == PGRES_PIPELINE_SYNC) break;
    }
  }
  PQexitPipelineMode(raw);
  if (failure.empty()) return;
  const bool lost = PQstatus(raw) != CONNECTION_OK;
  throw Failure((lost ? "the connection was lost: " : "The event database refused " + name + ": ") + failure, lost);
}

std::vector<std::string> Connection::WaitForNotifications(std::chrono::milliseconds timeout) {
  std::vector<std::string> channels;
  const auto take = [&] {
    while (PGnotify* notify = PQnotifies(connection_.get())) {
      channels.emplace_back(notify->relname);
      PQfreemem(notify);
    }
  };
  take();
  if (!channels.empty()) return channels;
  pollfd socket{PQsocket(connection_.get()), POLLIN, 0};
  if (socket.fd < 0) throw Failure("the connection to the event database is closed", true);
  if (::poll(&socket, 1, static_cast<int>(timeout.count())) > 0) {
    if (!PQconsumeInput(connection_.get())) {
      throw Failure("The connection to the event database was lost: " + MessageText(PQerrorMessage(connection_.get())),
                    true);
    }
    take();
  }
  return channels;
}

std::string Connection::Describe() const {
  PGconn* raw = connection_.get();
  if (!raw) return {};
  std::string host = PQhost(raw) ? PQhost(raw) : "";
  return Utf8ToCp1252(std::string(PQuser(raw)) + "@" + host + ":" + PQport(raw) + "/" + PQdb(raw));
}

}  // namespace ln40::pg
