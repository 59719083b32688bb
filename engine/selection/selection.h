// engine/selection/selection.h: scoring, ranking and taking the sentences.
#ifndef QILVO_ENGINE_SELECTION_SELECTION_H_
#define QILVO_ENGINE_SELECTION_SELECTION_H_

#include "engine/run/session.h"

namespace qilvo {

// Scores SentenceTable by the six heaviest keywords and the shape penalties,
// takes the best sentences within the chosen length, and writes them into
// SummaryBox in article order, without quotation marks.
void SelectChineseSentences(Session& s);
void SelectEnglishSentences(Session& s);

}  // namespace qilvo

#endif  // QILVO_ENGINE_SELECTION_SELECTION_H_
