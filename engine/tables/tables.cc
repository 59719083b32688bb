#include "engine/tables/tables.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/text/number_text.h"

namespace qilvo::engine {
namespace {

// The blocks the longer texts go into start small, so that a news
// article's tables take a few pages, and double up to this size; a text
// longer than that gets a block of its own.
constexpr std::size_t kFirstBlockBytes = 4096;
constexpr std::size_t kLargestBlockBytes = std::size_t{1} << 20;

}  // namespace

Table::Table(const Table& other) : columns_(other.columns_) { *this = other; }

Table& Table::operator=(const Table& other) {
  if (this == &other) return *this;
  columns_ = other.columns_;
  stride_ = other.stride_;
  chunks_.clear();
  rows_ = capacity_ = 0;
  Grow(other.rows_);
  for (std::size_t r = 0; r < other.rows_; r += kChunkRows) {
    const std::size_t rows = std::min(kChunkRows, other.rows_ - r);
    std::copy_n(other.RowAt(r), rows * static_cast<std::size_t>(stride_), RowAt(r));
  }
  constant_column_ = other.constant_column_;
  number_column_ = other.number_column_;
  constant_ = other.constant_;
  numbers_.clear();
  numbered_ = 0;
  rows_ = other.rows_;
  adopted_ = other.adopted_;
  blocks_.clear();
  for (std::size_t b = 0; b < other.blocks_.size(); ++b) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(other.block_sizes_[b]));
    std::memcpy(blocks_.back().get(), other.blocks_[b].get(), other.block_sizes_[b]);
  }
  block_sizes_ = other.block_sizes_;
  block_used_ = other.block_used_;
  return *this;
}

Table& Table::operator=(Table&& other) noexcept {
  if (this == &other) return *this;
  columns_ = other.columns_;
  stride_ = std::exchange(other.stride_, other.columns_);
  chunks_ = std::move(other.chunks_);
  rows_ = std::exchange(other.rows_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  other.chunks_.clear();
  adopted_ = std::move(other.adopted_);
  blocks_ = std::move(other.blocks_);
  block_sizes_ = std::move(other.block_sizes_);
  block_used_ = std::exchange(other.block_used_, 0);
  other.blocks_.clear();
  other.block_sizes_.clear();
  constant_column_ = other.constant_column_;
  number_column_ = other.number_column_;
  constant_ = std::move(other.constant_);
  numbers_ = std::move(other.numbers_);
  numbered_ = std::exchange(other.numbered_, 0);
  other.numbers_.clear();
  return *this;
}

void Table::Grow(std::size_t rows) {
  if (rows <= capacity_) return;
  const auto width = static_cast<std::size_t>(stride_);
  if (capacity_ < kChunkRows) {
    // The first chunk grows by doubling, moving its rows, up to full size.
    const std::size_t room = std::min(kChunkRows, std::max({rows, 2 * capacity_, std::size_t{8}}));
    auto chunk = std::make_unique_for_overwrite<CellData[]>(room * width);
    if (!chunks_.empty()) std::copy_n(chunks_[0].get(), rows_ * width, chunk.get());
    if (chunks_.empty()) chunks_.emplace_back();
    chunks_[0] = std::move(chunk);
    capacity_ = room;
  }
  while (capacity_ < rows) {
    chunks_.push_back(std::make_unique_for_overwrite<CellData[]>(kChunkRows * width));
    capacity_ += kChunkRows;
  }
}

namespace {

// The bytes before number n (from 1) in "123...", and n's digits.
std::size_t NumberOffset(std::size_t n, std::size_t* digits) {
  std::size_t offset = 0, width = 1, first = 1;
  while (n >= first * 10) {
    offset += 9 * first * width;
    first *= 10;
    ++width;
  }
  *digits = width;
  return offset + (n - first) * width;
}

}  // namespace

void Table::NumberRows(int constant_column, std::string_view constant, int number_column) {
  Clear();
  chunks_.clear();
  capacity_ = 0;
  stride_ = 1;
  constant_column_ = constant_column;
  number_column_ = number_column;
  constant_.assign(constant);
}

std::string_view Table::Unstored(int64_t row, int column) const {
  if (column == constant_column_) return constant_;
  // The places are written once, for every row there is, when the first is
  // read: reading changes nothing a view of the table holds.
  const auto n = static_cast<std::size_t>(row) + 1;
  std::size_t digits = 0;
  const std::size_t offset = NumberOffset(n, &digits);
  if (n > numbered_) {
    std::size_t last_digits = 0;
    numbers_.reserve(NumberOffset(rows_, &last_digits) + last_digits);
    char buffer[24];
    for (++numbered_; numbered_ <= rows_; ++numbered_) {
      const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, numbered_);
      numbers_.append(buffer, end);
    }
    numbered_ = rows_;
  }
  return std::string_view(numbers_).substr(offset, digits);
}

void Table::Widen() {
  if (stride_ == columns_) return;
  // Chunk by chunk, each narrow one let go as soon as its rows are copied:
  // a chunk holds as many rows either way, so every row stays in its chunk,
  // and the table is never held twice.
  const auto width = static_cast<std::size_t>(columns_);
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    const std::size_t room = i == 0 ? std::min(capacity_, kChunkRows) : kChunkRows;
    auto wide = std::make_unique_for_overwrite<CellData[]>(room * width);
    const std::size_t first = i << kChunkShift;
    const std::size_t rows = first < rows_ ? std::min(room, rows_ - first) : 0;
    for (std::size_t j = 0; j < rows; ++j) {
      wide[j * width] = chunks_[i][j];
      for (std::size_t c = 1; c < width; ++c) wide[j * width + c].head = 0;
    }
    chunks_[i] = std::move(wide);
  }
  stride_ = columns_;
  char number[24];
  for (std::size_t r = 0; r < rows_; ++r) {
    const auto [end, error] = std::to_chars(number, number + sizeof number, r + 1);
    SetCell(static_cast<int64_t>(r), number_column_, std::string_view(number, static_cast<std::size_t>(end - number)));
    SetCell(static_cast<int64_t>(r), constant_column_, constant_);
  }
  constant_.clear();
  Text().swap(numbers_);
  numbered_ = 0;
}

void Table::ReleaseSpareChunks() {
  const std::size_t needed = std::max<std::size_t>((rows_ + kChunkRows - 1) >> kChunkShift, 1);
  if (chunks_.size() <= needed) return;
  chunks_.resize(needed);
  capacity_ = needed * kChunkRows;
}

Table::Span Table::Allocate(std::size_t size) {
  if (blocks_.empty() || block_used_ + size > block_sizes_.back()) {
    const std::size_t next =
        blocks_.empty() ? kFirstBlockBytes : std::min<std::size_t>(2 * std::size_t{block_sizes_.back()}, kLargestBlockBytes);
    const std::size_t bytes = std::max(next, size);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
    block_sizes_.push_back(static_cast<uint32_t>(bytes));
    block_used_ = 0;
  }
  const Span span{static_cast<uint32_t>(size), static_cast<uint32_t>(blocks_.size()),
                  static_cast<uint32_t>(block_used_)};
  block_used_ += size;
  return span;
}

void Table::SetCell(int64_t row, int column, std::string_view text) {
  if (column >= stride_) {
    const Text kept(text);  // it may be an unstored cell's text
    Widen();
    SetCell(row, column, kept);
    return;
  }
  CellData& c = At(row, column);
  const auto size = static_cast<uint32_t>(text.size());
  if (size == 0) {
    c.head = 0;
    return;
  }
  if (c.head & kSpanned) {
    char* own = BlockData(c.span.block) + c.span.at;
    const auto from = reinterpret_cast<std::uintptr_t>(text.data()), at = reinterpret_cast<std::uintptr_t>(own);
    if (from >= at && from + size <= at + c.span.room) {
      // Cut from its own bytes: only the span's ends move.
      const auto skipped = static_cast<uint32_t>(text.data() - own);
      c.span.at += skipped;
      c.span.room -= skipped;
      c.head = kSpanned | size;
      return;
    }
    if (size <= c.span.room) {
      std::memmove(own, text.data(), size);
      c.head = kSpanned | size;
      return;
    }
  }
  if (size <= kInline) {
    std::memmove(c.bytes, text.data(), size);  // the text may be this cell's own
    c.head = size;
    return;
  }
  // Allocating never moves a block or a cell, so `text` still holds.
  const Span span = Allocate(size);
  std::memcpy(BlockData(span.block) + span.at, text.data(), size);
  c.span = span;
  c.head = kSpanned | size;
}

void Table::SetCellToAdopted(int64_t row, int column, std::size_t offset, std::size_t size) {
  if (column >= stride_) Widen();
  CellData& c = At(row, column);
  c.span = Span{static_cast<uint32_t>(size), 0, static_cast<uint32_t>(offset)};
  c.head = kSpanned | static_cast<uint32_t>(size);
}

void Table::AddRow(std::string_view first) {
  Text kept;
  if (rows_ == capacity_) {
    if (capacity_ < kChunkRows && !chunks_.empty()) {
      // Growing the first chunk moves its cells, and with them the bytes
      // of any text standing in one.
      const auto begin = reinterpret_cast<std::uintptr_t>(chunks_[0].get());
      const auto from = reinterpret_cast<std::uintptr_t>(first.data());
      if (from >= begin && from < begin + rows_ * static_cast<std::size_t>(stride_) * sizeof(CellData)) {
        kept.assign(first);
        first = kept;
      }
    }
    Grow(rows_ + 1);
  }
  CellData* row = RowAt(rows_);
  for (int c = 0; c < stride_; ++c) row[c].head = 0;
  ++rows_;
  SetCell(rows() - 1, 0, first);
}

void Table::ReserveRows(std::size_t rows) { Grow(rows); }

void Table::Adopt(Text text) { adopted_ = std::move(text); }

void Table::Clear() {
  // A news article's rows keep their room for the next run; a huge
  // article's go.
  rows_ = 0;
  if (stride_ != columns_ || capacity_ * static_cast<std::size_t>(stride_) * sizeof(CellData) > kLargestBlockBytes) {
    chunks_.clear();
    capacity_ = 0;
  }
  stride_ = columns_;
  constant_.clear();
  Text().swap(numbers_);
  numbered_ = 0;
  Text().swap(adopted_);
  // A first block of the first size stays for the next run; the others go.
  const std::size_t kept = !blocks_.empty() && block_sizes_[0] == kFirstBlockBytes ? 1 : 0;
  blocks_.resize(kept);
  block_sizes_.resize(kept);
  block_used_ = 0;
}

void Table::RemoveRowsIf(const std::function<bool(int64_t row)>& drop) {
  Widen();
  const auto width = static_cast<std::size_t>(columns_);
  std::size_t kept = 0;
  for (std::size_t r = 0; r < rows_; ++r) {
    if (drop(static_cast<int64_t>(r))) continue;
    if (kept != r) std::copy_n(RowAt(r), width, RowAt(kept));
    ++kept;
  }
  rows_ = kept;
  ReleaseSpareChunks();
}

void Table::Permute(std::vector<uint32_t>& order) {
  // The rows move into their places along the cycles of the permutation,
  // in the table itself: a huge table is never held twice.
  Widen();
  const auto width = static_cast<std::size_t>(columns_);
  CellData held[kMaxColumns];
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    std::copy_n(RowAt(i), width, held);
    std::size_t j = i;
    while (order[j] != i) {
      const std::size_t from = order[j];
      std::copy_n(RowAt(from), width, RowAt(j));
      order[j] = static_cast<uint32_t>(j);
      j = from;
    }
    std::copy_n(held, width, RowAt(j));
    order[j] = static_cast<uint32_t>(j);
  }
}

bool Table::operator==(const Table& other) const {
  if (columns_ != other.columns_ || rows() != other.rows()) return false;
  for (int64_t r = 0; r < rows(); ++r) {
    for (int c = 0; c < columns_; ++c) {
      if (Cell(r, c) != other.Cell(r, c)) return false;
    }
  }
  return true;
}

void ClearRows(Table& table) { table.Clear(); }

int64_t AppendRow(Table& table, std::string_view text) {
  table.AddRow(text);
  return RowCount(table) - 1;
}

void SetCell(Table& table, int64_t row, int column, std::string_view text) {
  if (!table.Has(row, column)) return;
  table.SetCell(row, column, text);
}

void DeleteRowsIf(Table& table, const std::function<bool(const Table& table, int64_t row)>& drop) {
  table.RemoveRowsIf([&](int64_t row) { return drop(table, row); });
}

void SortRowsByKey(Table& table) {
  const auto count = static_cast<std::size_t>(RowCount(table));
  if (count < 2) return;
  // Keys are read once, before any row moves; equal keys keep their order.
  std::vector<int> keys(count);
  int low = INT_MAX, high = INT_MIN;
  for (std::size_t i = 0; i < count; ++i) {
    keys[i] = ParseInt(table.Cell(static_cast<int64_t>(i), kSortKeyColumn));
    low = std::min(low, keys[i]);
    high = std::max(high, keys[i]);
  }
  std::vector<uint32_t> order(count);
  // The keys are mostly counts and scores in a narrow range (a keyword's
  // weight, a sentence's score): then a counting sort places every row in
  // two passes, stable as it goes, where a merge sort compares n log n
  // times. A range much wider than the rows falls back to the merge sort.
  const auto range = static_cast<std::size_t>(static_cast<int64_t>(high) - low) + 1;
  if (range <= 2 * count + 64) {
    std::vector<uint32_t> place(range + 1, 0);  // by high - key: the largest first
    const auto slot = [&](int key) { return static_cast<std::size_t>(static_cast<int64_t>(high) - key); };
    for (const int key : keys) ++place[slot(key) + 1];
    for (std::size_t r = 1; r <= range; ++r) place[r] += place[r - 1];
    for (std::size_t i = 0; i < count; ++i) order[place[slot(keys[i])]++] = static_cast<uint32_t>(i);
  } else {
    for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] > keys[b]; });
  }
  std::vector<int>().swap(keys);
  table.Permute(order);
}

double GetNumber(const Table& table, int64_t row, int column) {
  return ParseNumber(GetCell(table, row, column));
}

void SetNumber(Table& table, int64_t row, int column, double score) {
  SetCell(table, row, column, NumberToText(score));
}

void SetCount(Table& table, int64_t row, int column, int64_t count) {
  SetCell(table, row, column, NumberToText(static_cast<long long>(count)));
}

}  // namespace qilvo::engine
