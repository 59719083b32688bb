// engine/keywords/chinese_keywords.h: repeated character runs as keywords.
#ifndef QILVO_ENGINE_KEYWORDS_CHINESE_KEYWORDS_H_
#define QILVO_ENGINE_KEYWORDS_CHINESE_KEYWORDS_H_

#include "engine/run/session.h"

namespace qilvo {

// CharArray := the characters of WorkText.
void BuildCharArray(Session& s);

// Finds the runs of 17 down to 2 characters that occur at least three times
// in the keyword text, blanks each out of WorkText, merges keywords nested in
// others, drops list-like rows, sorts KeywordTable and shows the keyword
// line. Moves the progress figure in StatusLabel from 6% to 100%.
void ExtractChineseKeywords(Session& s);

}  // namespace qilvo

#endif  // QILVO_ENGINE_KEYWORDS_CHINESE_KEYWORDS_H_
