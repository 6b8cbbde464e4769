#pragma once
// The journal's sequence number of the line that made each row of the read-times table, for
// the live results (`/api/reads.json?after=SEQ`). Rows are noted as lines add them; a row
// the user inserted, removed or edited since reads as 0 (not known), never as another
// line's number. Not thread-safe: the event thread's.
#include <cstdint>
#include <string>
#include <vector>

#include "table/grid_table.h"

namespace ln40 {

class ReadTimesSequences {
 public:
  // Rows added to `read_times` since the last note came from the line `sequence` (0: not
  // known, e.g. rows the user added before a line); rows gone since were removed.
  void NoteRows(const TGridTable& read_times, std::int64_t sequence);
  // The line of body row `row`, as it is now (a row rewritten from the journal).
  void SetRow(const TGridTable& read_times, int row, std::int64_t sequence);
  // Per body row (index row - 1): the sequence of its line, 0 where it is not known.
  std::vector<std::int64_t> Sequences(const TGridTable& read_times) const;

 private:
  struct Row {
    std::int64_t sequence = 0;
    std::string data;  // the row's message when it was noted
  };
  std::vector<Row> rows_;
};

}  // namespace ln40
