/*
 * Opens the journal file in a folder and answers queries on it through journal_format, turning
 * each SQLite failure into an Error that names the file. The constructor builds the path, checks
 * that the file exists, opens it without creating it, sets the connection to query_only and checks
 * its identity, all before any query runs. Each query method wraps one journal_format call and
 * sends a sqlite::Failure to CannotRead, which always throws.
 */
#include "journal/journal_reader.h"

#include <unistd.h>

#include "journal/journal_format.h"
#include "text/codepage.h"
#include "text/error.h"

namespace ln40 {

namespace {

// A lone "/" is kept so the root stays a path, while "a//" becomes "a".
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

[[noreturn]] void CannotRead(const std::string& path, const sqlite::Failure& failure) {
  // SQLITE_NOTADB means the file is no SQLite database at all, so it is reported as foreign rather
  // than unreadable; both messages carry SQLite's own text.
  if (failure.primary_code() == SQLITE_NOTADB) {
    throw Error(Utf8ToCp1252(path) + " is not a journal of this program (" + failure.what() + ")");
  }
  throw Error("The journal " + Utf8ToCp1252(path) + " cannot be read: " + failure.what());
}

}  // namespace

JournalReader::JournalReader(const std::string& folder) {
  // An empty folder means the current one, and the root gets no second slash: "/" gives "/" +
  // kFileName, "a/" gives "a/" + kFileName.
  const std::string shown = folder.empty() ? "." : WithoutTrailingSlash(folder);
  path_ = (shown == "/" ? shown : shown + "/") + journal_format::kFileName;
  // Checked before opening, so a missing file gets the "No journal" message rather than an SQLite
  // failure.
  if (::access(path_.c_str(), F_OK) != 0) {
    throw Error("No journal in " + Utf8ToCp1252(shown) + " (" + journal_format::kFileName + ")");
  }
  try {
    // Opened for writing without creating anything, yet never writing (query_only): a
    // read-only connection would leave an empty log and index beside a journal closed
    // cleanly, where this one, as the last connection, tidies them away. SQLite falls back to
    // reading only where the folder cannot be written.
    db_ = sqlite::Open(path_, SQLITE_OPEN_READWRITE);
    sqlite::Execute(db_.get(), "PRAGMA query_only = 1");
    int version = 0;
    // Only a known journal returns; an empty or foreign database falls through to the throw after
    // the switch, and `version`, filled by Identify, appears only in the newer-journal message.
    switch (journal_format::Identify(db_.get(), version)) {
      case journal_format::Identity::Journal:
        return;
      case journal_format::Identity::NewerJournal:
        throw Error(Utf8ToCp1252(path_) + " is a journal of a newer version of this program (layout " +
                    std::to_string(version) + ")");
      case journal_format::Identity::Empty:
      case journal_format::Identity::OtherDatabase:
        break;
    }
    throw Error(Utf8ToCp1252(path_) + " is not a journal of this program");
  } catch (const sqlite::Failure& failure) {
    // Only sqlite::Failure is caught here; the Errors thrown in the try pass through unchanged.
    CannotRead(path_, failure);
  }
}

std::vector<JournalRun> JournalReader::Runs() {
  try {
    return journal_format::Runs(db_.get());
  } catch (const sqlite::Failure& failure) {
    // CannotRead is [[noreturn]], so no value is needed after the catch.
    CannotRead(path_, failure);
  }
}

std::optional<std::int64_t> JournalReader::AutosaveSequence(std::int64_t run, std::uint64_t fingerprint) {
  try {
    return journal_format::AutosaveSequence(db_.get(), run, fingerprint);
  } catch (const sqlite::Failure& failure) {
    CannotRead(path_, failure);
  }
}

std::vector<JournalLine> JournalReader::LinesOfRun(std::int64_t run, std::int64_t after_sequence) {
  std::vector<JournalLine> lines;
  try {
    // A failure partway through discards the lines collected so far, since CannotRead throws.
    journal_format::VisitLines(db_.get(), run, after_sequence, [&](const JournalLine& line) { lines.push_back(line); });
  } catch (const sqlite::Failure& failure) {
    CannotRead(path_, failure);
  }
  return lines;
}

std::vector<JournalLine> JournalReader::LinesAfter(std::int64_t after_sequence) {
  std::vector<JournalLine> lines;
  try {
    // No run means the lines of every run.
    journal_format::VisitLines(db_.get(), std::nullopt, after_sequence,
                               [&](const JournalLine& line) { lines.push_back(line); });
  } catch (const sqlite::Failure& failure) {
    CannotRead(path_, failure);
  }
  return lines;
}

std::int64_t JournalReader::LastSequence() {
  try {
    return journal_format::LastSequence(db_.get());
  } catch (const sqlite::Failure& failure) {
    CannotRead(path_, failure);
  }
}

void JournalReader::ForEachLine(const std::function<void(const JournalLine&)>& visit) {
  try {
    // Like LinesAfter(0), but each line goes straight to `visit` without being collected.
    journal_format::VisitLines(db_.get(), std::nullopt, 0, visit);
  } catch (const sqlite::Failure& failure) {
    CannotRead(path_, failure);
  }
}

}  // namespace ln40
