// engine/keywords/chinese_keywords.h: repeated character runs as keywords.
#ifndef QILVO_ENGINE_KEYWORDS_CHINESE_KEYWORDS_H_
#define QILVO_ENGINE_KEYWORDS_CHINESE_KEYWORDS_H_

#include <cstddef>

#include "engine/keywords/nested_keywords.h"
#include "engine/session/session.h"

namespace qilvo::engine {

// The characters of WorkText, each a one- or two-byte entry.
//   reads   WorkText
//   writes  CharArray (rebuilt whole)
void BuildCharArray(Session& s);

// Finds the runs of 17 down to 2 characters that occur at least three times
// in the keyword text, blanks each out of WorkText, merges keywords nested in
// others, drops list-like rows, sorts the table and shows the keyword line.
//   reads   CharArray (built from WorkText just before), WorkText
//   writes  KeywordTable (emptied, refilled, sorted by weight);
//           WorkText (every keyword found replaced by a space) and CharArray
//           (rebuilt from it);
//           StatusLabel (the progress figure, 6% to 100%);
//           KeywordLabel (the keyword line)
//   calls   PumpEvents inside its loops
// A pass with up to `one_sweep_runs` runs to look at counts them in one
// sweep, noting where each stands; a pass with more counts them behind a
// repeat filter and sweeps again to blank, in less memory. The nesting
// merge takes `counted_from_rows` and `batch_notes` (nested_keywords.h).
// The results are the same either way.
inline constexpr std::size_t kOneSweepRuns = std::size_t{1} << 20;
void ExtractChineseKeywords(Session& s, std::size_t one_sweep_runs = kOneSweepRuns,
                            std::size_t counted_from_rows = kCountedFromRows, std::size_t batch_notes = kBatchNotes);

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_KEYWORDS_CHINESE_KEYWORDS_H_
