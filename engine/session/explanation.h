// engine/session/explanation.h: what a run records about each sentence
// when asked to explain itself. The stages write it while they work, from
// the very values they compute; nothing is worked out a second time. A run
// without an explanation records nothing.
#ifndef QILVO_ENGINE_SESSION_EXPLANATION_H_
#define QILVO_ENGINE_SESSION_EXPLANATION_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/text/text.h"

namespace qilvo::engine {

// Why a score was divided.
enum class PenaltyKind {
  kNumeral,       // a numeral among the first four bytes (Chinese)
  kListMark,      // "、" among the first four bytes (Chinese)
  kColon,         // "：" among the first four bytes (Chinese)
  kQuestionWord,  // 是否, 如何 or 会不会 in the sentence (Chinese)
  kQuestionMark,  // the sentence ends with a question mark
};

struct PenaltyNote {
  PenaltyKind kind;
  std::string_view needle;  // what was found, engine text
  double divisor;
};

// What became of a sentence in the taking.
enum class Fate {
  kTaken,        // within the count taken
  kPassedBound,  // the first that would have passed the bound: the scan stopped here
  kBelowStop,    // ranked below the sentence that stopped the scan
};

struct SentenceNote {
  int64_t repeat_of = 0;             // ordinal of the earlier sentence it repeats; 0 if none
  std::vector<int> keyword_rows;     // KeywordTable rows (0 to 5) found in it
  std::vector<PenaltyNote> penalties;
  Text shown;                        // its text as the summary shows it
  double score = 1;                  // as stored after the penalties
  int rank_key = 1;                  // the integer part the ranking compared
  int64_t rank = 0;                  // its place in the ranking, from 1
  Fate fate = Fate::kBelowStop;
  int64_t bytes_left = 0;            // kPassedBound: room left under the bound
};

struct Explanation {
  std::vector<SentenceNote> sentences;  // by ordinal: entry 0 is sentence 1
  std::vector<Text> scoring_keywords;   // the keywords of rows 0 to 5 as they were scored
  int64_t bound = 0;                    // the summary's bound in bytes
  int64_t stop_ordinal = 0;             // the sentence that stopped the scan; 0 if none did

  // The note of the sentence with `ordinal`, or nullptr.
  SentenceNote* Note(int64_t ordinal) {
    return ordinal >= 1 && ordinal <= static_cast<int64_t>(sentences.size()) ? &sentences[ordinal - 1] : nullptr;
  }
};

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_SESSION_EXPLANATION_H_
