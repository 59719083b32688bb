#include "engine/text/number_text.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qilvo::engine {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips the leading white space and an optional sign of a number; returns
// where its digits start.
std::size_t SkipToDigits(std::string_view text, bool* negative) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  *negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    *negative = text[i] == '-';
    ++i;
  }
  return i;
}

}  // namespace

double ParseNumber(std::string_view text) {
  const std::size_t n = text.size();
  // What the tables hold most: a whole number in plain digits, which reads
  // exactly (below 2^53) without the general reader.
  {
    std::size_t i = 0;
    uint64_t whole = 0;
    while (i < n && i < 15 && IsDigit(text[i])) whole = whole * 10 + static_cast<uint64_t>(text[i++] - '0');
    if (i > 0 && (i == n || (i < 15 && text[i] != '.' && text[i] != 'e' && text[i] != 'E'))) {
      return static_cast<double>(whole);
    }
  }
  bool negative;
  std::size_t i = SkipToDigits(text, &negative);
  // The longest prefix of the form digits [. digits] [e [sign] digits].
  const std::size_t begin = i;
  std::size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  std::size_t end = i;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && IsDigit(text[j])) {
      while (j < n && IsDigit(text[j])) ++j;
      end = j;
    }
  }
  double value = 0.0;
  // from_chars reads the C form whatever the process locale; out-of-range
  // exponents leave 0 or give the nearest it reports, never UB.
  const auto result = std::from_chars(text.data() + begin, text.data() + end, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large saturates to infinity, too small to zero.
    const char* e = static_cast<const char*>(std::memchr(text.data() + begin, 'e', end - begin));
    if (!e) e = static_cast<const char*>(std::memchr(text.data() + begin, 'E', end - begin));
    value = (e && e + 1 < text.data() + end && e[1] == '-') ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

int ParseInt(std::string_view text) {
  const std::size_t n = text.size();
  bool negative;
  std::size_t i = SkipToDigits(text, &negative);
  // Digits beyond the 32-bit range saturate at INT_MAX or INT_MIN.
  int64_t value = 0;
  const int64_t limit = negative ? -static_cast<int64_t>(INT_MIN) : INT_MAX;
  for (; i < n && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > limit) value = limit;
  }
  return static_cast<int>(negative ? -value : value);
}

int IntFloor(double x) {
  if (!(x > 0)) return 0;  // negative, zero and NaN
  double whole = std::floor(x);
  if (x - whole > 0.999999999999) whole += 1;
  if (whole >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(whole);
}

Text NumberToText(int value) { return NumberToText(static_cast<long long>(value)); }
Text NumberToText(long value) { return NumberToText(static_cast<long long>(value)); }

Text NumberToText(long long value) {
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return Text(buf, result.ptr);
}

Text NumberToText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // A whole number of up to 13 digits is its digits in the "%.13g" form too,
  // and the integer writer is quicker (-0 keeps its sign, so it goes below).
  if (value == std::trunc(value) && std::fabs(value) < 1e13 && (value != 0 || !std::signbit(value))) {
    return NumberToText(static_cast<long long>(value));
  }
  // to_chars with a precision is the "%.13g" form in the C locale.
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 13);
  Text out(buf, result.ptr);
  // The exponent is written with at least three digits: "1e+13" -> "1e+013".
  const std::size_t e = out.find('e');
  if (e != Text::npos) {
    const std::size_t digits_at = e + 2;  // after "e+" or "e-"
    const std::size_t digits = out.size() - digits_at;
    if (digits < 3) out.insert(digits_at, 3 - digits, '0');
  }
  return out;
}

}  // namespace qilvo::engine
