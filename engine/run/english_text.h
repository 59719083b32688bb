// engine/run/english_text.h: the English replacement sequences.
#ifndef QILVO_ENGINE_RUN_ENGLISH_TEXT_H_
#define QILVO_ENGINE_RUN_ENGLISH_TEXT_H_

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

#endif  // QILVO_ENGINE_RUN_ENGLISH_TEXT_H_
