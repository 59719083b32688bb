// tests/oracle/oracle.h: the literal, loop-by-loop forms of Qilvo's scanning
// and counting rules, for differential tests only.
//
// ***************************************************************************
// *  SLOW ON PURPOSE. NEVER SHIP THIS. NEVER CALL IT FROM THE ENGINE, THE   *
// *  CLI OR THE WINDOW.                                                      *
// ***************************************************************************
//
// Each function here follows the rules step by step, in the plainest way:
// a search tries every character start in turn, every candidate is
// compared with every later one, the character list is
// rebuilt after every keyword, nested keywords are merged pair by pair,
// repeated sentences are blanked pair by pair. That costs time quadratic in
// the article (sixteen times over for Chinese), which is exactly why the
// engine does not work this way. What the engine computes in linear time must
// agree with these functions bit for bit: same KeywordTable rows in the same
// order, same WorkText, same CharArray, same labels. Keep these functions
// dumb; a clever oracle is a second product, not an oracle.
//
// The counting forms use the engine's basic text operations (text.h),
// number text, table operations, BuildCharArray, SortKeywordTable and
// ShowKeywordLine, which have tests of their own, and the literal searches
// and replacements here.
#ifndef QILVO_TESTS_ORACLE_ORACLE_H_
#define QILVO_TESTS_ORACLE_ORACLE_H_

#include <span>
#include <string_view>
#include <vector>

#include "engine/session/session.h"
#include "engine/tables/tables.h"
#include "engine/text/replace.h"

namespace qilvo::engine {

// The scan as Qilvo reads a text: candidate positions from byte 1, two bytes
// on past a byte of 0x80 or more, one past any other; at each candidate the
// sought bytes are compared while enough bytes remain.

// Position of the first candidate where `sought` matches with ASCII letters
// folded on both sides, or -1. Empty `sought`: 1, or -1 in an empty text.
int64_t OracleFindFirst(std::string_view text, std::string_view sought);

// Position of the last candidate where `sought` matches byte for byte
// (overlaps count), or -1. Empty `sought`: as OracleFindFirst. Nothing in the
// engine searches from the end; the suffix rule below does.
int64_t FindLast(std::string_view text, std::string_view sought);

// Where `old_text` matches at a candidate, the new text is appended and the
// walk goes on after the match; elsewhere the character there is appended
// and the walk goes on after it. Empty text or `old_text`: the text as it is.
Text OracleReplaceAll(std::string_view text, std::string_view old_text, std::string_view new_text);

// The members of `text` between occurrences of `delimiter` (byte for byte,
// at character starts); members may be empty, but the rest after the last
// delimiter is a member only when it is not empty. Empty text: no members.
// Empty delimiter: the whole text as the one member.
std::vector<Text> SplitOn(std::string_view text, std::string_view delimiter);

// The steps of a replacement sequence one after another, each an
// OracleReplaceAll.
Text OracleApplySteps(Text text, std::span<const ReplacePair> steps);

// `word` with the first of the suffixes ness, less, ies (-> y), ly, ing, s
// cut off whose FindLast stands at the word's very end.
Text OracleStripSuffix(std::string_view word);

// Repeated character runs of 17 down to 2 characters as keywords, literally:
// sixteen passes over a candidate list, quadratic counting that empties equal
// candidates, ReplaceAll and BuildCharArray after every keyword, the pairwise
// nesting merge, removal of rows with 、 or 这个, sort, keyword line.
// Expects CharArray built from WorkText, as ExtractChineseKeywords does.
void OracleExtractChineseKeywords(Session& s);

// Repeated English word stems as keywords, literally: SplitOn at " ",
// OracleStripSuffix on every word, quadratic counting that empties equal
// words.
void OracleExtractEnglishKeywords(Session& s);

// Blanks column 0 of every row whose text equals that of an earlier row,
// comparing every row with every later one.
void OracleBlankRepeats(Table& table);

}  // namespace qilvo::engine

#endif  // QILVO_TESTS_ORACLE_ORACLE_H_
