// engine/run/chinese_text.h: the Chinese replacement sequences.
#ifndef QILVO_ENGINE_RUN_CHINESE_TEXT_H_
#define QILVO_ENGINE_RUN_CHINESE_TEXT_H_

#include "engine/run/session.h"

namespace qilvo {

// Puts the sentence mark behind every sentence end, line break and space of
// the article in WorkText, and turns a comma after a reporting verb into a
// full stop, so that each clause it introduces is a sentence of its own.
void MarkChineseSentences(Session& s);

// Turns the rejoined sentences in WorkText into the keyword text:
// punctuation, most 的 and year digits become spaces.
void NormaliseChineseKeywordText(Session& s);

}  // namespace qilvo

#endif  // QILVO_ENGINE_RUN_CHINESE_TEXT_H_
