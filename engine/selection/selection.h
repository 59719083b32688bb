// engine/selection/selection.h: scoring, ranking and taking the sentences.
#ifndef QILVO_ENGINE_SELECTION_SELECTION_H_
#define QILVO_ENGINE_SELECTION_SELECTION_H_

#include "engine/session/session.h"

namespace qilvo::engine {

// Scores every sentence by the six heaviest keywords it contains, marks
// down list items and labelled lines (Chinese) and questions, ranks by the
// integer part of the score, takes the best sentences while they fit the
// selected length, and writes them in article order without quotation
// marks. Chinese sentences are joined as they are; English ones with one
// space where neither side of the join is white space (but for a decimal
// point the marking cut at), which the taking does not count.
//   reads   SentenceTable, KeywordTable (the first six rows; left as it is),
//           the selected length entry
//   writes  SentenceTable (scores, rank order); PickTable (emptied and
//           refilled, article order); SummaryBox
void SelectChineseSentences(Session& s);
void SelectEnglishSentences(Session& s);

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_SELECTION_SELECTION_H_
