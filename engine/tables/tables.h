// engine/tables/tables.h: the work tables of a run.
//
// A table is an ordered list of rows of text cells (two or three columns).
// Rows are addressed from 0 in the current order. Every number in a cell is
// stored as text and read back with ParseNumber or ParseInt, so each stored
// score has passed through its text form. Reading a row or column that does
// not exist gives the empty text; writing one changes nothing. Cell access
// and RowCount take constant time. Not thread-safe; one run owns a table.
//
// Memory: a huge article's sentences and keywords run to millions of rows,
// so a cell is 16 bytes, and rows are kept in chunks of a fixed number: a
// table that grows moves no row once it has a second chunk, so it is never
// held twice while it grows, and has at most one chunk's room to spare. A
// text of up to 12 bytes (a count, most scores, a short keyword) stands in
// the cell itself; a longer one is a span of bytes the table keeps, either
// in blocks it fills as texts come or in a text it adopted whole (the
// marked article, whose sentences then stay where they are instead of
// being copied one by one). A cell owns its span: writing a
// text no longer than the span overwrites it there, and a text cut from the
// cell's own bytes only moves the span's ends. A text read from a cell (a
// view) holds until the table next changes.
#ifndef QILVO_ENGINE_TABLES_TABLES_H_
#define QILVO_ENGINE_TABLES_TABLES_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/text/text.h"

namespace qilvo::engine {

class Table {
 public:
  static constexpr int kMaxColumns = 3;

  explicit Table(int columns) : columns_(columns), stride_(columns) {}
  Table(const Table& other);
  Table& operator=(const Table& other);
  // A table moved from is left empty.
  Table(Table&& other) noexcept { *this = std::move(other); }
  Table& operator=(Table&& other) noexcept;

  int columns() const { return columns_; }
  int64_t rows() const { return static_cast<int64_t>(rows_); }
  // Whether the cell exists.
  bool Has(int64_t row, int column) const { return row >= 0 && row < rows() && column >= 0 && column < columns_; }

  // The cell's text; row and column must exist.
  std::string_view Cell(int64_t row, int column) const {
    if (column >= stride_) return Unstored(row, column);
    const CellData& c = At(row, column);
    const std::size_t size = c.head & ~kSpanned;
    if (c.head & kSpanned) return std::string_view(BlockData(c.span.block) + c.span.at, size);
    return std::string_view(c.bytes, size);
  }
  // Replaces the cell's text; row and column must exist. `text` may be a
  // view of any cell of this table.
  void SetCell(int64_t row, int column, std::string_view text);
  // Sets the cell to the bytes [offset, offset + size) of the adopted text.
  void SetCellToAdopted(int64_t row, int column, std::size_t offset, std::size_t size);
  // Adds a row after the last one, col 0 set to `first` (which may be a
  // view of a cell of this table), the other cells empty.
  void AddRow(std::string_view first);
  // Room for `rows` rows in all, so that adding them moves nothing.
  void ReserveRows(std::size_t rows);
  // Keeps `text` whole for cells to point into (SetCellToAdopted), in
  // place of any text adopted before; the cells that pointed there must be
  // gone or rewritten.
  void Adopt(Text text);
  std::string_view adopted() const { return adopted_; }
  // Removes every row and every byte the table keeps, and ends NumberRows.
  void Clear();
  // Empties the table; then, until it is next cleared, every row reads
  // `constant` in `constant_column` and its place from 1 ("1", "2", ...) in
  // `number_column`, without either being stored: a row takes one cell,
  // not three, while a huge article's keywords are found. Writing either
  // column, or removing or moving rows, first gives every row its full
  // width, those texts written in. The two columns must be all the
  // columns but the first.
  void NumberRows(int constant_column, std::string_view constant, int number_column);
  // Gives every row its full width now, as the first write would.
  void Widen();
  // Removes the rows for which drop(row) holds, row being its index before
  // any removal; the others keep their order.
  void RemoveRowsIf(const std::function<bool(int64_t row)>& drop);
  // Puts row order[i] in place i for every i; `order` is a permutation of
  // the rows and is left as the identity.
  void Permute(std::vector<uint32_t>& order);

  // The same rows with the same texts.
  bool operator==(const Table& other) const;

 private:
  // A text of up to kInline bytes stands in the cell; a longer one, or one
  // set from the adopted text, is a span of a block (block 0: the adopted
  // text). The top bit of `head` says which; the rest is the text's size.
  static constexpr uint32_t kInline = 12;
  static constexpr uint32_t kSpanned = 0x80000000u;
  struct Span {
    uint32_t room;   // bytes the cell owns from `at` on
    uint32_t block;
    uint32_t at;
  };
  // Left uninitialised when its chunk is made, so that the room a chunk
  // keeps spare costs no memory until rows use it; a row's cells are
  // emptied when the row is added.
  struct CellData {
    uint32_t head;
    union {
      char bytes[kInline];
      Span span;
    };
  };
  static_assert(sizeof(CellData) == 16 && std::is_trivially_default_constructible_v<CellData>);

  // Rows are kept kChunkRows to a chunk. The first chunk starts small and
  // grows, moving its rows, until it is full; the others are full size
  // from the start.
  static constexpr int kChunkShift = 14;
  static constexpr std::size_t kChunkRows = std::size_t{1} << kChunkShift;

  CellData* RowAt(std::size_t row) {
    return chunks_[row >> kChunkShift].get() + (row & (kChunkRows - 1)) * static_cast<std::size_t>(stride_);
  }
  const CellData* RowAt(std::size_t row) const {
    return chunks_[row >> kChunkShift].get() + (row & (kChunkRows - 1)) * static_cast<std::size_t>(stride_);
  }
  CellData& At(int64_t row, int column) { return RowAt(static_cast<std::size_t>(row))[column]; }
  const CellData& At(int64_t row, int column) const { return RowAt(static_cast<std::size_t>(row))[column]; }
  // Room for at least `rows` rows in all.
  void Grow(std::size_t rows);
  // The text of a cell NumberRows keeps unstored.
  std::string_view Unstored(int64_t row, int column) const;
  // Lets go of the chunks no row needs; the first stays.
  void ReleaseSpareChunks();
  const char* BlockData(uint32_t block) const { return block == 0 ? adopted_.data() : blocks_[block - 1].get(); }
  char* BlockData(uint32_t block) { return block == 0 ? adopted_.data() : blocks_[block - 1].get(); }
  // A span of `size` bytes of fresh room.
  Span Allocate(std::size_t size);

  int columns_;
  int stride_;  // cells stored a row: columns_, or 1 while NumberRows holds
  std::vector<std::unique_ptr<CellData[]>> chunks_;
  std::size_t rows_ = 0;
  std::size_t capacity_ = 0;  // rows the chunks have room for
  Text adopted_;
  // Blocks the cells' longer texts are written into, filled in order.
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<uint32_t> block_sizes_;
  std::size_t block_used_ = 0;  // of the last block
  // While NumberRows holds: the columns and the constant text, and the
  // places "123...n" written end to end once a number is read.
  int constant_column_ = 0, number_column_ = 0;
  Text constant_;
  mutable Text numbers_;
  mutable std::size_t numbered_ = 0;  // places written in numbers_
};

// Removes every row.
void ClearRows(Table& table);
// Adds a row after the last one, col 0 set to `text`, other cells empty.
// Returns the new row's index.
int64_t AppendRow(Table& table, std::string_view text);
inline int64_t RowCount(const Table& table) { return table.rows(); }
// The cell's text; the empty text when the row or column does not exist.
inline std::string_view GetCell(const Table& table, int64_t row, int column) {
  if (!table.Has(row, column)) return {};
  return table.Cell(row, column);
}
// Replaces the cell's text; nothing when the row or column does not exist.
void SetCell(Table& table, int64_t row, int column, std::string_view text);
// Removes every row for which `drop` holds, keeping the others in order:
// the same as deleting each such row, later rows moving up, in one pass.
// `drop` is given the table and the row's index before any removal.
void DeleteRowsIf(Table& table, const std::function<bool(const Table& table, int64_t row)>& drop);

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
