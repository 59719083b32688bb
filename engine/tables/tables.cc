#include "engine/tables/tables.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "engine/text/number_text.h"

namespace qilvo::engine {
namespace {

bool Exists(const Table& table, int64_t row, int column) {
  return row >= 0 && row < RowCount(table) && column >= 0 && column < table.columns();
}

}  // namespace

void ClearRows(Table& table) { table.rows().clear(); }

int64_t AppendRow(Table& table, Text text) {
  table.rows().emplace_back();
  table.rows().back()[0] = std::move(text);
  return RowCount(table) - 1;
}

int64_t RowCount(const Table& table) { return static_cast<int64_t>(table.rows().size()); }

const Text& GetCell(const Table& table, int64_t row, int column) {
  static const Text kEmpty;
  if (!Exists(table, row, column)) return kEmpty;
  return table.rows()[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void SetCell(Table& table, int64_t row, int column, Text text) {
  if (!Exists(table, row, column)) return;
  table.rows()[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::move(text);
}

void DeleteRowsIf(Table& table, const std::function<bool(const Table::Row&)>& drop) {
  auto& rows = table.rows();
  rows.erase(std::remove_if(rows.begin(), rows.end(), drop), rows.end());
}

void SortRowsByKey(Table& table) {
  auto& rows = table.rows();
  if (rows.size() < 2) return;
  // Keys are read once, before any row moves; equal keys keep their order.
  std::vector<std::pair<int, std::size_t>> keyed(rows.size());
  int low = INT_MAX, high = INT_MIN;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    keyed[i] = {ParseInt(rows[i][kSortKeyColumn]), i};
    low = std::min(low, keyed[i].first);
    high = std::max(high, keyed[i].first);
  }
  // The keys are mostly counts and scores in a narrow range (a keyword's
  // weight, a sentence's score): then a counting sort places every row in
  // two passes, stable as it goes, where a merge sort compares n log n
  // times. A range much wider than the rows falls back to the merge sort.
  const auto range = static_cast<std::size_t>(static_cast<int64_t>(high) - low) + 1;
  if (range <= 2 * keyed.size() + 64) {
    std::vector<std::size_t> place(range + 1, 0);  // by high - key: the largest first
    for (const auto& k : keyed) ++place[static_cast<std::size_t>(static_cast<int64_t>(high) - k.first) + 1];
    for (std::size_t r = 1; r <= range; ++r) place[r] += place[r - 1];
    std::vector<std::pair<int, std::size_t>> sorted(keyed.size());
    for (const auto& k : keyed) sorted[place[static_cast<std::size_t>(static_cast<int64_t>(high) - k.first)]++] = k;
    keyed.swap(sorted);
  } else {
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  }
  // The rows move into their places along the cycles of the permutation,
  // in the table itself: a huge table is never held twice.
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    if (keyed[i].second == i) continue;
    Table::Row held = std::move(rows[i]);
    std::size_t j = i;
    while (keyed[j].second != i) {
      const std::size_t from = keyed[j].second;
      rows[j] = std::move(rows[from]);
      keyed[j].second = j;  // in place
      j = from;
    }
    rows[j] = std::move(held);
    keyed[j].second = j;
  }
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
