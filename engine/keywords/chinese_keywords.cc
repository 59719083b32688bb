#include "engine/keywords/chinese_keywords.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/keywords/chinese_runs.h"
#include "engine/keywords/nested_keywords.h"
#include "engine/keywords/ranking.h"
#include "engine/text/number_text.h"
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
// article, sixteen times over. This file and those it draws on get the same
// results in time about linear in the article:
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
//  3. Nesting merge: see nested_keywords.cc.
//
// The runs and the stretches that can hold a keyword (which spare the long
// passes most of the text), the repeat filter and the run table are in
// chinese_runs.h. The literal forms live in tests/oracle;
// the differential tests in tests/keywords run both on random texts over a
// small alphabet and on the corpus articles and compare the tables and the
// blanked text.

namespace qilvo::engine {
namespace {

constexpr int kLongestRun = 17;  // characters, first pass
constexpr int kPasses = 16;      // down to runs of 2 characters

constexpr std::string_view kThis = "\xD5\xE2\xB8\xF6";  // 这个

// Lets the window breathe every so many steps of a long loop; PumpEvents
// itself is cheap, but calling it per character would still show.
constexpr uint32_t kPumpEvery = 1024;

// Memory the sixteen passes of one extraction share.
//
// The passes blank keywords without rebuilding the text: the character list
// stays as built from the keyword text, and a blanked run is a mark over its
// entries. A run of the text as it stands is then a run of entries none of
// which is a space or blanked, in the same order; a blanked run stands for
// the one space that replaces it. The text as it stands is built once, after
// the last pass.
//
// The keywords found are noted as places in that text, twelve bytes each,
// and enter the keyword table only after the last pass, when the passes'
// tables are gone: a huge article has millions of them.
struct FoundKeyword {
  uint32_t begin;  // its bytes in the list's text
  uint32_t count;
  uint8_t length;  // bytes: at most 17 characters of two
};

struct PassScratch {
  std::vector<FoundKeyword> found;  // in table order
  RepeatFilter filter;
  RunTable table;
  std::vector<uint32_t> keyword_runs;
  std::vector<std::pair<uint32_t, uint32_t>> occurrences;  // keyword, entry
  std::vector<uint32_t> sorted;  // the occurrences' entries, by keyword
  std::vector<std::pair<uint32_t, uint32_t>> places;  // entry, table run, when one sweep does
  EntryBits gone;        // entries of blanked runs
  EntryBits run_starts;  // the first entry of each blanked run
  int64_t entries = 0;   // of the text as it stands
  StretchSet stretches[kStretchLevelCount];
};

// One pass over runs of `k` characters: counts, enters and blanks. Returns
// whether it blanked anything.
bool RunPass(Session& s, int k, PassScratch& scratch, std::size_t one_sweep_runs) {
  const CharList& chars = s.CharArray;
  const std::string_view text = chars.text();
  const int64_t n = static_cast<int64_t>(chars.size());
  if (scratch.entries - k < 1) return false;  // no candidate starts
  EntryBits& gone = scratch.gone;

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
  const StretchSet& stretches = scratch.stretches[StretchLevelFor(k)];
  std::size_t runs_in_stretches = 0;
  stretches.ForEach([&](uint32_t, uint32_t stretch_chars) {
    if (static_cast<int>(stretch_chars) >= k) runs_in_stretches += stretch_chars - k + 1;
    return true;
  });
  const bool one_sweep = runs_in_stretches <= one_sweep_runs;
  RepeatFilter& filter = scratch.filter;
  RunTable& table = scratch.table;
  table.Reset(text);
  std::vector<std::pair<uint32_t, uint32_t>>& places = scratch.places;  // entry, table run
  places.clear();
  if (!one_sweep) places.shrink_to_fit();  // an earlier pass's places go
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
    if (table.runs()[r].count >= kKeywordMinCount) keyword_runs.push_back(r);
  }
  if (keyword_runs.empty()) return false;
  std::sort(keyword_runs.begin(), keyword_runs.end(),
            [&](uint32_t a, uint32_t b) { return table.runs()[a].first < table.runs()[b].first; });
  for (std::size_t kw = 0; kw < keyword_runs.size(); ++kw) {
    RunCount& r = table.runs()[keyword_runs[kw]];
    r.keyword = static_cast<int32_t>(kw);
    scratch.found.push_back({r.begin, r.count, static_cast<uint8_t>(r.length)});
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
  // Keyword kw's occurrences go to [per_keyword[kw], per_keyword[kw + 1]);
  // filling a slice moves its start up to the next one's, so afterwards
  // keyword kw's stand in [per_keyword[kw - 1], per_keyword[kw]).
  for (std::size_t kw = 1; kw < per_keyword.size(); ++kw) per_keyword[kw] += per_keyword[kw - 1];
  std::vector<uint32_t>& sorted = scratch.sorted;
  sorted.resize(occurrences.size());
  for (const auto& [kw, p] : occurrences) sorted[per_keyword[kw]++] = p;

  int64_t blanked = 0;
  for (std::size_t kw = 0; kw + 1 < per_keyword.size(); ++kw) {
    uint32_t resume = 0;  // the text search goes on after its own match
    for (uint32_t at = kw == 0 ? 0 : per_keyword[kw - 1]; at < per_keyword[kw]; ++at) {
      const uint32_t p = sorted[at];
      if (p < resume || gone.AnyIn(p, p + k)) continue;  // destroyed by a keyword blanked before
      for (uint32_t i = p; i < p + static_cast<uint32_t>(k); ++i) gone.Set(i);
      scratch.run_starts.Set(p);
      ++blanked;
      resume = p + k;
    }
  }
  scratch.entries -= blanked * (k - 1);
  return true;
}

// Enters the keywords the passes found into the table, in the order found,
// each with its count. The passes' tables go first: only the marks of the
// blanked runs are kept, for the text to be rebuilt.
void EnterFoundKeywords(Session& s, PassScratch& scratch) {
  std::vector<FoundKeyword> found = std::move(scratch.found);
  EntryBits gone = std::move(scratch.gone), run_starts = std::move(scratch.run_starts);
  scratch = PassScratch();
  scratch.gone = std::move(gone);
  scratch.run_starts = std::move(run_starts);
  const std::string_view text = s.CharArray.text();
  s.KeywordTable.ReserveRows(found.size());
  for (const FoundKeyword& keyword : found) {
    const int64_t row = AppendRow(s.KeywordTable, text.substr(keyword.begin, keyword.length));
    SetCount(s.KeywordTable, row, kKeywordWeight, keyword.count);
  }
}

// The text as it stands after the passes, each blanked run one space. It
// is written over the list's own text, which the list gives up: a run is
// never shorter than its space, so the writing never overtakes the reading.
Text BlankedText(CharList& chars, const PassScratch& scratch) {
  const std::size_t n = chars.size();
  Text text = chars.TakeText();
  char* const data = text.data();
  std::size_t written = 0, copied = 0;  // bytes written, and read so far
  const auto keep = [&](std::size_t up_to) {
    std::memmove(data + written, data + copied, up_to - copied);
    written += up_to - copied;
  };
  scratch.run_starts.ForEachSet([&](std::size_t i) {
    keep(chars.start(i));
    data[written++] = ' ';
    std::size_t end = i + 1;  // the run goes on to the next run or kept entry
    while (end < n && scratch.gone.Get(end) && !scratch.run_starts.Get(end)) ++end;
    copied = end < n ? chars.start(end) : text.size();
  });
  keep(text.size());
  text.resize(written);
  text.shrink_to_fit();  // the passes blank much of a long text
  return text;
}

}  // namespace

void BuildCharArray(Session& s) { s.CharArray.Build(s.WorkText); }

void ExtractChineseKeywords(Session& s, std::size_t one_sweep_runs, std::size_t counted_from_rows,
                            std::size_t batch_notes) {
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
    for (int level = 0; level < kStretchLevelCount; ++level) {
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
  EnterFoundKeywords(s, scratch);
  if (blanked) {
    s.WorkText = BlankedText(s.CharArray, scratch);
    // The list is rebuilt from the blanked text at the end: the merge does
    // not read it, and on a huge article it would only add to the merge's
    // own peak.
    s.CharArray = CharList();
  } else {
    s.WorkText.assign(s.CharArray.text());
  }
  scratch = PassScratch();  // the passes' tables go before the merge builds its own

  MergeNestedKeywords(s, counted_from_rows, batch_notes);
  // Keywords swallowed by the merge, and list-like ones, are dropped.
  DeleteRowsIf(s.KeywordTable, [](const Table& table, int64_t row) {
    const std::string_view keyword = GetCell(table, row, kKeywordText);
    return FindFirst(keyword, kEnumerationComma) != -1 || FindFirst(keyword, kThis) != -1;
  });
  s.PumpEvents();
  SortKeywordTable(s);
  ShowKeywordLine(s, std::max<int64_t>(last_pass_chars - 2, 0));
  if (blanked) BuildCharArray(s);
}

}  // namespace qilvo::engine
