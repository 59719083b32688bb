// engine/keywords/chinese_keywords.h: repeated character runs as keywords.
#ifndef QILVO_ENGINE_KEYWORDS_CHINESE_KEYWORDS_H_
#define QILVO_ENGINE_KEYWORDS_CHINESE_KEYWORDS_H_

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
//           (rebuilt from it after each pass);
//           StatusLabel (the progress figure, 6% to 100%);
//           KeywordLabel (the keyword line)
//   calls   PumpEvents inside its loops
void ExtractChineseKeywords(Session& s);

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_KEYWORDS_CHINESE_KEYWORDS_H_
