// engine/prepare/sentence_table.h: the table of candidate sentences, cut
// from the marked article, trimmed, and joined again into the text the
// keyword stages read.
//
// Costs: each stage is one pass over the article or its rows; the check for
// repeated sentences sorts the rows by a hash of their text, so it takes
// n log n in the rows, not the n^2 of comparing every pair.
#ifndef QILVO_ENGINE_PREPARE_SENTENCE_TABLE_H_
#define QILVO_ENGINE_PREPARE_SENTENCE_TABLE_H_

#include "engine/session/session.h"

namespace qilvo::engine {

// The sentence mark 〓 that the marking stages put behind each sentence end.
inline constexpr std::string_view kSentenceMark = "\xA1\xFE";

// Cuts the marked article at each sentence mark: pieces of at least 14
// bytes become rows (sentence, score "1", ordinal from 1); a row repeating
// an earlier row's text is blanked. The table takes the article over and
// its rows point into it: nothing reads the marked article again.
//   reads   WorkText (the marked article; taken over, left empty)
//   writes  SentenceTable (emptied and refilled)
void BuildSentenceTable(Session& s);

// Drops bracketed asides and a short leading clause from every row; the
// Chinese form also drops full-width asides.
//   reads   SentenceTable sentence texts
//   writes  SentenceTable sentence texts
void TrimSentenceRows(Session& s, Language language);

// The rows' texts joined in table order, marks removed.
//   reads   SentenceTable sentence texts
//   writes  WorkText (the rejoined sentences)
void RejoinSentences(Session& s);

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_PREPARE_SENTENCE_TABLE_H_
