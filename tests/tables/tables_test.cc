// Tests for the work tables: row operations and the sort by integer key.
#include "engine/tables/tables.h"
#include "engine/text/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace qilvo::engine {
namespace {

// A two-column table of rows "name" with the given col 1 keys.
Table Keyed(const std::vector<std::string>& keys) {
  Table t(2);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int64_t row = AppendRow(t, "r" + std::to_string(i));
    SetCell(t, row, 1, keys[i]);
  }
  return t;
}

std::vector<std::string> Column(const Table& t, int column) {
  std::vector<std::string> out;
  for (int64_t i = 0; i < RowCount(t); ++i) out.emplace_back(GetCell(t, i, column));
  return out;
}

TEST(TableTest, AppendRowSetsOnlyColumnZero) {
  Table t(3);
  EXPECT_EQ(RowCount(t), 0);
  EXPECT_EQ(AppendRow(t, "A"), 0);
  EXPECT_EQ(AppendRow(t, "B"), 1);
  EXPECT_EQ(RowCount(t), 2);
  EXPECT_EQ(GetCell(t, 1, 0), "B");
  EXPECT_EQ(GetCell(t, 1, 1), "");
  EXPECT_EQ(GetCell(t, 1, 2), "");
  EXPECT_EQ(ParseInt(GetCell(t, 1, 1)), 0);  // the key of a fresh row
}

TEST(TableTest, MissingCellsReadEmptyAndIgnoreWrites) {
  Table empty(3);
  EXPECT_EQ(GetCell(empty, 0, 0), "");
  SetCell(empty, 0, 0, "x");
  EXPECT_EQ(RowCount(empty), 0);

  Table keywords(2);  // keyword, weight
  AppendRow(keywords, "A");
  SetCell(keywords, 0, 1, "3");
  struct Case {
    const char* why;
    int64_t row;
    int column;
  };
  const Case kCases[] = {
      {"row RowCount", 1, 0},   {"negative row", -1, 0},  {"far row", 1000, 1},
      {"col 2 of a two-column table", 0, 2}, {"negative column", 0, -1},
      {"column 3", 0, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(GetCell(keywords, c.row, c.column), "");
    SetCell(keywords, c.row, c.column, "written");
    EXPECT_EQ(GetCell(keywords, c.row, c.column), "");
  }
  EXPECT_EQ(RowCount(keywords), 1);
  EXPECT_EQ(GetCell(keywords, 0, 0), "A");
  EXPECT_EQ(GetCell(keywords, 0, 1), "3");
}

// A cell holds a short text itself and a longer one elsewhere; a text may
// be written from any view, a cell's own bytes among them, and an adopted
// text's pieces may be cut and overwritten in place: each cell reads back
// what was last written to it, and no other cell changes.
TEST(TableTest, CellsReadBackWhatWasWritten) {
  const std::string long_a(40, 'a'), long_b(30, 'b'), twelve = "123456789012", thirteen = "1234567890123";
  Table t(3);
  t.Adopt("first sentence|second sentence|");
  for (int i = 0; i < 3; ++i) AppendRow(t, "");
  t.SetCellToAdopted(0, 0, 0, 14);   // "first sentence"
  t.SetCellToAdopted(1, 0, 15, 15);  // "second sentence"
  SetCell(t, 2, 0, long_a);
  EXPECT_EQ(GetCell(t, 0, 0), "first sentence");
  EXPECT_EQ(GetCell(t, 1, 0), "second sentence");

  SetCell(t, 0, 0, GetCell(t, 0, 0).substr(6));  // cut from its own bytes
  EXPECT_EQ(GetCell(t, 0, 0), "sentence");
  SetCell(t, 1, 0, "other");                     // shorter: written in place
  EXPECT_EQ(GetCell(t, 1, 0), "other");
  SetCell(t, 1, 0, long_b);                      // longer than its piece
  EXPECT_EQ(GetCell(t, 1, 0), long_b);
  EXPECT_EQ(GetCell(t, 0, 0), "sentence");
  EXPECT_EQ(t.adopted(), "first sentence|otherd sentence|") << "a piece is overwritten in its own place";

  SetCell(t, 0, 1, twelve);
  SetCell(t, 0, 2, thirteen);
  EXPECT_EQ(GetCell(t, 0, 1), twelve);
  EXPECT_EQ(GetCell(t, 0, 2), thirteen);
  SetCell(t, 0, 1, GetCell(t, 0, 2));  // from another cell
  SetCell(t, 0, 2, GetCell(t, 0, 2).substr(1, 3));
  EXPECT_EQ(GetCell(t, 0, 1), thirteen);
  EXPECT_EQ(GetCell(t, 0, 2), "234");
  SetCell(t, 0, 2, GetCell(t, 0, 2).substr(1));  // its own inline bytes
  EXPECT_EQ(GetCell(t, 0, 2), "34");
  for (const auto& [row, column] : {std::pair{0, 0}, {1, 0}, {2, 0}, {0, 2}}) {
    SetCell(t, row, column, std::string_view());
    EXPECT_EQ(GetCell(t, row, column), "");
  }
  EXPECT_EQ(GetCell(t, 0, 1), thirteen);

  // A row appended from a cell of its own table, as the cells move.
  Table grow(2);
  AppendRow(grow, "short");
  for (int i = 1; i < 200; ++i) AppendRow(grow, GetCell(grow, i - 1, 0));
  EXPECT_EQ(GetCell(grow, 199, 0), "short");

  SetCell(t, 1, 1, long_b);
  Table copy = t;  // copies own their bytes
  SetCell(t, 0, 1, "x");
  SetCell(t, 1, 1, long_a);
  EXPECT_EQ(GetCell(copy, 0, 1), thirteen);
  EXPECT_EQ(GetCell(copy, 1, 1), long_b);
  SetCell(t, 1, 1, long_b);
  EXPECT_FALSE(copy == t);
  SetCell(t, 0, 1, thirteen);
  EXPECT_TRUE(copy == t);
}

// A huge article's tables run to millions of rows, kept in chunks. Every
// operation must see the rows the same on both sides of a chunk's edge:
// checked against plain vectors over more rows than several chunks hold.
TEST(TableTest, ManyRowsBehaveAsFew) {
  constexpr int kRows = 70000;
  const auto text_for = [](int i, int column) {
    std::string text = std::to_string(i) + "/" + std::to_string(column);
    if (i % 5 == 0) text += std::string(20 + i % 7, 'x');  // kept outside the cell
    return text;
  };
  for (const bool reserved : {false, true}) {
    SCOPED_TRACE(reserved);
    Table t(3);
    if (reserved) t.ReserveRows(kRows);
    std::vector<std::vector<std::string>> model;
    for (int i = 0; i < kRows; ++i) {
      const int64_t row = AppendRow(t, text_for(i, 0));
      model.push_back({text_for(i, 0), "", std::to_string(i % 3)});
      if (i % 2) {
        SetCell(t, row, 1, text_for(i, 1));
        model.back()[1] = text_for(i, 1);
      }
      SetCell(t, row, 2, model.back()[2]);
    }
    const auto matches = [&](const Table& table) {
      if (RowCount(table) != static_cast<int64_t>(model.size())) return false;
      for (std::size_t r = 0; r < model.size(); ++r) {
        for (int c = 0; c < 3; ++c) {
          if (GetCell(table, static_cast<int64_t>(r), c) != model[r][c]) return false;
        }
      }
      return GetCell(table, RowCount(table), 0).empty();
    };
    ASSERT_TRUE(matches(t));

    DeleteRowsIf(t, [](const Table&, int64_t row) { return row % 3 == 1 || (row > 20000 && row < 40000); });
    std::vector<std::vector<std::string>> kept;
    for (std::size_t r = 0; r < model.size(); ++r) {
      if (!(r % 3 == 1 || (r > 20000 && r < 40000))) kept.push_back(model[r]);
    }
    model.swap(kept);
    ASSERT_TRUE(matches(t));

    // Rows appended after a removal, then sorted by col 2 (stable).
    for (int i = 0; i < 100; ++i) {
      AppendRow(t, text_for(i, 9));
      SetCell(t, RowCount(t) - 1, 2, "7");
      model.push_back({text_for(i, 9), "", "7"});
    }
    Table copy = t;
    ASSERT_TRUE(matches(copy));
    SortRowsByKey(t);  // col 1 is the key: parsed as 0 or the row number before the slash
    std::stable_sort(model.begin(), model.end(), [](const auto& a, const auto& b) {
      return ParseInt(a[1]) > ParseInt(b[1]);
    });
    ASSERT_TRUE(matches(t));

    Table moved = std::move(t);
    ASSERT_TRUE(matches(moved));
    EXPECT_EQ(RowCount(t), 0);  // NOLINT(bugprone-use-after-move): a moved-from table is empty
    AppendRow(t, "again");
    EXPECT_EQ(GetCell(t, 0, 0), "again");
    ClearRows(copy);
    EXPECT_EQ(RowCount(copy), 0);
    AppendRow(copy, "after clear");
    EXPECT_EQ(GetCell(copy, 0, 0), "after clear");
  }
}

// Rows numbered without storing their numbers read exactly as rows written
// cell by cell, before and after anything gives them their full width.
TEST(TableTest, NumberedRowsReadAsWritten) {
  constexpr int kRows = 40000;
  const auto written = [&](int rows) {
    Table t(3);
    for (int i = 0; i < rows; ++i) {
      AppendRow(t, "s" + std::to_string(i));
      SetCell(t, i, 1, "1");
      SetCell(t, i, 2, std::to_string(i + 1));
    }
    return t;
  };
  const auto numbered = [&](int rows) {
    Table t(3);
    AppendRow(t, "left from before");
    t.NumberRows(1, "1", 2);
    for (int i = 0; i < rows; ++i) AppendRow(t, "s" + std::to_string(i));
    return t;
  };
  Table t = numbered(kRows);
  EXPECT_TRUE(t == written(kRows));
  EXPECT_EQ(GetCell(t, 9, 2), "10");
  EXPECT_EQ(GetCell(t, kRows - 1, 2), std::to_string(kRows));
  AppendRow(t, "s" + std::to_string(kRows));  // after a number was read
  EXPECT_TRUE(t == written(kRows + 1));
  Table copy = t;
  EXPECT_TRUE(copy == written(kRows + 1));

  // Writing a number, even from another row's unstored number, widens.
  SetCell(t, 3, 2, GetCell(t, 12345, 2));
  Table want = written(kRows + 1);
  SetCell(want, 3, 2, "12346");
  EXPECT_TRUE(t == want);
  SetCell(t, 0, 0, "unchanged width");  // the first column needs no widening
  SetCell(want, 0, 0, "unchanged width");
  EXPECT_TRUE(t == want);

  for (const bool sort : {true, false}) {
    Table moved = numbered(kRows);
    Table expected = written(kRows);
    if (sort) {
      SortRowsByKey(moved);  // all keys "1": every row stays
      SortRowsByKey(expected);
    } else {
      const auto odd = [](const Table&, int64_t row) { return row % 2 == 1; };
      DeleteRowsIf(moved, odd);
      DeleteRowsIf(expected, odd);
    }
    EXPECT_TRUE(moved == expected) << sort;
  }

  ClearRows(t);  // ends the numbering
  AppendRow(t, "plain");
  EXPECT_EQ(GetCell(t, 0, 1), "");
  EXPECT_EQ(GetCell(t, 0, 2), "");
}

TEST(TableTest, DeleteRowsIfKeepsTheOthersInOrder) {
  Table t = Keyed({"1", "2", "1", "3", "1"});
  DeleteRowsIf(t, [](const Table& table, int64_t row) { return GetCell(table, row, 1) == "1"; });
  EXPECT_EQ(Column(t, 0), (std::vector<std::string>{"r1", "r3"}));
}

TEST(TableTest, ClearRows) {
  Table t = Keyed({"1", "2"});
  ClearRows(t);
  EXPECT_EQ(RowCount(t), 0);
  EXPECT_EQ(GetCell(t, 0, 0), "");
}

// Numbers pass through their text form: a score is cut to 13 significant
// digits when stored, and the next change starts from what was stored.
TEST(TableTest, NumbersGoThroughTheirText) {
  Table t(3);
  AppendRow(t, "s");
  SetNumber(t, 0, 1, 7.0 / 3);
  EXPECT_EQ(GetCell(t, 0, 1), "2.333333333333");
  EXPECT_EQ(GetNumber(t, 0, 1), 2.333333333333);
  SetNumber(t, 0, 1, GetNumber(t, 0, 1) * 3);
  EXPECT_EQ(GetCell(t, 0, 1), "6.999999999999");
  SetCount(t, 0, 2, 999998);
  EXPECT_EQ(GetCell(t, 0, 2), "999998");
  EXPECT_EQ(GetNumber(t, 5, 1), 0.0);  // no such row: the empty text
}

TEST(SortRowsByKeyTest, Cases) {
  using Keys = std::vector<std::string>;
  struct Case {
    const char* why;
    Keys keys;
    Keys want;  // row names r<i> in the sorted order
  };
  const Case kCases[] = {
      {"empty table", {}, {}},
      {"one row", {"5"}, {"r0"}},
      {"integer part decides", {"10", "9", "12.5"}, {"r2", "r0", "r1"}},
      {"2.9 and 2.1 tie and keep their order", {"2.1", "2.9"}, {"r0", "r1"}},
      {"2.9 and 2.1 tie the other way too", {"2.9", "2.1"}, {"r0", "r1"}},
      {"empty counts as 0, -1.5 as -1", {"-1.5", "", "0", "-2", "1"},
       {"r4", "r1", "r2", "r0", "r3"}},
      {"ascending becomes descending", {"1", "2", "3"}, {"r2", "r1", "r0"}},
      {"keys at the 32-bit limits", {"-2147483648", "2147483647", "0"},
       {"r1", "r2", "r0"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Table t = Keyed(c.keys);
    SortRowsByKey(t);
    EXPECT_EQ(Column(t, 0), c.want);
    // Each row keeps its own key.
    for (int64_t i = 0; i < RowCount(t); ++i) {
      EXPECT_EQ(GetCell(t, i, 1), c.keys[std::stoul(std::string(GetCell(t, i, 0).substr(1)))]);
    }
  }
}

// Many rows with few distinct keys: a sort that is not stable reorders ties.
// Keys close together are counted into place, keys far apart merge-sorted:
// both must keep ties in order.
TEST(SortRowsByKeyTest, StableOverManyTies) {
  for (const int spacing : {1, 1000000}) {
    SCOPED_TRACE(spacing);
    std::vector<std::string> keys;
    for (int i = 0; i < 200; ++i) keys.push_back(std::to_string((i * 7) % 3 * spacing) + ".5");
    Table t = Keyed(keys);
    SortRowsByKey(t);
    ASSERT_EQ(RowCount(t), 200);
    for (int64_t i = 1; i < RowCount(t); ++i) {
      const int prev_key = ParseInt(GetCell(t, i - 1, 1)), key = ParseInt(GetCell(t, i, 1));
      ASSERT_GE(prev_key, key);
      if (prev_key == key) {
        const int prev_index = std::stoi(std::string(GetCell(t, i - 1, 0).substr(1)));
        const int index = std::stoi(std::string(GetCell(t, i, 0).substr(1)));
        ASSERT_LT(prev_index, index) << "rows " << prev_index << " and " << index;
      }
    }
  }
}

// Picked sentences carry 999999 minus their ordinal: the sort puts them back
// in the order of the article.
TEST(SortRowsByKeyTest, OrderKeysGiveArticleOrder) {
  Table picks(2);
  for (int ordinal : {7, 2, 31, 1, 12}) {
    const int64_t row = AppendRow(picks, "s" + std::to_string(ordinal));
    SetCell(picks, row, 1, NumberToText(999999.0 - ordinal));
  }
  SortRowsByKey(picks);
  EXPECT_EQ(Column(picks, 0), (std::vector<std::string>{"s1", "s2", "s7", "s12", "s31"}));
}

// The keys are taken when the sort starts; the sort changes no cell, in any
// column of a three-column table.
TEST(SortRowsByKeyTest, RowsTravelWhole) {
  Table t(3);
  const char* kRows[][3] = {{"a", "1.7", "1"}, {"b", "3", "2"}, {"c", "", "3"}};
  for (const auto& r : kRows) {
    const int64_t row = AppendRow(t, r[0]);
    SetCell(t, row, 1, r[1]);
    SetCell(t, row, 2, r[2]);
  }
  SortRowsByKey(t);
  EXPECT_EQ(Column(t, 0), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(Column(t, 1), (std::vector<std::string>{"3", "1.7", ""}));
  EXPECT_EQ(Column(t, 2), (std::vector<std::string>{"2", "1", "3"}));
}

}  // namespace
}  // namespace qilvo::engine
