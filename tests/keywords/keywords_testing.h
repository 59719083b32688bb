// tests/keywords/keywords_testing.h: small helpers shared by the keyword
// tests: GBK text from readable UTF-8 literals, a session over recorded
// fields, and a snapshot of everything a keyword stage leaves behind.
#ifndef QILVO_TESTS_KEYWORDS_KEYWORDS_TESTING_H_
#define QILVO_TESTS_KEYWORDS_KEYWORDS_TESTING_H_

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/encoding/encoding.h"
#include "engine/run/fields.h"
#include "engine/run/session.h"
#include "engine/tables/tables.h"

namespace qilvo::testing {

// Engine text (GBK bytes) from a UTF-8 literal; the sources stay readable.
inline Text Gbk(std::string_view utf8) {
  Text out;
  const BoundaryError e = FromUtf8(utf8, &out);
  EXPECT_TRUE(e.ok()) << "bad test literal at byte " << e.offset;
  return out;
}

// Engine text for a failure message: UTF-8, with the exact bytes in hex.
inline std::string Show(std::string_view text) {
  std::ostringstream out;
  out << '"' << ToUtf8(text) << "\" [";
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) out << kHex[c >> 4] << kHex[c & 15];
  out << ']';
  return out.str();
}

// String fields that also remember every text written to StatusLabel.
class RecordingFields : public StringFields {
 public:
  std::vector<Text> status_writes;
  void Replace(Field field, const Text& text) override {
    if (field == Field::kStatusLabel) status_writes.push_back(text);
    StringFields::Replace(field, text);
  }
};

// A session with its own fields.
struct Harness {
  RecordingFields fields;
  Session s{fields};
};

using KeywordRow = std::array<Text, 2>;

inline std::vector<KeywordRow> KeywordRows(const Table& table) {
  std::vector<KeywordRow> rows;
  for (int64_t r = 0; r < RowCount(table); ++r) rows.push_back({GetCell(table, r, 0), GetCell(table, r, 1)});
  return rows;
}

// Everything a keyword stage leaves behind that a later stage or the user
// can see.
struct Outcome {
  std::vector<KeywordRow> rows;
  Text work_text;
  Text char_array_text;
  std::size_t char_array_size = 0;
  Text keyword_label;
  Text status_label;
  std::vector<Text> status_writes;

  bool operator==(const Outcome&) const = default;
};

inline Outcome Snapshot(const Harness& h) {
  return {KeywordRows(h.s.KeywordTable), h.s.WorkText, h.s.CharArray.text(), h.s.CharArray.size(),
          h.fields.KeywordLabel, h.fields.StatusLabel, h.fields.status_writes};
}

// The first way two outcomes differ, for a failure message.
inline std::string Difference(const Outcome& want, const Outcome& got) {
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
  if (want.status_writes != got.status_writes || want.status_label != got.status_label) {
    out << "StatusLabel writes: oracle";
    for (const Text& t : want.status_writes) out << " " << t;
    out << "\n            product";
    for (const Text& t : got.status_writes) out << " " << t;
    out << "\n";
  }
  return out.str();
}

// A small deterministic generator (the same numbers on every platform, unlike
// the standard distributions), so a printed seed reproduces a failure.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) { return items[Below(N)]; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) { return items[Below(items.size())]; }

 private:
  uint64_t state_;
};

}  // namespace qilvo::testing

#endif  // QILVO_TESTS_KEYWORDS_KEYWORDS_TESTING_H_
