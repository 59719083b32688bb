#include "engine/keywords/chinese_keywords.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/hash.h"
#include "engine/base/open_table.h"
#include "engine/keywords/ranking.h"
#include "engine/text/case.h"
#include "engine/text/number_text.h"
#include "engine/text/replace.h"
#include "engine/text/scan.h"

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
//     them one keyword after another would replace. The stretches are
//     marked, and the text and the character list are rebuilt once, after
//     the last pass; within a pass the candidates are fixed anyway.
//  3. Nesting merge. Each keyword collects the weights of the keywords that
//     contain it (ASCII letter case ignored) and marks them with "、". Instead
//     of trying every pair, each row is indexed under every keyword its
//     case-folded text holds (substrings starting and ending at character
//     starts, looked up in a hash table of the folded keywords; a keyword
//     is at most 34 bytes, so a row has few of them), so a keyword's
//     containers are at hand. A keyword's text is still its own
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

// Runs are hashed as they roll past (engine/base/hash.h): a polynomial over
// the characters' codes (one byte, or 0x10000 plus two bytes: every
// character its own code), kept up to date by adding the character that
// enters and taking out the one that leaves, so a run of 17 characters costs
// no more than a run of 2.

// Bits over the entries of the character list.
class Bits {
 public:
  void Reset(std::size_t n) { words_.assign(n / 64 + 1, 0); }
  bool Get(std::size_t i) const { return (words_[i >> 6] >> (i & 63)) & 1; }
  void Set(std::size_t i) { words_[i >> 6] |= uint64_t{1} << (i & 63); }
  // Calls fn(i) for each set bit i, in order.
  template <typename Fn>
  void ForEachSet(Fn fn) const {
    for (std::size_t w = 0; w < words_.size(); ++w) {
      for (uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
        fn(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
      }
    }
  }
  bool AnyIn(std::size_t begin, std::size_t end) const {
    for (std::size_t i = begin; i < end; ++i) {
      if (Get(i)) return true;
    }
    return false;
  }

 private:
  std::vector<uint64_t> words_;
};

// Calls fn(p, begin, end, hash) for each run of `k` characters of `chars`
// that starts at entry p <= `last` and holds no space, in order; [begin, end)
// are its bytes in chars.text().
template <typename Fn>
void ForEachRun(const CharList& chars, int k, int64_t last, Fn fn) {
  const std::string_view text = chars.text();
  const uint64_t leaving_weight = RollingWeight(k);
  uint32_t starts[32];
  uint32_t codes[32];
  uint64_t hash = 0;
  int64_t last_space = -1;
  std::size_t pos = 0;
  for (int64_t i = 0; pos < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    const bool wide = b0 >= 0x80 && pos + 1 < text.size();
    const uint32_t code = wide ? 0x10000u | (b0 << 8) | static_cast<unsigned char>(text[pos + 1]) : b0;
    if (code == ' ') last_space = i;
    starts[i & 31] = static_cast<uint32_t>(pos);
    codes[i & 31] = code;
    hash = HashStep(hash, code);
    if (i >= k) hash -= codes[(i - k) & 31] * leaving_weight;
    pos += wide ? 2 : 1;
    const int64_t p = i - k + 1;
    if (p < 0) continue;
    if (p > last) break;
    if (last_space < p) fn(p, starts[p & 31], static_cast<uint32_t>(pos), hash);
  }
}

// Stretches of the text that can hold a keyword. A run that occurs three
// times has each of its pieces of L characters occur three times too, so a
// keyword lies wholly within a stretch where every piece of L characters in
// a row may occur three times. Pieces are counted once, with saturating
// counters (a count may come out too high, never too low), at L = 2, 4 and
// 8; a pass over runs of k characters looks only inside the stretches of
// the largest L up to k. In news text long pieces seldom repeat, so the long
// passes have next to nothing to look at. Blanking a keyword only cuts the
// stretches, which the passes see by skipping blanked entries: what a
// blanked run leaves on either side keeps its pieces.
struct Stretch {
  uint32_t first;  // entry of its first character
  uint32_t byte;   // where that character starts in the text
  uint32_t chars;
};

constexpr int kStretchLevels[] = {2, 4, 8};
constexpr int kLevelCount = static_cast<int>(std::size(kStretchLevels));

int LevelFor(int k) {
  int level = 0;
  while (level + 1 < kLevelCount && kStretchLevels[level + 1] <= k) ++level;
  return level;
}

// Calls fn(p, begin, end, hash) for each run of `k` characters that starts
// at entry p <= `last` inside one of `stretches` and holds no entry marked
// in `gone` (a blanked run), in order.
template <typename Fn>
void ForEachRunIn(const CharList& chars, const std::vector<Stretch>& stretches, int k, int64_t last,
                  const Bits* gone, Fn fn) {
  const std::string_view text = chars.text();
  const uint64_t leaving_weight = RollingWeight(k);
  uint32_t starts[32];
  uint32_t codes[32];
  for (const Stretch& stretch : stretches) {
    if (stretch.first > last) break;
    if (static_cast<int>(stretch.chars) < k) continue;
    uint64_t hash = 0;
    int64_t last_gone = -1;  // within the stretch
    std::size_t pos = stretch.byte;
    for (int64_t j = 0; j < stretch.chars; ++j) {
      const auto b0 = static_cast<unsigned char>(text[pos]);
      const bool wide = b0 >= 0x80 && pos + 1 < text.size();
      const uint32_t code = wide ? 0x10000u | (b0 << 8) | static_cast<unsigned char>(text[pos + 1]) : b0;
      if (gone && gone->Get(stretch.first + j)) last_gone = j;
      starts[j & 31] = static_cast<uint32_t>(pos);
      codes[j & 31] = code;
      hash = HashStep(hash, code);
      if (j >= k) hash -= codes[(j - k) & 31] * leaving_weight;
      pos += wide ? 2 : 1;
      if (j + 1 < k) continue;
      const int64_t p = static_cast<int64_t>(stretch.first) + j - k + 1;
      if (p > last) break;
      if (last_gone < j - k + 1) fn(p, starts[(j - k + 1) & 31], static_cast<uint32_t>(pos), hash);
    }
  }
}

// Stretches of level `length` within those of the level below (`within`,
// or the whole text when it is null): pieces are counted only inside them,
// since a piece of a keyword lies inside a stretch of every lower level.
std::vector<Stretch> FindStretches(const CharList& chars, int length, const std::vector<Stretch>* within,
                                   std::vector<uint8_t>& counters) {
  const int64_t n = static_cast<int64_t>(chars.size());
  std::vector<Stretch> stretches;
  if (n < length) return stretches;
  int bits = 12;
  while ((int64_t{1} << bits) < 2 * n && bits < 27) ++bits;
  counters.assign(std::size_t{1} << bits, 0);
  const auto counter = [&](uint64_t hash) -> uint8_t& { return counters[Mix(hash) >> (64 - bits)]; };
  const auto each_piece = [&](auto fn) {
    if (within) {
      ForEachRunIn(chars, *within, length, n - length, nullptr, fn);
    } else {
      ForEachRun(chars, length, n - length, fn);
    }
  };
  each_piece([&](int64_t, uint32_t, uint32_t, uint64_t hash) {
    uint8_t& c = counter(hash);
    if (c < kMinCount) ++c;
  });
  int64_t last_good = -2;
  each_piece([&](int64_t p, uint32_t begin, uint32_t, uint64_t hash) {
    if (counter(hash) < kMinCount) return;
    if (p == last_good + 1) {
      ++stretches.back().chars;
    } else {
      stretches.push_back({static_cast<uint32_t>(p), begin, static_cast<uint32_t>(length)});
    }
    last_good = p;
  });
  return stretches;
}

// Two-bit saturating counters indexed by a run's mixed hash: a run whose counter
// stays below three cannot be a keyword, so only the few runs that may
// repeat enter the exact table. On long runs nearly every run is unique, and
// this keeps the exact table, and the memory of a huge article, small.
class RepeatFilter {
 public:
  void Reset(std::size_t runs) {
    std::size_t size = 256;
    while (size < 2 * runs) size *= 2;
    counters_.assign(size / 4, 0);
    mask_ = size - 1;
  }
  void Add(uint64_t hash) {
    const std::size_t i = Mix(hash) & mask_;
    uint8_t& byte = counters_[i >> 2];
    const unsigned shift = (i & 3) * 2;
    if (((byte >> shift) & 3) < kMinCount) byte = static_cast<uint8_t>(byte + (1u << shift));
  }
  bool MayRepeat(uint64_t hash) const {
    const std::size_t i = Mix(hash) & mask_;
    return ((counters_[i >> 2] >> ((i & 3) * 2)) & 3) >= kMinCount;
  }

 private:
  std::vector<uint8_t> counters_;
  std::size_t mask_ = 0;
};

// The runs that may repeat, counted exactly: runs by hash in the open
// table, each hit checked byte for byte.
struct RunCount {
  uint64_t hash;
  uint32_t begin, length;  // bytes in the text
  uint32_t first;          // entry where it first stands
  uint32_t count;
  int32_t keyword;         // its place among this pass's keywords, -1 if none
};

class RunTable {
  // Whether a run of the table is the one at [begin, end). (Defined before
  // its callers, which need its type.)
  auto Is(uint64_t hash, uint32_t begin, uint32_t end) const {
    return [this, hash, begin, end](uint32_t run) {
      const RunCount& r = runs_[run];
      return r.hash == hash && r.length == end - begin &&
             std::memcmp(text_.data() + r.begin, text_.data() + begin, r.length) == 0;
    };
  }

 public:
  void Reset(std::string_view text) {
    text_ = text;
    index_.Reset();
    runs_.clear();
  }
  // The run at [begin, end), entered at entry `p` if it is new.
  RunCount& Enter(uint64_t hash, uint32_t begin, uint32_t end, uint32_t p) {
    const uint32_t r = index_.FindOrEnter(hash, Is(hash, begin, end),
                                          [this](uint32_t run) { return runs_[run].hash; });
    if (r == runs_.size()) runs_.push_back({hash, begin, end - begin, p, 0, -1});
    return runs_[r];
  }
  const RunCount* Find(uint64_t hash, uint32_t begin, uint32_t end) const {
    const uint32_t r = index_.Find(hash, Is(hash, begin, end));
    return r == OpenTable::kNone ? nullptr : &runs_[r];
  }
  std::vector<RunCount>& runs() { return runs_; }

 private:
  std::string_view text_;
  OpenTable index_;
  std::vector<RunCount> runs_;
};

// Memory the sixteen passes of one extraction share.
//
// The passes blank keywords without rebuilding the text: the character list
// stays as built from the keyword text, and a blanked run is a mark over its
// entries. A run of the text as it stands is then a run of entries none of
// which is a space or blanked, in the same order; a blanked run stands for
// the one space that replaces it. The text as it stands is built once, after
// the last pass.
struct PassScratch {
  RepeatFilter filter;
  RunTable table;
  std::vector<uint32_t> keyword_runs;
  std::vector<std::pair<uint32_t, uint32_t>> occurrences;  // keyword, entry
  std::vector<std::pair<uint32_t, uint32_t>> sorted;
  std::vector<std::pair<uint32_t, uint32_t>> places;  // entry, table run, when one sweep does
  Bits gone;                     // entries of blanked runs
  Bits run_starts;               // the first entry of each blanked run
  int64_t entries = 0;           // of the text as it stands
  std::vector<Stretch> stretches[kLevelCount];
};

// One pass over runs of `k` characters: counts, enters and blanks. Returns
// whether it blanked anything.
bool RunPass(Session& s, int k, PassScratch& scratch, std::size_t one_sweep_runs) {
  const CharList& chars = s.CharArray;
  const std::string_view text = chars.text();
  const int64_t n = static_cast<int64_t>(chars.size());
  if (scratch.entries - k < 1) return false;  // no candidate starts
  Bits& gone = scratch.gone;

  // The last candidate counts for nothing: only candidates before it count.
  // No candidate ends on the last entry of the text as it stands: the last
  // entry unless blanked, when the text ends with the space of its run.
  int64_t last_candidate = -1;
  int run = 0;
  for (int64_t i = gone.Get(n - 1) ? n - 1 : n - 2; i >= 0; --i) {
    if (gone.Get(i) || chars[i] == " ") {
      run = 0;
    } else if (++run == k) {
      last_candidate = i;
      break;
    }
  }
  if (last_candidate < 0) return false;

  // 1. Count the candidates before the last, exactly. Where the stretches
  //    hold no more than a few million runs, one sweep counts every run in
  //    the exact table and notes where each stands, for the blanking. On
  //    more, a first sweep fills the repeat filter so that only the runs
  //    that may repeat enter the table, and the blanking sweeps again.
  const std::vector<Stretch>& stretches = scratch.stretches[LevelFor(k)];
  std::size_t runs_in_stretches = 0;
  for (const Stretch& stretch : stretches) {
    if (static_cast<int>(stretch.chars) >= k) runs_in_stretches += stretch.chars - k + 1;
  }
  const bool one_sweep = runs_in_stretches <= one_sweep_runs;
  RepeatFilter& filter = scratch.filter;
  RunTable& table = scratch.table;
  table.Reset(text);
  std::vector<std::pair<uint32_t, uint32_t>>& places = scratch.places;  // entry, table run
  places.clear();
  uint32_t seen = 0;
  if (one_sweep) {
    ForEachRunIn(chars, stretches, k, n - k, &gone, [&](int64_t p, uint32_t begin, uint32_t end, uint64_t hash) {
      if ((++seen & (kPumpEvery - 1)) == 0) s.PumpEvents();
      // After the last candidate the table is complete: the runs there are
      // only looked up, for the blanking.
      const RunCount* r = nullptr;
      if (p < last_candidate) {
        RunCount& entered = table.Enter(hash, begin, end, static_cast<uint32_t>(p));
        ++entered.count;
        r = &entered;
      } else {
        r = table.Find(hash, begin, end);
      }
      if (r) places.emplace_back(static_cast<uint32_t>(p), static_cast<uint32_t>(r - table.runs().data()));
    });
  } else {
    filter.Reset(static_cast<std::size_t>(last_candidate));
    ForEachRunIn(chars, stretches, k, last_candidate - 1, &gone,
                 [&](int64_t, uint32_t, uint32_t, uint64_t hash) { filter.Add(hash); });
    ForEachRunIn(chars, stretches, k, last_candidate - 1, &gone,
                 [&](int64_t p, uint32_t begin, uint32_t end, uint64_t hash) {
                   if ((++seen & (kPumpEvery - 1)) == 0) s.PumpEvents();
                   if (filter.MayRepeat(hash)) ++table.Enter(hash, begin, end, static_cast<uint32_t>(p)).count;
                 });
  }

  // 2. Enter the keywords in order of first occurrence.
  std::vector<uint32_t>& keyword_runs = scratch.keyword_runs;
  keyword_runs.clear();
  for (uint32_t r = 0; r < table.runs().size(); ++r) {
    if (table.runs()[r].count >= kMinCount) keyword_runs.push_back(r);
  }
  if (keyword_runs.empty()) return false;
  std::sort(keyword_runs.begin(), keyword_runs.end(),
            [&](uint32_t a, uint32_t b) { return table.runs()[a].first < table.runs()[b].first; });
  for (std::size_t kw = 0; kw < keyword_runs.size(); ++kw) {
    RunCount& r = table.runs()[keyword_runs[kw]];
    r.keyword = static_cast<int32_t>(kw);
    const int64_t row = AppendRow(s.KeywordTable, Text(text.substr(r.begin, r.length)));
    SetCount(s.KeywordTable, row, kKeywordWeight, r.count);
    s.PumpEvents();
  }

  // 3. Blank them. The occurrences are the runs equal to a keyword, the
  //    last candidate and the final run (which the text search covers
  //    though no candidate does) included, grouped by keyword in the order
  //    the keywords were found and left to right within each.
  std::vector<std::pair<uint32_t, uint32_t>>& occurrences = scratch.occurrences;
  occurrences.clear();
  std::vector<uint32_t> per_keyword(keyword_runs.size() + 1, 0);
  const auto note = [&](uint32_t p, const RunCount* r) {
    if (r == nullptr || r->keyword < 0) return;
    occurrences.emplace_back(static_cast<uint32_t>(r->keyword), p);
    ++per_keyword[r->keyword + 1];
  };
  if (one_sweep) {
    for (const auto& [p, r] : places) note(p, &table.runs()[r]);
  } else {
    ForEachRunIn(chars, stretches, k, n - k, &gone, [&](int64_t p, uint32_t begin, uint32_t end, uint64_t hash) {
      if (p < last_candidate && !filter.MayRepeat(hash)) return;
      note(static_cast<uint32_t>(p), table.Find(hash, begin, end));
    });
  }
  for (std::size_t kw = 1; kw < per_keyword.size(); ++kw) per_keyword[kw] += per_keyword[kw - 1];
  std::vector<std::pair<uint32_t, uint32_t>>& sorted = scratch.sorted;
  sorted.resize(occurrences.size());
  for (const auto& occurrence : occurrences) sorted[per_keyword[occurrence.first]++] = occurrence;

  int64_t blanked = 0;
  uint32_t keyword = UINT32_MAX;
  int64_t resume = 0;  // the text search goes on after its own match
  for (const auto& [kw, p] : sorted) {
    if (kw != keyword) keyword = kw, resume = 0;
    if (p < resume || gone.AnyIn(p, p + k)) continue;  // destroyed by a keyword blanked before
    for (uint32_t i = p; i < p + static_cast<uint32_t>(k); ++i) gone.Set(i);
    scratch.run_starts.Set(p);
    ++blanked;
    resume = p + k;
  }
  scratch.entries -= blanked * (k - 1);
  return true;
}

// The text as it stands after the passes: each blanked run one space.
Text BlankedText(const CharList& chars, const PassScratch& scratch) {
  const std::string_view text = chars.text();
  const std::size_t n = chars.size();
  Text out;
  out.reserve(text.size());
  std::size_t copied = 0;  // bytes taken over so far
  scratch.run_starts.ForEachSet([&](std::size_t i) {
    out.append(text, copied, chars.start(i) - copied);
    out += ' ';
    std::size_t end = i + 1;  // the run goes on to the next run or kept entry
    while (end < n && scratch.gone.Get(end) && !scratch.run_starts.Get(end)) ++end;
    copied = end < n ? chars.start(end) : text.size();
  });
  out.append(text, copied, text.size() - copied);
  return out;
}

// The keyword groups: the distinct case-folded keyword texts, numbered in
// the order of the rows that first hold them and found by their bytes. The
// texts are views into the caller's strings, which must outlive the groups.
class KeywordGroups {
  // Whether a group's text is `text`. (Defined before its callers, which
  // need its type.)
  auto Is(uint64_t hash, std::string_view text) const {
    return [this, hash, text](uint32_t g) { return groups_[g].hash == hash && groups_[g].text == text; };
  }

 public:
  // The group of `folded`, entered if it is new.
  uint32_t Enter(std::string_view folded) {
    const uint64_t hash = HashBytes(folded);
    const uint32_t group =
        index_.FindOrEnter(hash, Is(hash, folded), [this](uint32_t g) { return groups_[g].hash; });
    if (group == groups_.size()) {
      groups_.push_back({hash, folded});
      longest_ = std::max(longest_, folded.size());
    }
    return group;
  }

  std::size_t size() const { return groups_.size(); }

  // The longest text, in bytes: no longer piece can be a group.
  std::size_t longest() const { return longest_; }

  // The group whose text is `piece`, or OpenTable::kNone.
  uint32_t Find(std::string_view piece) const {
    const uint64_t hash = HashBytes(piece);
    return index_.Find(hash, Is(hash, piece));
  }

 private:
  struct Group {
    uint64_t hash;
    std::string_view text;
  };
  OpenTable index_;
  std::vector<Group> groups_;
  std::size_t longest_ = 0;
};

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
    folded[r] = originals[r];
    FoldCase(folded[r]);
  }
  KeywordGroups groups;
  std::vector<uint32_t> group_of_row(static_cast<std::size_t>(rows));
  for (int64_t r = 0; r < rows; ++r) group_of_row[r] = groups.Enter(folded[r]);

  // The rows whose text holds a keyword group somewhere, at a character
  // start; a row is indexed again whenever the merge changes its text.
  // Entries may go stale; every hit is confirmed with the search itself.
  std::vector<std::vector<uint32_t>> containers(groups.size());
  Text text;
  std::vector<std::size_t> bounds;
  const auto index_row = [&](int64_t b) {
    text.assign(GetCell(table, b, kKeywordText));
    FoldCase(text);
    bounds.clear();
    for (std::size_t p = 0; p < text.size(); p += CharWidthAt(text, p)) bounds.push_back(p);
    bounds.push_back(text.size());
    // Every piece from one character start to a later one, up to the
    // longest group.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
      for (std::size_t j = i + 1; j < bounds.size() && bounds[j] - bounds[i] <= groups.longest(); ++j) {
        const uint32_t group = groups.Find(std::string_view(text).substr(bounds[i], bounds[j] - bounds[i]));
        if (group == OpenTable::kNone) continue;
        std::vector<uint32_t>& list = containers[group];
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

void ExtractChineseKeywords(Session& s, std::size_t one_sweep_runs) {
  ClearRows(s.KeywordTable);
  int64_t last_pass_chars = 0;
  // The passes read the text from CharArray alone: WorkText, built from the
  // same text, is let go meanwhile, so a huge article is not held twice.
  Text().swap(s.WorkText);
  PassScratch scratch;
  scratch.entries = static_cast<int64_t>(s.CharArray.size());
  scratch.gone.Reset(s.CharArray.size());
  scratch.run_starts.Reset(s.CharArray.size());
  {
    std::vector<uint8_t> counters;
    for (int level = 0; level < kLevelCount; ++level) {
      scratch.stretches[level] = FindStretches(s.CharArray, kStretchLevels[level],
                                               level > 0 ? &scratch.stretches[level - 1] : nullptr, counters);
    }
  }
  bool blanked = false;
  for (int pass = 1; pass <= kPasses; ++pass) {
    const int k = kLongestRun + 1 - pass;
    if (pass == kPasses) last_pass_chars = scratch.entries;
    blanked |= RunPass(s, k, scratch, one_sweep_runs);
    // Progress: 6%, 12%, ... 100%.
    const int percent = IntFloor(static_cast<double>(pass) / kPasses * 100);
    s.fields.Replace(Field::kStatusLabel, NumberToText(percent) + "%");
    s.PumpEvents();
  }
  if (blanked) {
    s.WorkText = BlankedText(s.CharArray, scratch);
    s.CharArray = CharList();
    BuildCharArray(s);
  } else {
    s.WorkText.assign(s.CharArray.text());
  }
  scratch = PassScratch();  // the passes' tables go before the merge builds its own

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
