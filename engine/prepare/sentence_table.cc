#include "engine/prepare/sentence_table.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/base/hash.h"
#include "engine/text/replace.h"
#include "engine/text/scan.h"

namespace qilvo::engine {
namespace {

constexpr int64_t kMinSentenceBytes = 14;  // shorter pieces are not sentences

constexpr std::string_view kOpenFullBracket = "\xA3\xA8";   // （
constexpr std::string_view kCloseFullBracket = "\xA3\xA9";  // ）
constexpr std::string_view kFullComma = "\xA3\xAC";         // ，

// Cuts the row's first aside out, the text from `open` through the first
// `close`, building the new text in `cut`. A row whose closing bracket is
// missing, or comes only before the opening one, is left as it is, so no
// text is lost or doubled. A row without the bracket's first byte anywhere
// is passed over at once. True when an aside was cut: a row left as it is
// stays so however often this is tried again.
bool RemoveAside(Table& table, int64_t row, std::string_view open, std::string_view close, Text& cut) {
  const std::string_view t = GetCell(table, row, kSentenceText);
  if (t.find(open[0]) == std::string_view::npos) return false;
  const int64_t p = FindFirst(t, open);
  if (p == -1) return false;
  const int64_t q = FindFirst(t, close);
  if (q <= p) return false;
  cut.assign(t.substr(0, static_cast<std::size_t>(p - 1)));
  cut.append(t.substr(static_cast<std::size_t>(q - 1) + close.size()));
  SetCell(table, row, kSentenceText, cut);  // never longer: written in its own place
  return true;
}

// Cuts the row up to the second byte after its first `comma`, when that
// comma lies wholly within the first `within` bytes: a short leading clause
// ("据报道，", "In London, ") says little on its own.
void CutLeadingClause(Table& table, int64_t row, std::string_view comma, int64_t within) {
  const std::string_view t = GetCell(table, row, kSentenceText);
  // The first comma of the first bytes is the row's first comma.
  const int64_t p = FindFirst(t.substr(0, static_cast<std::size_t>(within)), comma);
  if (p == -1) return;
  SetCell(table, row, kSentenceText, t.substr(std::min(t.size(), static_cast<std::size_t>(p) + 1)));
}

}  // namespace

void BuildSentenceTable(Session& s) {
  Table& table = s.SentenceTable;
  // Each row's score "1" and its ordinal, the row's place, are only
  // written in once something changes them or moves the rows: until the
  // sentences are scored, a row takes one cell.
  table.NumberRows(kSentenceScore, "1", kSentenceOrdinal);
  // The table keeps the marked article and its rows point into it: the
  // sentences are not copied one by one.
  table.Adopt(std::move(s.WorkText));
  s.WorkText.clear();
  const std::string_view text = table.adopted();

  // 1. Cut at each mark that starts a character. A mark is never seen across
  //    two characters, which would cut both of them in half. The text after
  //    the last mark makes no row.
  std::vector<std::pair<uint32_t, uint32_t>> pieces;
  SplitAtCharStarts(text, kSentenceMark, &pieces);
  pieces.pop_back();
  // 2. Pieces of 14 bytes or more become rows: score "1", ordinal = rows so far.
  std::size_t rows = 0;
  for (const auto& [begin, end] : pieces) rows += end - begin >= kMinSentenceBytes;
  table.ReserveRows(rows);
  for (const auto& [begin, end] : pieces) {
    if (end - begin < kMinSentenceBytes) continue;
    const int64_t row = AppendRow(table, {});
    table.SetCellToAdopted(row, kSentenceText, begin, end - begin);
  }
  // The pieces go before the hashes come: on a huge article they are
  // millions.
  std::vector<std::pair<uint32_t, uint32_t>>().swap(pieces);

  // 3. A sentence that repeats an earlier one, byte for byte, is blanked; it
  //    keeps its row, score and ordinal. Rows are sorted by a hash of their
  //    text, earlier rows first among equal hashes, so each row need only be
  //    compared with the rows of its own hash before it. Half the hash and
  //    the row share one word: rows equal but for the other half are only
  //    compared in vain, and the word takes half the memory of a pair.
  const auto count = static_cast<uint32_t>(RowCount(table));
  if (s.explanation) s.explanation->sentences.assign(count, SentenceNote{});
  std::vector<uint64_t> by_hash(count);
  for (uint32_t r = 0; r < count; ++r) {
    by_hash[r] = (HashBytes(GetCell(table, r, kSentenceText)) & ~uint64_t{0xFFFFFFFF}) | r;
  }
  std::sort(by_hash.begin(), by_hash.end());
  const auto hash_of = [&](std::size_t i) { return by_hash[i] >> 32; };
  const auto row_of = [&](std::size_t i) { return static_cast<uint32_t>(by_hash[i]); };
  for (std::size_t i = 0; i < by_hash.size();) {
    std::size_t j = i + 1;
    while (j < by_hash.size() && hash_of(j) == hash_of(i)) ++j;
    for (std::size_t later = i + 1; later < j; ++later) {
      const std::string_view text_later = GetCell(table, row_of(later), kSentenceText);
      for (std::size_t earlier = i; earlier < later; ++earlier) {
        const std::string_view first = GetCell(table, row_of(earlier), kSentenceText);
        if (first.empty() || first != text_later) continue;
        if (s.explanation) s.explanation->Note(row_of(later) + 1)->repeat_of = row_of(earlier) + 1;
        SetCell(table, row_of(later), kSentenceText, {});
        break;
      }
    }
    i = j;
  }
}

void TrimSentenceRows(Session& s, Language language) {
  Table& table = s.SentenceTable;
  Text cut;
  for (int64_t row = 0; row < RowCount(table); ++row) {
    if (language == Language::kChinese) {
      // Up to two full-width asides （…）.
      for (int n = 0; n < 2;) n = RemoveAside(table, row, kOpenFullBracket, kCloseFullBracket, cut) ? n + 1 : 2;
    }
    // Up to four half-width asides (…).
    for (int n = 0; n < 4;) n = RemoveAside(table, row, "(", ")", cut) ? n + 1 : 4;
    if (language == Language::kChinese) {
      CutLeadingClause(table, row, kFullComma, 10);
    } else {
      CutLeadingClause(table, row, ",", 20);
    }
  }
}

void RejoinSentences(Session& s) {
  const Table& table = s.SentenceTable;
  std::size_t total = 0;
  for (int64_t row = 0; row < RowCount(table); ++row) total += GetCell(table, row, kSentenceText).size();
  Text joined;
  joined.reserve(total);
  for (int64_t row = 0; row < RowCount(table); ++row) joined += GetCell(table, row, kSentenceText);
  // The marks go in place: the joined text is not held twice.
  static constexpr ReplacePair kDropMarks[] = {{kSentenceMark, ""}};
  static const ReplacementPlan kPlan(kDropMarks);
  s.WorkText = kPlan.Apply(std::move(joined));
}

}  // namespace qilvo::engine
