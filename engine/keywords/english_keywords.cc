#include "engine/keywords/english_keywords.h"

#include <string_view>
#include <unordered_map>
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

// Calls `fn` with each word of `text` split at single spaces: empty words
// between adjacent spaces, but no empty last word after a final space.
// Nothing is held: the words are views into `text`.
template <typename Fn>
void ForEachWord(std::string_view text, Fn fn) {
  if (text.empty()) return;
  std::size_t word_start = 0;
  for (std::size_t p = 0; p < text.size(); p += CharWidthAt(text, p)) {
    if (text[p] != ' ') continue;
    fn(text.substr(word_start, p - word_start));
    word_start = p + 1;
  }
  if (word_start < text.size()) fn(text.substr(word_start));
}

}  // namespace

Text StripSuffix(std::string_view word) {
  const int64_t length = ByteLength(word);
  for (const Suffix& suffix : kSuffixes) {
    const int64_t at = length - ByteLength(suffix.ending) + 1;
    if (at >= 1 && FindLast(word, suffix.ending) == at) {
      return Concatenate(LeftBytes(word, at - 1), suffix.replacement);
    }
  }
  return Text(word);
}

void ExtractEnglishKeywords(Session& s) {
  ClearRows(s.KeywordTable);

  // 1. Stem every word; the stems are kept back to back in one text.
  Text stems;
  std::vector<std::pair<uint32_t, uint32_t>> words;  // start, length in `stems`
  ForEachWord(s.WorkText, [&](std::string_view word) {
    const Text stem = StripSuffix(word);
    words.emplace_back(static_cast<uint32_t>(stems.size()), static_cast<uint32_t>(stem.size()));
    stems += stem;
  });

  // 2. Count words 1..S-1 in one sweep; the last word counts for nothing.
  struct StemCount {
    std::string_view stem;
    int64_t count = 0;
  };
  std::vector<StemCount> counts;  // in order of first occurrence
  std::unordered_map<std::string_view, uint32_t> index;
  const std::string_view all = stems;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if ((i & (kPumpEvery - 1)) == 0) s.PumpEvents();
    const std::string_view stem = all.substr(words[i].first, words[i].second);
    if (stem.empty()) continue;
    auto [it, fresh] = index.try_emplace(stem, static_cast<uint32_t>(counts.size()));
    if (fresh) counts.push_back({stem, 0});
    ++counts[it->second].count;
  }
  for (const StemCount& c : counts) {
    if (c.count < kMinCount || ByteLength(c.stem) < kMinStemBytes) continue;
    const int64_t row = AppendRow(s.KeywordTable, Text(c.stem));
    SetCount(s.KeywordTable, row, kKeywordWeight, c.count);
  }
  s.PumpEvents();

  // 3. Counting done; then the keyword line, which gates on no row.
  s.fields.Replace(Field::kStatusLabel, NumberToText(0) + "%");
  SortKeywordTable(s);
  ShowKeywordLine(s, -1);
}

}  // namespace qilvo::engine
