/*
 * Keeps, per read-times body row, the line's sequence and the row's data text as noted; NoteRows
 * fits the list to the table, SetRow replaces one entry, and Sequences trusts an entry only while
 * its text still matches.
 */
#include "app/read_times_sequences.h"

#include "timing/read_times_table.h"

namespace ln40 {

void ReadTimesSequences::NoteRows(const TGridTable& read_times, std::int64_t sequence) {
  // Row 0 is the heading row, so body row r sits at index r - 1.
  const size_t body_rows = static_cast<size_t>(read_times.RowCount() - 1);
  if (rows_.size() > body_rows) rows_.resize(body_rows);
  while (rows_.size() < body_rows) {
    const int row = static_cast<int>(rows_.size()) + 1;
    rows_.push_back({sequence, read_times.Cell(read_times::kData, row)});
  }
}

void ReadTimesSequences::SetRow(const TGridTable& read_times, int row, std::int64_t sequence) {
  // New rows are first noted as unknown (0), so `row` can be in range.
  NoteRows(read_times, 0);
  if (row < 1 || static_cast<size_t>(row) > rows_.size()) return;
  rows_[static_cast<size_t>(row - 1)] = {sequence, read_times.Cell(read_times::kData, row)};
}

std::vector<std::int64_t> ReadTimesSequences::Sequences(const TGridTable& read_times) const {
  std::vector<std::int64_t> sequences(static_cast<size_t>(read_times.RowCount() - 1), 0);
  // A table shorter than the notes reports only its own rows.
  for (size_t i = 0; i < sequences.size() && i < rows_.size(); ++i) {
    // A row edited or moved since it was noted is no longer known to be its line's.
    if (rows_[i].data == read_times.Cell(read_times::kData, static_cast<int>(i) + 1)) sequences[i] = rows_[i].sequence;
  }
  return sequences;
}

}  // namespace ln40
