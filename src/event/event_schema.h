#pragma once
// The layout of an event database, in numbered migrations of plain SQL. Connecting applies
// those the database has not had yet, each in a transaction of its own, and notes each in
// the table schema_version; stations that connect at the same moment take turns (an
// advisory lock), so a migration runs once.
//
//   reads        one row per journal line of every station: station, sequence (the
//                journal's, unique per station), arrival (the station's local date and time),
//                line (as received, CR included), line_kind ('message', 'fragment',
//                'repeat'), kind (the reader's kind letter), start_number (as the station
//                matched it; '' for none), time_ms (the time of day the station read, in
//                milliseconds; NULL without one), time_of_day (that time as the station
//                showed it), matched (the station matched a runner with the line),
//                nulltime and insert_unknown (the station's options for the line),
//                received (when the server wrote it)
//   sheet_state  one row: the published runner sheet's revision, station, time, headings
//   sheet_rows   the published sheet's body rows: row_number (from 1) and cells (text[])
//
// Every change of reads and of the sheet is notified on the channels kReadsChannel and
// kSheetChannel.
#include <string>
#include <vector>

#include "event/pg_connection.h"

namespace ln40::event_schema {

constexpr const char* kReadsChannel = "ln40_reads";
constexpr const char* kSheetChannel = "ln40_sheet";

// The migrations in order; migration i + 1 is element i. Never changed once released: a new
// layout is a new migration at the end.
const std::vector<std::string>& Migrations();

// Brings the database to the newest layout. Throws pg::Failure, and an Error when the
// database has a layout newer than this program knows.
void Migrate(pg::Connection& connection);

// The layout version of the database (0 for an empty one).
int Version(pg::Connection& connection);

}  // namespace ln40::event_schema
