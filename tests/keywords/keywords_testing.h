// tests/keywords/keywords_testing.h: a snapshot of everything a keyword
// stage leaves behind, and how two snapshots differ.
#ifndef QILVO_TESTS_KEYWORDS_KEYWORDS_TESTING_H_
#define QILVO_TESTS_KEYWORDS_KEYWORDS_TESTING_H_

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "engine/session/session.h"
#include "engine/tables/tables.h"
#include "tests/testing/testing.h"

namespace qilvo::engine::testing {

using KeywordRow = std::array<Text, 2>;

// Each row's first two cells are copied into owned strings, in table order, so the result stays
// valid when the table changes later; any further columns are ignored.
inline std::vector<KeywordRow> KeywordRows(const Table& table) {
  std::vector<KeywordRow> rows;
  for (int64_t r = 0; r < RowCount(table); ++r) {
    rows.push_back({std::string(GetCell(table, r, 0)), std::string(GetCell(table, r, 1))});
  }
  return rows;
}

// Everything a keyword stage leaves behind that a later stage or the user
// can see.
struct Outcome {
  // Keyword and weight per row; only these two columns take part in the comparison.
  std::vector<KeywordRow> rows;
  Text work_text;
  // CharArray is kept as both its text and its entry count, so a difference in either one makes
  // two outcomes unequal.
  Text char_array_text;
  std::size_t char_array_size = 0;
  Text keyword_label;
  Text status_label;
  std::vector<Text> status_writes;

  // Memberwise equality covers every field, including the order and number of status writes, not
  // just the final status label.
  bool operator==(const Outcome&) const = default;
};

// Aggregate initialisation, so the values must follow the order in which the fields are declared.
inline Outcome Snapshot(const Harness& h) {
  return {KeywordRows(h.s.KeywordTable), h.s.WorkText, h.s.CharArray.text(), h.s.CharArray.size(),
          h.fields.KeywordLabel, h.fields.StatusLabel, h.fields.status_writes};
}

// The first way two outcomes differ, for a failure message.
inline std::string Difference(const Outcome& want, const Outcome& got) {
  // A section is appended for each group of fields that differs, and the string stays empty when
  // the outcomes are equal.
  std::ostringstream out;
  if (want.rows != got.rows) {
    out << "KeywordTable differs; oracle rows:";
    for (const KeywordRow& r : want.rows) out << "\n  " << Show(r[0]) << " " << r[1];
    out << "\nproduct rows:";
    for (const KeywordRow& r : got.rows) out << "\n  " << Show(r[0]) << " " << r[1];
    out << "\n";
  }
  if (want.work_text != got.work_text) {
    out << "WorkText: oracle " << Show(want.work_text) << "\n      product " << Show(got.work_text) << "\n";
  }
  if (want.char_array_text != got.char_array_text || want.char_array_size != got.char_array_size) {
    out << "CharArray: oracle " << want.char_array_size << " entries of " << Show(want.char_array_text)
        << "\n       product " << got.char_array_size << " entries of " << Show(got.char_array_text) << "\n";
  }
  if (want.keyword_label != got.keyword_label) {
    out << "KeywordLabel: oracle " << Show(want.keyword_label) << "\n          product " << Show(got.keyword_label)
        << "\n";
  }
  // The status label is compared as well, but only the sequence of writes is printed.
  if (want.status_writes != got.status_writes || want.status_label != got.status_label) {
    out << "StatusLabel writes: oracle";
    for (const Text& t : want.status_writes) out << " " << t;
    out << "\n            product";
    for (const Text& t : got.status_writes) out << " " << t;
    out << "\n";
  }
  return out.str();
}

}  // namespace qilvo::engine::testing

#endif  // QILVO_TESTS_KEYWORDS_KEYWORDS_TESTING_H_
