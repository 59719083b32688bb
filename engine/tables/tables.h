// engine/tables/tables.h: the work tables of a run.
//
// A table is an ordered list of rows of text cells (two or three columns).
// Rows are addressed from 0 in the current order. Every number in a cell is
// stored as text and read back with ParseNumber or ParseInt, so each stored
// score has passed through its text form. Reading a row or column that does
// not exist gives the empty text; writing one changes nothing. Cell access
// and RowCount take constant time. Not thread-safe; one run owns a table.
#ifndef QILVO_ENGINE_TABLES_TABLES_H_
#define QILVO_ENGINE_TABLES_TABLES_H_

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/text/text.h"

namespace qilvo::engine {

class Table {
 public:
  static constexpr int kMaxColumns = 3;
  using Row = std::array<Text, kMaxColumns>;

  explicit Table(int columns) : columns_(columns) {}

  int columns() const { return columns_; }
  std::vector<Row>& rows() { return rows_; }
  const std::vector<Row>& rows() const { return rows_; }

 private:
  int columns_;
  std::vector<Row> rows_;
};

// Removes every row.
void ClearRows(Table& table);
// Adds a row after the last one, col 0 set to `text`, other cells empty.
// Returns the new row's index.
int64_t AppendRow(Table& table, Text text);
int64_t RowCount(const Table& table);
// The cell's text; the empty text when the row or column does not exist.
const Text& GetCell(const Table& table, int64_t row, int column);
// Replaces the cell's text; nothing when the row or column does not exist.
void SetCell(Table& table, int64_t row, int column, Text text);
// Removes every row for which `drop` holds, keeping the others in order:
// the same as deleting each such row, later rows moving up, in one pass.
void DeleteRowsIf(Table& table, const std::function<bool(const Table::Row&)>& drop);

// The column SortRowsByKey orders by.
inline constexpr int kSortKeyColumn = 1;
// Stable sort by the integer value (ParseInt) of the key column, largest
// first; the keys are read once, when the sort starts ("2.9" and "2.1" tie,
// "" counts as 0).
void SortRowsByKey(Table& table);

// Numbers in cells, always through their text form: GetNumber reads a cell
// with ParseNumber; SetNumber writes a score in the 13-significant-digit
// form, so every stored score is cut to what its text shows and the next
// change starts from that; SetCount writes a whole number in the "%d" form.
double GetNumber(const Table& table, int64_t row, int column);
void SetNumber(Table& table, int64_t row, int column, double score);
void SetCount(Table& table, int64_t row, int column, int64_t count);

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_TABLES_TABLES_H_
