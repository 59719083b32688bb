// engine/keywords/nested_keywords.h: the nesting merge, the step of the
// Chinese keyword extraction where a keyword takes the weights of the longer
// keywords that contain it.
#ifndef QILVO_ENGINE_KEYWORDS_NESTED_KEYWORDS_H_
#define QILVO_ENGINE_KEYWORDS_NESTED_KEYWORDS_H_

#include <cstddef>
#include <string_view>

#include "engine/session/session.h"

namespace qilvo::engine {

// The mark 、 the merge leaves in a keyword where a keyword it contains was;
// a row holding it is dropped afterwards.
inline constexpr std::string_view kEnumerationComma = "\xA1\xA2";  // 、

// Every keyword, in row order, hands itself the weights of the keywords that
// contain it (ASCII letter case ignored), and marks its place in them with
// 、 (exact bytes). No row is added or removed.
//   reads   KeywordTable (rows in the order the passes entered them)
//   writes  KeywordTable (keyword texts and weights)
//   calls   PumpEvents once per row
// Costs: about linear in the rows (each indexed under the keywords it
// holds), not quadratic; see nested_keywords.cc. A table of more than
// `counted_from_rows` rows is counted first and then indexed in batches of
// about `batch_notes` notes (fewer, larger ones on the largest tables), in
// less memory. The results are the same either way.
inline constexpr std::size_t kCountedFromRows = std::size_t{1} << 16;
inline constexpr std::size_t kBatchNotes = std::size_t{1} << 22;
void MergeNestedKeywords(Session& s, std::size_t counted_from_rows = kCountedFromRows,
                         std::size_t batch_notes = kBatchNotes);

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_KEYWORDS_NESTED_KEYWORDS_H_
