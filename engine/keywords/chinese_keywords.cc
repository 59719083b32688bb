#include "engine/keywords/chinese_keywords.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/keywords/ranking.h"

// Finding the keywords of a Chinese article
// =========================================
//
// The keywords are the runs of 17 down to 2 characters that repeat at least
// three times in the keyword text. Each of sixteen passes takes every run of
// its length that contains no space (one per start position, except that no
// run may end on the last character), counts each distinct run, enters the
// runs counted three times or more, and blanks each one out of the text so
// that its pieces are not found again by the shorter passes.
//
// The simple way to count compares every candidate with every later one and
// rebuilds the character list after blanking each keyword: quadratic in the
// article, sixteen times over. This file gets the same results in time about
// linear in the article:
//
//  1. Counting. Comparing candidate m with candidates m..T-1 and emptying
//     the equal ones gives, for each distinct run, the number of its
//     occurrences among candidates 1..T-1, credited at its first occurrence;
//     the last candidate counts for nothing. So one sweep over candidates
//     1..T-1 with a hash table keyed by views into the text gives every
//     count, and the keywords come out in order of first occurrence.
//  2. Blanking. All keywords of a pass have the same number of characters
//     and contain no space, and blanking turns whole characters into one
//     space. So blanking a keyword neither creates nor moves an occurrence of
//     another keyword of the pass: it only destroys those it overlaps. Taking
//     the keywords in the order they were found, and for each its
//     occurrences left to right, skipping any that overlaps a blanked stretch
//     or its own previous match, marks exactly the stretches that replacing
//     them one keyword after another would replace. The text and the
//     character list are then rebuilt once per pass; within a pass the
//     candidates are fixed anyway.
//  3. Nesting merge. Each keyword collects the weights of the keywords that
//     contain it (ASCII letter case ignored) and marks them with "、". Instead
//     of trying every pair, each row is indexed under every keyword its
//     case-folded text holds (substrings starting and ending at character
//     starts, looked up among the keywords' own folded texts), so a
//     keyword's containers are at hand. A keyword's text is still its own
//     when its turn comes: only a keyword of at least as many characters,
//     entered before it, could change it, and such a keyword can only be
//     found in it when both are equal but for letter case, which the exact
//     replacement leaves alone; the one way round this, a keyword text
//     holding "、" itself, falls back to trying every row. Each hit is
//     confirmed with the same search the simple form uses, rows changed by
//     the merge are indexed again, and hits are taken in row order, so even
//     the sums agree digit for digit.
//
// The literal forms live in tests/oracle; the differential tests in
// tests/keywords run both on random texts over a small alphabet and on the
// corpus articles and compare the tables and the blanked text.

namespace qilvo::engine {
namespace {

constexpr int kLongestRun = 17;  // characters, first pass
constexpr int kPasses = 16;      // down to runs of 2 characters
constexpr int64_t kMinCount = 3;

constexpr std::string_view kEnumerationComma = "\xA1\xA2";  // 、
constexpr std::string_view kThis = "\xD5\xE2\xB8\xF6";       // 这个

// Lets the window breathe every so many steps of a long loop; PumpEvents
// itself is cheap, but calling it per character would still show.
constexpr uint32_t kPumpEvery = 1024;

struct RunCount {
  std::string_view run;
  int64_t count = 0;
  int64_t keyword = -1;  // order among this pass's keywords, -1 if none
};

Text FoldCaseCopy(std::string_view text) {
  Text out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  }
  return out;
}

// Saturating counters indexed by a run's hash: a run whose counter stays
// below three cannot be a keyword, so only the few runs that may repeat
// enter the exact table. On long runs nearly every run is unique, and this
// keeps the exact table, and the memory of a huge article, small.
class RepeatFilter {
 public:
  explicit RepeatFilter(std::size_t runs) {
    std::size_t size = 64;
    while (size < 2 * runs) size *= 2;
    counters_.assign(size, 0);
    mask_ = size - 1;
  }
  void Add(std::size_t hash) {
    uint8_t& c = counters_[hash & mask_];
    if (c < kMinCount) ++c;
  }
  bool MayRepeat(std::size_t hash) const { return counters_[hash & mask_] >= kMinCount; }

 private:
  std::vector<uint8_t> counters_;
  std::size_t mask_ = 0;
};

// One pass over runs of `k` characters: counts, enters and blanks.
void RunPass(Session& s, int k) {
  const CharList& chars = s.CharArray;
  const std::string_view text = chars.text();
  const int64_t n = static_cast<int64_t>(chars.size());
  const int64_t starts = n - k;  // candidate start positions 0 .. n-k-1
  if (starts < 1) return;

  // Characters free of spaces from each entry on (saturating), so that runs
  // containing a space are skipped without looking at them.
  std::vector<uint8_t> free_from(static_cast<std::size_t>(n) + 1, 0);
  for (int64_t i = n - 1; i >= 0; --i) {
    free_from[i] = chars[i] == " " ? 0 : static_cast<uint8_t>(std::min(free_from[i + 1] + 1, 255));
  }
  const auto is_run = [&](int64_t p) { return free_from[p] >= k; };
  const auto run_at = [&](int64_t p) {
    const uint32_t begin = chars.start(p);
    const uint32_t end = p + k < n ? chars.start(p + k) : static_cast<uint32_t>(text.size());
    return text.substr(begin, end - begin);
  };
  const std::hash<std::string_view> hash;

  // The last candidate counts for nothing: only candidates before it count.
  int64_t last_candidate = -1;
  for (int64_t p = starts - 1; p >= 0 && last_candidate < 0; --p) {
    if (is_run(p)) last_candidate = p;
  }
  if (last_candidate < 0) return;

  // 1. Count the candidates before the last in one sweep, exactly for the
  //    runs that may repeat; runs are numbered in order of first occurrence.
  RepeatFilter filter(static_cast<std::size_t>(last_candidate));
  for (int64_t p = 0; p < last_candidate; ++p) {
    if (is_run(p)) filter.Add(hash(run_at(p)));
  }
  std::unordered_map<std::string_view, uint32_t> index;
  std::vector<RunCount> runs;
  for (int64_t p = 0; p < last_candidate; ++p) {
    if ((p & (kPumpEvery - 1)) == 0) s.PumpEvents();
    if (!is_run(p)) continue;
    const std::string_view run = run_at(p);
    if (!filter.MayRepeat(hash(run))) continue;
    auto [it, fresh] = index.try_emplace(run, static_cast<uint32_t>(runs.size()));
    if (fresh) runs.push_back({run, 0, -1});
    ++runs[it->second].count;
  }

  // 2. Enter the keywords in order of first occurrence.
  uint32_t keywords = 0;
  for (RunCount& r : runs) {
    if (r.count < kMinCount) continue;
    r.keyword = keywords++;
    const int64_t row = AppendRow(s.KeywordTable, Text(r.run));
    SetCount(s.KeywordTable, row, kKeywordWeight, r.count);
    s.PumpEvents();
  }
  if (keywords == 0) return;

  // 3. Blank them. The occurrences are the windows equal to a keyword, the
  //    last candidate and the final window (which the text search covers
  //    though no candidate does) included, grouped by keyword in the order
  //    the keywords were found and left to right within each.
  std::vector<std::pair<uint32_t, uint32_t>> occurrences;  // keyword, start
  for (int64_t p = 0; p <= n - k; ++p) {
    if (!is_run(p)) continue;
    const std::string_view run = run_at(p);
    if (p < last_candidate && !filter.MayRepeat(hash(run))) continue;
    const auto it = index.find(run);
    if (it != index.end() && runs[it->second].keyword >= 0) {
      occurrences.emplace_back(static_cast<uint32_t>(runs[it->second].keyword),
                               static_cast<uint32_t>(p));
    }
  }
  std::stable_sort(occurrences.begin(), occurrences.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });

  constexpr uint8_t kBlanked = 1, kBlankStart = 2;
  std::vector<uint8_t> marks(static_cast<std::size_t>(n), 0);
  uint32_t keyword = UINT32_MAX;
  int64_t resume = 0;  // the text search goes on after its own match
  for (const auto& [kw, p] : occurrences) {
    if (kw != keyword) keyword = kw, resume = 0;
    if (p < resume) continue;
    const auto window = marks.begin() + p;
    if (std::any_of(window, window + k, [](uint8_t m) { return m & kBlanked; })) {
      continue;  // destroyed by a keyword blanked before
    }
    std::fill(window, window + k, kBlanked);
    *window |= kBlankStart;
    resume = p + k;
  }
  Text rebuilt;
  rebuilt.reserve(text.size());
  for (int64_t p = 0; p < n;) {
    if (marks[p] & kBlankStart) {
      rebuilt += ' ';
      p += k;
    } else {
      rebuilt += chars[p];
      ++p;
    }
  }
  s.WorkText = std::move(rebuilt);
  BuildCharArray(s);
}

// Every keyword hands the weights of the keywords containing it to itself,
// and marks its place in them with "、".
void MergeNestedKeywords(Session& s) {
  Table& table = s.KeywordTable;
  const int64_t rows = RowCount(table);

  // Keywords by their case-folded text; keywords equal but for letter case
  // share a group.
  std::vector<Text> originals(static_cast<std::size_t>(rows));
  std::vector<Text> folded(static_cast<std::size_t>(rows));
  for (int64_t r = 0; r < rows; ++r) {
    originals[r] = GetCell(table, r, kKeywordText);
    folded[r] = FoldCaseCopy(originals[r]);
  }
  std::unordered_map<std::string_view, uint32_t> group_of;
  std::vector<uint32_t> group_of_row(static_cast<std::size_t>(rows));
  for (int64_t r = 0; r < rows; ++r) {
    group_of_row[r] = group_of.try_emplace(folded[r], static_cast<uint32_t>(group_of.size())).first->second;
  }

  // The rows whose text holds a keyword group somewhere, at a character
  // start; a row is indexed again whenever the merge changes its text.
  // Entries may go stale; every hit is confirmed with the search itself.
  std::vector<std::vector<uint32_t>> containers(group_of.size());
  const auto index_row = [&](int64_t b) {
    const Text text = FoldCaseCopy(GetCell(table, b, kKeywordText));
    std::vector<std::size_t> bounds;
    for (std::size_t p = 0; p < text.size(); p += CharWidthAt(text, p)) bounds.push_back(p);
    bounds.push_back(text.size());
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
      for (std::size_t j = i + 1; j < bounds.size(); ++j) {
        const auto it = group_of.find(std::string_view(text).substr(bounds[i], bounds[j] - bounds[i]));
        if (it == group_of.end()) continue;
        std::vector<uint32_t>& list = containers[it->second];
        if (list.empty() || list.back() != b) list.push_back(static_cast<uint32_t>(b));
      }
    }
  };
  for (int64_t b = 0; b < rows; ++b) index_row(b);

  std::vector<uint32_t> hits;
  for (int64_t a = 0; a < rows; ++a) {
    const Text keyword = GetCell(table, a, kKeywordText);
    hits.clear();
    if (keyword == originals[a]) {
      for (const uint32_t b : containers[group_of_row[a]]) {
        if (b != a && FindFirst(GetCell(table, b, kKeywordText), keyword) != -1) hits.push_back(b);
      }
      std::sort(hits.begin(), hits.end());
      hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    } else {
      // Changed before its turn, which only a keyword text holding "、"
      // itself allows: no index knows the new text, so every row is tried.
      for (int64_t b = 0; b < rows; ++b) {
        if (b != a && FindFirst(GetCell(table, b, kKeywordText), keyword) != -1) {
          hits.push_back(static_cast<uint32_t>(b));
        }
      }
    }
    for (const uint32_t b : hits) {
      const Text marked = ReplaceAll(GetCell(table, b, kKeywordText), keyword, kEnumerationComma);
      if (marked != GetCell(table, b, kKeywordText)) {
        SetCell(table, b, kKeywordText, marked);
        index_row(b);
      }
      const double sum = GetNumber(table, a, kKeywordWeight) + GetNumber(table, b, kKeywordWeight);
      SetNumber(table, a, kKeywordWeight, sum);
    }
    s.PumpEvents();
  }
}

}  // namespace

void BuildCharArray(Session& s) { s.CharArray.Build(s.WorkText); }

void ExtractChineseKeywords(Session& s) {
  ClearRows(s.KeywordTable);
  int64_t last_pass_chars = 0;
  for (int pass = 1; pass <= kPasses; ++pass) {
    const int k = kLongestRun + 1 - pass;
    if (pass == kPasses) last_pass_chars = static_cast<int64_t>(s.CharArray.size());
    RunPass(s, k);
    // Progress: 6%, 12%, ... 100%.
    const int percent = IntFloor(static_cast<double>(pass) / kPasses * 100);
    s.fields.Replace(Field::kStatusLabel, NumberToText(percent) + "%");
    s.PumpEvents();
  }

  MergeNestedKeywords(s);
  // Keywords swallowed by the merge, and list-like ones, are dropped.
  DeleteRowsIf(s.KeywordTable, [](const Table::Row& row) {
    return FindFirst(row[kKeywordText], kEnumerationComma) != -1 || FindFirst(row[kKeywordText], kThis) != -1;
  });
  s.PumpEvents();
  SortKeywordTable(s);
  ShowKeywordLine(s, std::max<int64_t>(last_pass_chars - 2, 0));
}

}  // namespace qilvo::engine
