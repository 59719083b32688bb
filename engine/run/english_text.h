// engine/run/english_text.h: the English replacement sequences.
#ifndef QILVO_ENGINE_RUN_ENGLISH_TEXT_H_
#define QILVO_ENGINE_RUN_ENGLISH_TEXT_H_

#include "engine/run/session.h"

namespace qilvo {

// Expands two contractions, turns line breaks and commas around reporting
// verbs into full stops, and puts the sentence mark behind each sentence end
// of the article in WorkText.
void MarkEnglishSentences(Session& s);

// Turns the rejoined sentences in WorkText into the keyword text:
// punctuation, 39 stop words, "if" and year digits become spaces.
void NormaliseEnglishKeywordText(Session& s);

}  // namespace qilvo

#endif  // QILVO_ENGINE_RUN_ENGLISH_TEXT_H_
