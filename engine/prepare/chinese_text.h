// engine/prepare/chinese_text.h: the Chinese replacement sequences, which
// mark the sentence ends of an article and turn the rejoined sentences into
// the keyword text.
//
// Costs: each sequence is ApplyReplacements over the text (replace.h): a
// pass per step, in place where the step allows, and one pass for a row of
// steps that each find one character.
#ifndef QILVO_ENGINE_PREPARE_CHINESE_TEXT_H_
#define QILVO_ENGINE_PREPARE_CHINESE_TEXT_H_

#include <span>

#include "engine/session/session.h"
#include "engine/text/replace.h"

namespace qilvo::engine {

// Puts the sentence mark behind every sentence end, line break and space,
// and turns a comma after a reporting verb into a full stop, so that each
// clause it introduces is a sentence of its own.
//   reads   WorkText (the article)
//   writes  WorkText (the marked article)
void MarkChineseSentences(Session& s);

// Punctuation, most 的 and year digits become spaces.
//   reads   WorkText (the rejoined sentences, holding no mark)
//   writes  WorkText (the keyword text)
void NormaliseChineseKeywordText(Session& s);

// The two sequences, step by step, as the stages apply them.
std::span<const ReplacePair> ChineseSentenceMarkSteps();
std::span<const ReplacePair> ChineseKeywordTextSteps();

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_PREPARE_CHINESE_TEXT_H_
