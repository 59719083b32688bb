// engine/keywords/english_keywords.h: repeated word stems as keywords.
#ifndef QILVO_ENGINE_KEYWORDS_ENGLISH_KEYWORDS_H_
#define QILVO_ENGINE_KEYWORDS_ENGLISH_KEYWORDS_H_

#include "engine/run/session.h"

namespace qilvo {

// Cuts the first matching suffix of ness, less, ies (-> y), ly, ing, s off
// `word`, letter case significant.
Text StripSuffix(std::string_view word);

// Splits the keyword text in WorkText into words, stems them, and enters each
// stem of at least three bytes that occurs at least three times into
// KeywordTable; sorts it and shows the keyword line. WorkText is unchanged.
void ExtractEnglishKeywords(Session& s);

}  // namespace qilvo

#endif  // QILVO_ENGINE_KEYWORDS_ENGLISH_KEYWORDS_H_
