// engine/keywords/ranking.h: keyword ranking, the keyword line and the
// headline boost, shared by both languages.
#ifndef QILVO_ENGINE_KEYWORDS_RANKING_H_
#define QILVO_ENGINE_KEYWORDS_RANKING_H_

#include <cstdint>

#include "engine/run/session.h"

namespace qilvo {

// KeywordTable in descending order of the integer part of the weight (stable).
void SortKeywordTable(Session& s);

// KeywordLabel := "关键词： " and the first three keywords, each followed by a
// space, when the keyword of `gate_row` is found in WorkText (a row that does
// not exist reads as the empty text, found in any non-empty WorkText).
void ShowKeywordLine(Session& s, int64_t gate_row);

// The headline from TitleBox with punctuation and most 的 made spaces.
Text NormaliseTitle(std::string_view title);

// WorkText := the normalised headline; every keyword found in it (ASCII
// letter case ignored) has its weight doubled once; the table is re-sorted.
void BoostTitleKeywords(Session& s);

}  // namespace qilvo

#endif  // QILVO_ENGINE_KEYWORDS_RANKING_H_
