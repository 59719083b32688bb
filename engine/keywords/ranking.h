// engine/keywords/ranking.h: keyword ranking, the keyword line and the
// headline boost, shared by both languages.
#ifndef QILVO_ENGINE_KEYWORDS_RANKING_H_
#define QILVO_ENGINE_KEYWORDS_RANKING_H_

#include <cstdint>

#include "engine/session/session.h"

namespace qilvo::engine {

// Rows in descending order of the integer part of the weight (stable).
//   writes  KeywordTable (row order)
void SortKeywordTable(Session& s);

// "关键词： " and the first three keywords, each followed by a space, when
// the keyword of `gate_row` is found in WorkText (a row that does not exist
// reads as the empty text, found in any non-empty WorkText); else the
// prefix alone.
//   reads   KeywordTable, WorkText
//   writes  KeywordLabel
void ShowKeywordLine(Session& s, int64_t gate_row);

// The headline with punctuation and most 的 made spaces.
Text NormaliseTitle(std::string_view title);

// Every keyword found in the normalised headline (ASCII letter case ignored)
// has its weight doubled once; the table is sorted again.
//   reads   TitleBox, KeywordTable
//   writes  WorkText (replaced by the normalised headline);
//           KeywordTable (weights, row order)
void BoostTitleKeywords(Session& s);

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_KEYWORDS_RANKING_H_
