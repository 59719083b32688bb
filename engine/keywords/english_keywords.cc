#include "engine/keywords/english_keywords.h"

#include <string_view>
#include <vector>

#include "engine/keywords/ranking.h"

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

// The stems counted so far, by their text: an open-addressing table over
// views into the stems, FNV-1a over their bytes.
class StemIndex {
 public:
  explicit StemIndex(std::size_t words) {
    std::size_t size = 64;
    while (size < 2 * words) size *= 2;
    slots_.assign(size, kEmpty);
  }
  // The number of `stem`, entering it as `next` when it is new.
  uint32_t Find(std::string_view stem, const std::vector<std::string_view>& stems, uint32_t next) {
    uint64_t h = 14695981039346656037ull;
    for (const char c : stem) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      if (slots_[i] == kEmpty) return slots_[i] = next;
      if (stems[slots_[i]] == stem) return slots_[i];
    }
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  std::vector<uint32_t> slots_;
};

}  // namespace

// True when the last occurrence of `suffix` in `word` (FindLast, character
// starts only) is at the word's end: the suffix ends the word and starts at
// a character start, for then no later start is left where it could fit.
bool EndsWithSuffix(std::string_view word, std::string_view suffix) {
  return word.ends_with(suffix) && IsCharStartAt(word, word.size() - suffix.size());
}

void AppendStem(std::string_view word, Text& out) {
  for (const Suffix& suffix : kSuffixes) {
    if (EndsWithSuffix(word, suffix.ending)) {
      out.append(word.substr(0, word.size() - suffix.ending.size()));
      out.append(suffix.replacement);
      return;
    }
  }
  out.append(word);
}

Text StripSuffix(std::string_view word) {
  Text stem;
  AppendStem(word, stem);
  return stem;
}

void ExtractEnglishKeywords(Session& s) {
  ClearRows(s.KeywordTable);

  // 1. The words at each space, as SplitOn gives them: empty words between
  //    adjacent spaces, but no empty last word. Each is stemmed, the stems
  //    kept back to back in one text.
  const std::string_view text = s.WorkText;
  std::vector<std::pair<uint32_t, uint32_t>> words;
  SplitAtCharStarts(text, " ", &words);
  if (words.back().first == words.back().second) words.pop_back();
  Text stems;
  stems.reserve(text.size());
  std::vector<std::pair<uint32_t, uint32_t>> stem_at;  // start, length in `stems`
  stem_at.reserve(words.size());
  for (const auto& [begin, end] : words) {
    const std::size_t at = stems.size();
    AppendStem(text.substr(begin, end - begin), stems);
    stem_at.emplace_back(static_cast<uint32_t>(at), static_cast<uint32_t>(stems.size() - at));
  }

  // 2. Count words 1..S-1 in one sweep; the last word counts for nothing.
  std::vector<std::string_view> distinct;  // in order of first occurrence
  std::vector<int64_t> counts;
  StemIndex index(stem_at.size());
  const std::string_view all = stems;
  for (std::size_t i = 0; i + 1 < stem_at.size(); ++i) {
    if ((i & (kPumpEvery - 1)) == 0) s.PumpEvents();
    const std::string_view stem = all.substr(stem_at[i].first, stem_at[i].second);
    if (stem.empty()) continue;
    const uint32_t number = index.Find(stem, distinct, static_cast<uint32_t>(distinct.size()));
    if (number == distinct.size()) {
      distinct.push_back(stem);
      counts.push_back(0);
    }
    ++counts[number];
  }
  for (std::size_t d = 0; d < distinct.size(); ++d) {
    if (counts[d] < kMinCount || ByteLength(distinct[d]) < kMinStemBytes) continue;
    const int64_t row = AppendRow(s.KeywordTable, Text(distinct[d]));
    SetCount(s.KeywordTable, row, kKeywordWeight, counts[d]);
  }
  s.PumpEvents();

  // 3. Counting done; then the keyword line, which gates on no row.
  s.fields.Replace(Field::kStatusLabel, NumberToText(0) + "%");
  SortKeywordTable(s);
  ShowKeywordLine(s, -1);
}

}  // namespace qilvo::engine
