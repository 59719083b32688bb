#include "engine/selection/selection.h"

#include <string_view>
#include <vector>

#include "engine/session/length_entries.h"
#include "engine/text/number_text.h"
#include "engine/text/replace.h"
#include "engine/text/scan.h"

namespace qilvo::engine {
namespace {

constexpr int kScoringKeywords = 6;  // only the six heaviest keywords score
constexpr double kOrderBase = 999999;

// Chinese shape penalties: a numeral or list mark among the first four bytes
// marks a list item or a labelled line; some words and a final question
// mark make a question. Divisors multiply when several tests hold.
struct Penalty {
  std::string_view needle;
  bool in_prefix;  // tested in the first four bytes, else in the whole sentence
  double divisor;
  PenaltyKind kind;
};
constexpr Penalty kChinesePenalties[] = {
    {"\xD2\xBB", true, 3, PenaltyKind::kNumeral},                // 1: 一
    {"\xB6\xFE", true, 3, PenaltyKind::kNumeral},                // 2: 二
    {"\xC8\xFD", true, 3, PenaltyKind::kNumeral},                // 3: 三
    {"\xCB\xC4", true, 3, PenaltyKind::kNumeral},                // 4: 四
    {"\xCE\xE5", true, 3, PenaltyKind::kNumeral},                // 5: 五
    {"\xC1\xF9", true, 3, PenaltyKind::kNumeral},                // 6: 六
    {"\xC6\xDF", true, 3, PenaltyKind::kNumeral},                // 7: 七
    {"\xB0\xCB", true, 3, PenaltyKind::kNumeral},                // 8: 八
    {"\xBE\xC5", true, 3, PenaltyKind::kNumeral},                // 9: 九
    {"\xCA\xAE", true, 3, PenaltyKind::kNumeral},                // 10: 十
    {"\xA1\xA2", true, 3, PenaltyKind::kListMark},               // 11: 、
    {"\xA3\xBA", true, 2, PenaltyKind::kColon},                  // 12: ：
    {"\xCA\xC7\xB7\xF1", false, 2, PenaltyKind::kQuestionWord},    // 13: 是否
    {"\xC8\xE7\xBA\xCE", false, 2, PenaltyKind::kQuestionWord},    // 14: 如何
    {"\xBB\xE1\xB2\xBB\xBB\xE1", false, 2, PenaltyKind::kQuestionWord},  // 15: 会不会
};
// A sentence ending in a question mark is divided by 5.
constexpr Penalty kChineseQuestion = {"\xA3\xBF", false, 5, PenaltyKind::kQuestionMark};  // ？
constexpr Penalty kEnglishQuestion = {"?", false, 5, PenaltyKind::kQuestionMark};
constexpr int64_t kPrefixBytes = 4;

// The summary shows no quotation marks, and a semicolon ends its sentence.
constexpr ReplacePair kSummaryCleanup[] = {
    {"\xA1\xB0", ""},          // 1: “
    {"\xA1\xB1", ""},          // 2: ”
    {"\x22", ""},              // 3: "
    {"\xA3\xBB", "\xA1\xA3"},  // 4: ； -> 。
};

// How the taken sentences are joined into the summary. Chinese needs no
// separator. An English sentence that opened a paragraph has lost its line
// break (the marking made it the full stop of the sentence before), and
// would stand glued to whatever comes before it in the summary: one space
// goes between two sentences wherever neither brings white space of its own.
// The one exception is a decimal point that the marking took for a sentence
// end ("$4.5 million" cut after "$4."): where two sentences stood next to
// each other in the article (consecutive ordinals) and a full stop between
// two digits joins them, the halves go back together as the article had them.
enum class Joining { kTouching, kSpaced };

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `next` needs a space before it, after `summary` (both not empty);
// `adjacent`: the last sentence of `summary` stood right before `next`.
bool NeedsSpace(std::string_view summary, std::string_view next, bool adjacent) {
  if (IsAsciiSpace(summary.back()) || IsAsciiSpace(next.front())) return false;
  const bool decimal_point = adjacent && summary.size() >= 2 && summary.back() == '.' &&
                             IsAsciiDigit(summary[summary.size() - 2]) && IsAsciiDigit(next.front());
  return !decimal_point;
}

// The selected length entry, or none (-1, or an index out of range).
const LengthEntry* SelectedEntry(const Session& s) {
  const int index = s.fields.LengthIndex();
  return index >= 0 && index < kLengthEntryCount ? &kLengthEntries[index] : nullptr;
}

// The explanation note of sentence row `row`, when the run records one.
SentenceNote* NoteOf(Session& s, int64_t row) {
  return s.explanation ? s.explanation->Note(ParseInt(GetCell(s.SentenceTable, row, kSentenceOrdinal))) : nullptr;
}

// Divides the stored score of sentence row `row`, through its text form.
void DivideScore(Session& s, int64_t row, const Penalty& penalty) {
  Table& table = s.SentenceTable;
  SetNumber(table, row, kSentenceScore, GetNumber(table, row, kSentenceScore) / penalty.divisor);
  if (SentenceNote* note = NoteOf(s, row)) note->penalties.push_back({penalty.kind, penalty.needle, penalty.divisor});
}

// Each of the six heaviest keywords found in a sentence adds its weight
// once. A missing keyword row reads as an empty keyword of weight 0.
//
// Which keyword a sentence holds is found for all sentences at once: the
// sentences are laid end to end, each closed by a NUL byte, and each keyword
// is sought through that text, the scan going on at the start of the
// sentence after each one found. That is one scan a keyword instead of one
// a sentence and keyword, with the same answers: no keyword or sentence
// holds a NUL (where one does, each sentence is searched by itself), so no
// match crosses from one sentence into the next; and a byte below 0x80 is
// followed by a character start, so the character starts of each sentence
// are its own. The weights are then added sentence by sentence, keyword by
// keyword, exactly as before.
void ScoreByKeywords(Session& s) {
  Table& sentences = s.SentenceTable;
  const int64_t count = RowCount(sentences);
  std::vector<uint8_t> holds(static_cast<std::size_t>(count) * kScoringKeywords, 0);
  bool any_nul = false;
  for (int j = 0; j < kScoringKeywords; ++j) {
    any_nul |= GetCell(s.KeywordTable, j, kKeywordText).find('\0') != Text::npos;
  }
  Text joined;
  std::vector<std::size_t> starts;  // of each sentence in `joined`, and its end
  if (!any_nul) {
    std::size_t bytes = 0;
    for (int64_t i = 0; i < count; ++i) bytes += GetCell(sentences, i, kSentenceText).size() + 1;
    joined.reserve(bytes);
    starts.reserve(static_cast<std::size_t>(count) + 1);
    for (int64_t i = 0; i < count && !any_nul; ++i) {
      const Text& sentence = GetCell(sentences, i, kSentenceText);
      any_nul = sentence.find('\0') != Text::npos;
      starts.push_back(joined.size());
      joined.append(sentence);
      joined.push_back('\0');
    }
    starts.push_back(joined.size());
  }
  for (int j = 0; j < kScoringKeywords; ++j) {
    const Text& keyword = GetCell(s.KeywordTable, j, kKeywordText);
    for (int64_t i = 0; i < count;) {
      if (any_nul || keyword.empty()) {
        holds[static_cast<std::size_t>(i) * kScoringKeywords + j] =
            FindFirst(GetCell(sentences, i, kSentenceText), keyword) != -1;
        ++i;
        continue;
      }
      const std::size_t from = starts[static_cast<std::size_t>(i)];
      const int64_t found = FindFirst(std::string_view(joined).substr(from), keyword);
      if (found == -1) break;
      const std::size_t at = from + static_cast<std::size_t>(found - 1);
      while (starts[static_cast<std::size_t>(i) + 1] <= at) ++i;
      holds[static_cast<std::size_t>(i) * kScoringKeywords + j] = 1;
      ++i;
    }
  }
  for (int64_t i = 0; i < count; ++i) {
    for (int j = 0; j < kScoringKeywords; ++j) {
      if (!holds[static_cast<std::size_t>(i) * kScoringKeywords + j]) continue;
      const double score = GetNumber(sentences, i, kSentenceScore) +
                           GetNumber(s.KeywordTable, j, kKeywordWeight);
      SetNumber(sentences, i, kSentenceScore, score);
      // A missing row is an empty keyword, found in any sentence, adding 0.
      if (j >= RowCount(s.KeywordTable)) continue;
      if (SentenceNote* note = NoteOf(s, i)) note->keyword_rows.push_back(j);
    }
  }
  if (s.explanation) {
    for (int j = 0; j < kScoringKeywords && j < RowCount(s.KeywordTable); ++j) {
      s.explanation->scoring_keywords.push_back(GetCell(s.KeywordTable, j, kKeywordText));
    }
  }
}

// Records each sentence's score, rank and fate as the ranking and the scan
// left them, and its text as the summary shows it.
void ExplainRanking(Session& s, int64_t bound, int64_t count, int64_t stop) {
  s.explanation->bound = bound;
  if (stop >= 0) s.explanation->stop_ordinal = ParseInt(GetCell(s.SentenceTable, stop, kSentenceOrdinal));
  for (int64_t i = 0; i < RowCount(s.SentenceTable); ++i) {
    SentenceNote* note = NoteOf(s, i);
    if (!note) continue;
    note->shown = ApplyReplacements(GetCell(s.SentenceTable, i, kSentenceText), kSummaryCleanup);
    note->score = GetNumber(s.SentenceTable, i, kSentenceScore);
    note->rank_key = ParseInt(GetCell(s.SentenceTable, i, kSentenceScore));
    note->rank = i + 1;
    note->fate = i < count ? Fate::kTaken : i == stop ? Fate::kPassedBound : Fate::kBelowStop;
  }
}

// Ranks by the integer part of the score, takes sentences while the running
// length stays within `bound` bytes (at least one), and writes them into
// SummaryBox in article order, joined as `joining` says. The bound measures
// the sentences alone: the spaces of a spaced join never change which
// sentences are taken, and may carry the summary a few bytes past it.
void TakeAndShow(Session& s, int64_t bound, Joining joining) {
  Table& sentences = s.SentenceTable;
  SortRowsByKey(sentences);

  // The scan stops at the first sentence that would pass the bound; no
  // later, shorter one is tried.
  int64_t count = 0;
  int64_t running = 0;
  int64_t stop = -1;  // the row that would have passed the bound
  for (int64_t i = 0; i < RowCount(sentences); ++i) {
    ++count;
    const int64_t before = running;
    running += ByteLength(GetCell(sentences, i, kSentenceText));
    if (running > bound) {
      --count;
      stop = i;
      if (s.explanation) {
        if (SentenceNote* note = NoteOf(s, i)) note->bytes_left = bound - before;
      }
      break;
    }
  }
  if (count == 0) count = 1;
  if (s.explanation) ExplainRanking(s, bound, count, stop);

  // Order keys 999999 - ordinal put the taken sentences back in article order.
  Table& picks = s.PickTable;
  ClearRows(picks);
  for (int64_t k = 0; k < count; ++k) {
    const int64_t row = AppendRow(picks, GetCell(sentences, k, kSentenceText));
    SetNumber(picks, row, kPickOrderKey, kOrderBase - GetNumber(sentences, k, kSentenceOrdinal));
  }
  SortRowsByKey(picks);

  // Joined before the quotation marks go, so a sentence that ends in a
  // closing quote is set apart from the next one as well.
  Text summary;
  double last_key = 0;  // order key of the last sentence in `summary`
  for (int64_t r = 0; r < RowCount(picks); ++r) {
    const Text& sentence = GetCell(picks, r, kPickText);
    if (sentence.empty()) continue;
    const double key = GetNumber(picks, r, kPickOrderKey);
    if (joining == Joining::kSpaced && !summary.empty() && NeedsSpace(summary, sentence, last_key - key == 1)) {
      summary += ' ';
    }
    summary += sentence;
    last_key = key;
  }
  s.fields.Replace(Field::kSummaryBox, ApplyReplacements(std::move(summary), kSummaryCleanup));
}

}  // namespace

void SelectChineseSentences(Session& s) {
  ScoreByKeywords(s);

  // Shape penalties.
  Table& sentences = s.SentenceTable;
  for (int64_t i = 0; i < RowCount(sentences); ++i) {
    // The penalties change only the score cell: the text stays put.
    const std::string_view sentence = GetCell(sentences, i, kSentenceText);
    const Text prefix = LeftBytes(sentence, kPrefixBytes);
    for (const Penalty& penalty : kChinesePenalties) {
      if (FindFirst(penalty.in_prefix ? prefix : sentence, penalty.needle) != -1) DivideScore(s, i, penalty);
    }
    if (SameText(RightBytes(sentence, 2), kChineseQuestion.needle)) DivideScore(s, i, kChineseQuestion);
  }

  // The length entry gives characters; the bound is in bytes.
  const LengthEntry* entry = SelectedEntry(s);
  TakeAndShow(s, 2 * static_cast<int64_t>(entry ? entry->characters : kUnselectedChineseCharacters),
              Joining::kTouching);
}

void SelectEnglishSentences(Session& s) {
  ScoreByKeywords(s);

  // A question is marked down.
  Table& sentences = s.SentenceTable;
  for (int64_t i = 0; i < RowCount(sentences); ++i) {
    if (SameText(RightBytes(GetCell(sentences, i, kSentenceText), 1), kEnglishQuestion.needle)) {
      DivideScore(s, i, kEnglishQuestion);
    }
  }

  // The length entry gives bytes directly, twice the Chinese figures.
  const LengthEntry* entry = SelectedEntry(s);
  TakeAndShow(s, entry ? entry->english_bytes : kUnselectedEnglishBytes, Joining::kSpaced);
}

}  // namespace qilvo::engine
