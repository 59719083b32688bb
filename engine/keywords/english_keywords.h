// engine/keywords/english_keywords.h: repeated word stems as keywords.
#ifndef QILVO_ENGINE_KEYWORDS_ENGLISH_KEYWORDS_H_
#define QILVO_ENGINE_KEYWORDS_ENGLISH_KEYWORDS_H_

#include "engine/session/session.h"

namespace qilvo::engine {

// `word` with the first matching suffix of ness, less, ies (-> y), ly, ing,
// s cut off; letter case counts, and a suffix counts only where it starts a
// character. The stem is a view into the word, or, where "y" takes the
// place of "ies", into `scratch`: valid while both are left as they are.
std::string_view StripSuffix(std::string_view word, Text& scratch);

// Splits the keyword text into words at each space, stems them, and enters
// each stem of at least three bytes that occurs at least three times; sorts
// the table and shows the keyword line.
//   reads   WorkText (the keyword text; left as it is)
//   writes  KeywordTable (emptied, refilled, sorted by weight);
//           StatusLabel ("0%"); KeywordLabel (the keyword line)
//   calls   PumpEvents while counting
void ExtractEnglishKeywords(Session& s);

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_KEYWORDS_ENGLISH_KEYWORDS_H_
