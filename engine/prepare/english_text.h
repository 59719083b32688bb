// engine/prepare/english_text.h: the English replacement sequences, which
// mark the sentence ends of an article and turn the rejoined sentences into
// the keyword text.
//
// Costs: each sequence is ApplyReplacements over the text (replace.h): a
// pass per step, in place where the step allows; the 39 stop-word steps of
// the keyword text run together as one pass over its words.
#ifndef QILVO_ENGINE_PREPARE_ENGLISH_TEXT_H_
#define QILVO_ENGINE_PREPARE_ENGLISH_TEXT_H_

#include <span>

#include "engine/session/session.h"
#include "engine/text/replace.h"

namespace qilvo::engine {

// Expands two contractions, turns line breaks and commas around reporting
// verbs into full stops, and puts the sentence mark behind each sentence end.
//   reads   WorkText (the article)
//   writes  WorkText (the marked article)
void MarkEnglishSentences(Session& s);

// Punctuation, 39 stop words, "if" and year digits become spaces.
//   reads   WorkText (the rejoined sentences)
//   writes  WorkText (the keyword text)
void NormaliseEnglishKeywordText(Session& s);

// The two sequences, step by step, as the stages apply them.
std::span<const ReplacePair> EnglishSentenceMarkSteps();
std::span<const ReplacePair> EnglishKeywordTextSteps();

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_PREPARE_ENGLISH_TEXT_H_
