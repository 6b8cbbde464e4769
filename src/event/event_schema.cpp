/*
 * Creates and upgrades the event database's layout in PostgreSQL. Migrations holds the layout
 * steps in order, and Version reads the highest applied step from schema_version, or 0 when that
 * table is missing. Migrate applies each missing step in its own transaction under an advisory
 * lock and records it. Stations migrating at once wait on that lock and re-read the version inside
 * it, so a step runs only once.
 */
#include "event/event_schema.h"

namespace ln40::event_schema {

namespace {

// The advisory lock the stations take while they look at and change the layout.
constexpr const char* kLockLayout = "SELECT pg_advisory_xact_lock(1280193584)";

// The reads table is keyed by station and journal sequence, and sheet_state is kept to one row by
// its single key. The triggers notify ln40_reads once per insert statement and ln40_sheet with the
// new revision.
constexpr const char* kFirstLayout = R"sql(
CREATE TABLE reads (
  station        text NOT NULL,
  sequence       bigint NOT NULL,
  arrival        timestamp,
  line           bytea NOT NULL,
  line_kind      text NOT NULL CHECK (line_kind IN ('message', 'fragment', 'repeat')),
  kind           text NOT NULL,
  start_number   text NOT NULL,
  time_ms        bigint,
  time_of_day    text NOT NULL,
  matched        boolean NOT NULL,
  nulltime       text NOT NULL,
  insert_unknown boolean NOT NULL,
  received       timestamptz NOT NULL DEFAULT clock_timestamp(),
  PRIMARY KEY (station, sequence)
);
CREATE INDEX reads_matched ON reads (start_number) WHERE matched;

CREATE TABLE sheet_state (
  single    boolean PRIMARY KEY DEFAULT true CHECK (single),
  revision  bigint NOT NULL,
  station   text NOT NULL,
  published timestamptz NOT NULL,
  headings  text[] NOT NULL
);
CREATE TABLE sheet_rows (
  row_number integer PRIMARY KEY,
  cells      text[] NOT NULL
);

CREATE FUNCTION ln40_reads_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('ln40_reads', '');
  RETURN NULL;
END $$;
CREATE TRIGGER reads_changed AFTER INSERT ON reads
  FOR EACH STATEMENT EXECUTE FUNCTION ln40_reads_changed();

CREATE FUNCTION ln40_sheet_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('ln40_sheet', NEW.revision::text);
  RETURN NULL;
END $$;
CREATE TRIGGER sheet_changed AFTER INSERT OR UPDATE ON sheet_state
  FOR EACH ROW EXECUTE FUNCTION ln40_sheet_changed();
)sql";

}  // namespace

const std::vector<std::string>& Migrations() {
  // Migrate runs version N as element N-1, so the steps' order here fixes their version numbers.
  static const std::vector<std::string> migrations = {kFirstLayout};
  return migrations;
}

int Version(pg::Connection& connection) {
  const pg::Result exists = connection.Query("SELECT to_regclass('schema_version') IS NOT NULL");
  // to_regclass gives null for a table that does not exist, so a fresh database reports version 0.
  if (exists.Text(0, 0) != "t") return 0;
  return static_cast<int>(connection.Query("SELECT coalesce(max(version), 0) FROM schema_version").Integer(0, 0));
}

void Migrate(pg::Connection& connection) {
  const int known = static_cast<int>(Migrations().size());
  const auto in_transaction = [&](auto&& work) {
    connection.Execute("BEGIN");
    try {
      connection.Execute(kLockLayout);
      work();
      connection.Execute("COMMIT");
    } catch (...) {
      // A failed statement leaves the transaction aborted, so it is rolled back before rethrowing;
      // with an unknown status (a lost connection) no rollback is sent.
      if (PQtransactionStatus(connection.get()) != PQTRANS_UNKNOWN) PQclear(PQexec(connection.get(), "ROLLBACK"));
      throw;
    }
  };
  // The version table is made first, in its own transaction, so the loop's Version calls can read
  // it.
  in_transaction([&] {
    connection.Execute(
        "CREATE TABLE IF NOT EXISTS schema_version (version integer PRIMARY KEY, applied timestamptz NOT NULL "
        "DEFAULT now())");
  });
  for (int version = 1; version <= known; ++version) {
    in_transaction([&] {
      const int found = Version(connection);
      if (found > known) {
        throw Error("The event database has a newer layout (version " + std::to_string(found) +
                    ") than this program knows (" + std::to_string(known) +
                    "): use the same version of the program on every station");
      }
      // Another station may have applied this step while this one waited on the lock; then nothing
      // is done.
      if (found >= version) return;
      connection.Execute(Migrations()[static_cast<size_t>(version - 1)]);
      connection.Execute("INSERT INTO schema_version(version) VALUES (" + std::to_string(version) + ")");
    });
  }
  if (known == 0 || Version(connection) > known) {
    throw Error("The event database has a newer layout (version " + std::to_string(Version(connection)) +
                ") than this program knows (" + std::to_string(known) +
                "): use the same version of the program on every station");
  }
}

}  // namespace ln40::event_schema
