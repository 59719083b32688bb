// engine/text/number_text.h: numbers as text and back, as the work tables
// store them.
//
// Every number in a table cell is stored as text: integers in the "%d"
// form, doubles in the "%.13g" form with an exponent of at least three
// digits ("1e+013"), and read back from that text, so a stored score has
// been cut to 13 significant digits and storing it again changes nothing.
// Nothing here depends on the process locale. Reading is total: text that
// holds no number gives 0, never an error.
//
// Costs: one pass over a few dozen bytes at most; no allocation beyond the
// text returned. No state; any thread.
#ifndef QILVO_ENGINE_TEXT_NUMBER_TEXT_H_
#define QILVO_ENGINE_TEXT_NUMBER_TEXT_H_

#include <string_view>

#include "engine/text/text.h"

namespace qilvo::engine {

// Leading white space, optional sign, digits (and for ParseNumber a point,
// fraction and exponent); reading stops at the first byte that does not fit.
// No number at the start gives 0. ParseInt cuts fractions off and saturates
// at the 32-bit limits.
double ParseNumber(std::string_view text);
int ParseInt(std::string_view text);

// Largest integer not above x, where a fraction above 0.999999999999 counts
// as a whole (100 * 0.29 gives 29). For x >= 0; negative x gives 0, values
// beyond the 32-bit range saturate.
int IntFloor(double x);

// Integers in the "%d" form; doubles in the "%.13g" form with an exponent of
// at least three digits ("1e+013"). Independent of the process locale.
Text NumberToText(int value);
Text NumberToText(long value);
Text NumberToText(long long value);
Text NumberToText(double value);

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_TEXT_NUMBER_TEXT_H_
