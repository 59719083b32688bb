#include "engine/keywords/english_keywords.h"

#include <string_view>
#include <vector>

#include "engine/base/hash.h"
#include "engine/base/open_table.h"
#include "engine/keywords/ranking.h"
#include "engine/text/number_text.h"
#include "engine/text/scan.h"

// Counting the words of an English article
// ========================================
//
// A keyword is a stem of three bytes or more that occurs at least three
// times. The simple way compares every word with every later one, emptying
// equal words as it goes, and leaves the last word out of every comparison:
// a stem's count is its number of occurrences among words 1..S-1, credited
// at its first occurrence, and the last word counts for nothing. One sweep
// over words 1..S-1 with a hash table keyed by views of the stems gives the
// same counts, and the keywords come out in order of first occurrence. The
// literal loop lives in tests/oracle and the differential tests in
// tests/keywords compare both.

namespace qilvo::engine {
namespace {

constexpr int64_t kMinCount = 3;
constexpr int64_t kMinStemBytes = 3;
constexpr uint32_t kPumpEvery = 1024;

struct Suffix {
  std::string_view ending;
  std::string_view replacement;
};

// Tried in this order; only the first that matches is cut.
constexpr Suffix kSuffixes[] = {
    {"ness", ""}, {"less", ""}, {"ies", "y"}, {"ly", ""}, {"ing", ""}, {"s", ""},
};
constexpr bool SuffixesEndInSYOrG() {
  for (const Suffix& suffix : kSuffixes) {
    if (suffix.ending.back() != 's' && suffix.ending.back() != 'y' && suffix.ending.back() != 'g') return false;
  }
  return true;
}
static_assert(SuffixesEndInSYOrG(), "StripSuffix passes over words by their last byte");

// The distinct stems counted so far, in order of first occurrence, their
// texts kept back to back and found by text through the open table. Only
// distinct stems are held, so counting a huge text takes memory for its
// vocabulary, not for its words.
class StemCounts {
 public:
  // Counts one more `stem`.
  void Add(std::string_view stem) {
    const uint64_t hash = HashBytes(stem);
    const uint32_t d = index_.FindOrEnter(
        hash, [&](uint32_t e) { return Stem(e) == stem; }, [this](uint32_t e) { return HashBytes(Stem(e)); });
    if (d < spans_.size()) {
      ++counts_[d];
      return;
    }
    spans_.emplace_back(static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(stem.size()));
    texts_.append(stem);
    counts_.push_back(1);
  }
  std::size_t size() const { return spans_.size(); }
  std::string_view Stem(std::size_t d) const { return std::string_view(texts_).substr(spans_[d].first, spans_[d].second); }
  int64_t Count(std::size_t d) const { return counts_[d]; }

 private:
  OpenTable index_;
  Text texts_;
  std::vector<std::pair<uint32_t, uint32_t>> spans_;  // start, length in texts_
  std::vector<int64_t> counts_;
};

// True when the last occurrence of `suffix` in `word` at a character start
// is at the word's end: the suffix ends the word and starts at a character
// start, for then no later start is left where it could fit.
bool EndsWithSuffix(std::string_view word, std::string_view suffix) {
  // A few bytes each, compared here rather than through a library call.
  if (word.size() < suffix.size()) return false;
  const std::size_t at = word.size() - suffix.size();
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (word[at + i] != suffix[i]) return false;
  }
  // After a byte below 0x80 a character starts for sure.
  return at == 0 || !IsLeadByte(word[at - 1]) || IsCharStartAt(word, at);
}

}  // namespace

std::string_view StripSuffix(std::string_view word, Text& scratch) {
  // Every suffix ends in "s", "y" or "g": other words keep their bytes.
  const char last = word.empty() ? '\0' : word.back();
  if (last != 's' && last != 'y' && last != 'g') return word;
  for (const Suffix& suffix : kSuffixes) {
    if (EndsWithSuffix(word, suffix.ending)) {
      const std::string_view kept = word.substr(0, word.size() - suffix.ending.size());
      if (suffix.replacement.empty()) return kept;
      scratch.assign(kept);
      scratch.append(suffix.replacement);
      return scratch;
    }
  }
  return word;
}

void ExtractEnglishKeywords(Session& s) {
  ClearRows(s.KeywordTable);

  // 1. Cut the text into words at each space: an empty word between two
  //    spaces in a row, but none after a final space. Each word is stemmed
  //    and counted as the text streams past, except the last word, which
  //    counts for nothing: a piece is counted once a word is known to follow
  //    it, a piece followed by another (even an empty one) or by the
  //    non-empty rest of the text.
  PieceCursor cursor(s.WorkText, " ");
  StemCounts counts;
  Text scratch;  // a stem that is not a piece of its word
  std::string_view word, after, after_that;
  bool have_after = cursor.Next(&word) && cursor.Next(&after);
  for (uint32_t i = 0; have_after; ++i) {
    const bool have_after_that = cursor.Next(&after_that);
    if (have_after_that || !after.empty()) {
      if ((i & (kPumpEvery - 1)) == 0) s.PumpEvents();
      const std::string_view stem = StripSuffix(word, scratch);
      if (!stem.empty()) counts.Add(stem);
    }
    word = after;
    after = after_that;
    have_after = have_after_that;
  }
  // 2. Enter the stems of three bytes or more counted three times or more,
  //    in order of first occurrence.
  for (std::size_t d = 0; d < counts.size(); ++d) {
    if (counts.Count(d) < kMinCount || ByteLength(counts.Stem(d)) < kMinStemBytes) continue;
    const int64_t row = AppendRow(s.KeywordTable, counts.Stem(d));
    SetCount(s.KeywordTable, row, kKeywordWeight, counts.Count(d));
  }
  s.PumpEvents();

  // 3. Counting done: "0%", then the keyword line, which gates on no row.
  s.fields.Replace(Field::kStatusLabel, NumberToText(0) + "%");
  SortKeywordTable(s);
  ShowKeywordLine(s, -1);
}

}  // namespace qilvo::engine
