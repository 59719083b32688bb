#include "engine/selection/selection.h"

#include <iterator>
#include <string_view>
#include <vector>

#include "engine/session/length_entries.h"
#include "engine/text/number_text.h"
#include "engine/text/replace.h"
#include "engine/text/scan.h"

namespace qilvo::engine {
namespace {

constexpr int kScoringKeywords = 6;  // only the six heaviest keywords score
// The most bytes of sentences JoinedSentences lays end to end.
constexpr std::size_t kMostJoinedBytes = std::size_t{4} << 20;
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

// The needles sought in a sentence's first bytes are single characters of two
// bytes of 0x80 or more, which no letter folds into: HoldsInPrefix may
// compare them byte for byte.
constexpr bool PrefixNeedlesAreWideCharacters() {
  for (const Penalty& penalty : kChinesePenalties) {
    if (!penalty.in_prefix) continue;
    if (penalty.needle.size() != 2 || static_cast<unsigned char>(penalty.needle[0]) < 0x80 ||
        static_cast<unsigned char>(penalty.needle[1]) < 0x80) {
      return false;
    }
  }
  return true;
}
static_assert(PrefixNeedlesAreWideCharacters());

// FindFirst(prefix, needle) != -1 for a prefix of a few bytes and a needle
// of those above, without the set-up of a search.
bool HoldsInPrefix(std::string_view prefix, std::string_view needle) {
  for (std::size_t p = 0; p + 2 <= prefix.size(); p += IsLeadByte(prefix[p]) ? 2 : 1) {
    if (prefix[p] == needle[0] && prefix[p + 1] == needle[1]) return true;
  }
  return false;
}

// The summary shows no quotation marks, and a semicolon ends its sentence.
constexpr ReplacePair kSummaryCleanupSteps[] = {
    {"\xA1\xB0", ""},          // 1: “
    {"\xA1\xB1", ""},          // 2: ”
    {"\x22", ""},              // 3: "
    {"\xA3\xBB", "\xA1\xA3"},  // 4: ； -> 。
};
const ReplacementPlan& SummaryCleanup() {
  static const ReplacementPlan kPlan(kSummaryCleanupSteps);
  return kPlan;
}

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

// The sentences of the table searched all at once: laid end to end, each
// closed by a NUL byte, a text is sought through them with one scan that
// goes on at the start of the sentence after each one found, instead of one
// scan a sentence. The answers are FindFirst's on each sentence: no sought
// text or sentence holds a NUL (where one does, each sentence is searched by
// itself), so no match crosses from one sentence into the next; and a byte
// below 0x80 is followed by a character start, so the character starts of
// each sentence are its own. The sentence texts must stay put meanwhile.
// The sentences of a huge article are not held twice: beyond a few
// megabytes each is searched by itself.
class JoinedSentences {
 public:
  explicit JoinedSentences(const Table& sentences) : sentences_(sentences), count_(RowCount(sentences)) {
    std::size_t bytes = 0;
    for (int64_t i = 0; i < count_; ++i) bytes += GetCell(sentences, i, kSentenceText).size() + 1;
    by_sentence_ = bytes > kMostJoinedBytes;
    if (by_sentence_) return;
    joined_.reserve(bytes);
    starts_.reserve(static_cast<std::size_t>(count_) + 1);
    for (int64_t i = 0; i < count_ && !by_sentence_; ++i) {
      const std::string_view sentence = GetCell(sentences, i, kSentenceText);
      by_sentence_ = sentence.find('\0') != std::string_view::npos;
      starts_.push_back(joined_.size());
      joined_.append(sentence);
      joined_.push_back('\0');
    }
    starts_.push_back(joined_.size());
  }

  // Calls fn(i) for each sentence row i that holds `sought` (FindFirst is
  // not -1), in order.
  template <typename Fn>
  void ForEachHolding(std::string_view sought, Fn fn) const {
    if (by_sentence_ || sought.empty() || sought.find('\0') != std::string_view::npos) {
      for (int64_t i = 0; i < count_; ++i) {
        if (FindFirst(GetCell(sentences_, i, kSentenceText), sought) != -1) fn(i);
      }
      return;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(count_); ++i) {
      const std::size_t from = starts_[i];
      const int64_t found = FindFirst(std::string_view(joined_).substr(from), sought);
      if (found == -1) return;
      const std::size_t at = from + static_cast<std::size_t>(found - 1);
      while (starts_[i + 1] <= at) ++i;
      fn(static_cast<int64_t>(i));
    }
  }

 private:
  const Table& sentences_;
  int64_t count_;
  Text joined_;
  std::vector<std::size_t> starts_;  // of each sentence in joined_, and its end
  bool by_sentence_ = false;         // a sentence holds a NUL, or they are too many bytes
};

// Each of the six heaviest keywords found in a sentence adds its weight
// once. A missing keyword row reads as an empty keyword of weight 0. Which
// keywords each sentence holds is found first, a keyword at a time; the
// weights are then added sentence by sentence, keyword by keyword.
void ScoreByKeywords(Session& s, const JoinedSentences& joined) {
  Table& sentences = s.SentenceTable;
  const int64_t count = RowCount(sentences);
  std::vector<uint8_t> holds(static_cast<std::size_t>(count), 0);  // bit j: keyword j
  static_assert(kScoringKeywords <= 8);
  double weights[kScoringKeywords];  // read once: the keywords stay put meanwhile
  for (int j = 0; j < kScoringKeywords; ++j) {
    weights[j] = GetNumber(s.KeywordTable, j, kKeywordWeight);
    joined.ForEachHolding(GetCell(s.KeywordTable, j, kKeywordText),
                          [&](int64_t i) { holds[static_cast<std::size_t>(i)] |= static_cast<uint8_t>(1u << j); });
  }
  for (int64_t i = 0; i < count; ++i) {
    for (int j = 0; j < kScoringKeywords; ++j) {
      if (((holds[static_cast<std::size_t>(i)] >> j) & 1u) == 0) continue;
      const double score = GetNumber(sentences, i, kSentenceScore) + weights[j];
      SetNumber(sentences, i, kSentenceScore, score);
      // A missing row is an empty keyword, found in any sentence, adding 0.
      if (j >= RowCount(s.KeywordTable)) continue;
      if (SentenceNote* note = NoteOf(s, i)) note->keyword_rows.push_back(j);
    }
  }
  if (s.explanation) {
    for (int j = 0; j < kScoringKeywords && j < RowCount(s.KeywordTable); ++j) {
      s.explanation->scoring_keywords.emplace_back(GetCell(s.KeywordTable, j, kKeywordText));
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
    note->shown = SummaryCleanup().Apply(Text(GetCell(s.SentenceTable, i, kSentenceText)));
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
    const std::string_view sentence = GetCell(picks, r, kPickText);
    if (sentence.empty()) continue;
    const double key = GetNumber(picks, r, kPickOrderKey);
    if (joining == Joining::kSpaced && !summary.empty() && NeedsSpace(summary, sentence, last_key - key == 1)) {
      summary += ' ';
    }
    summary += sentence;
    last_key = key;
  }
  s.fields.Replace(Field::kSummaryBox, SummaryCleanup().Apply(std::move(summary)));
}

}  // namespace

void SelectChineseSentences(Session& s) {
  // The rows take their full width before the joined copy is made: on a
  // huge article the two would otherwise add up.
  s.SentenceTable.Widen();
  // Neither the scores nor the penalties change a sentence's text.
  const JoinedSentences joined(s.SentenceTable);
  ScoreByKeywords(s, joined);

  // Shape penalties: which hold for each sentence is found first, the
  // whole-sentence ones a needle at a time through all the sentences; the
  // divisors then apply sentence by sentence, in the penalties' order.
  Table& sentences = s.SentenceTable;
  constexpr std::size_t kPenalties = std::size(kChinesePenalties);
  static_assert(kPenalties <= 16);
  std::vector<uint16_t> holds(static_cast<std::size_t>(RowCount(sentences)), 0);  // bit k: penalty k
  for (std::size_t k = 0; k < kPenalties; ++k) {
    if (kChinesePenalties[k].in_prefix) continue;
    joined.ForEachHolding(kChinesePenalties[k].needle,
                          [&](int64_t i) { holds[static_cast<std::size_t>(i)] |= static_cast<uint16_t>(1u << k); });
  }
  for (int64_t i = 0; i < RowCount(sentences); ++i) {
    const std::string_view sentence = GetCell(sentences, i, kSentenceText);
    const std::string_view prefix = sentence.substr(0, kPrefixBytes);
    for (std::size_t k = 0; k < kPenalties; ++k) {
      const Penalty& penalty = kChinesePenalties[k];
      const bool held = penalty.in_prefix ? HoldsInPrefix(prefix, penalty.needle)
                                          : ((holds[static_cast<std::size_t>(i)] >> k) & 1u) != 0;
      if (held) DivideScore(s, i, penalty);
    }
    if (SameText(RightBytes(sentence, 2), kChineseQuestion.needle)) DivideScore(s, i, kChineseQuestion);
  }

  // The length entry gives characters; the bound is in bytes.
  const LengthEntry* entry = SelectedEntry(s);
  TakeAndShow(s, 2 * static_cast<int64_t>(entry ? entry->characters : kUnselectedChineseCharacters),
              Joining::kTouching);
}

void SelectEnglishSentences(Session& s) {
  s.SentenceTable.Widen();  // before the joined copy, as above
  ScoreByKeywords(s, JoinedSentences(s.SentenceTable));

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
