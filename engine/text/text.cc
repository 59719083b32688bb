#include "engine/text/text.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace qilvo::engine {
namespace {

char FoldByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }

bool EqualsFolded(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (FoldByte(a[i]) != FoldByte(b[i])) return false;
  }
  return true;
}

// Start of the next character after the one at `i`: a lead byte takes its
// follower with it. May step one past the end for a lone final lead byte,
// which the callers treat as the end.
std::size_t NextCandidate(std::string_view text, std::size_t i) {
  return i + (IsLeadByte(text[i]) ? 2 : 1);
}

// First position in [p, end) whose byte is `a` or `b` or opens a two-byte
// character, or `end`. The bytes skipped are all one-byte characters, so
// when `p` is a character start the result is one too: the character-aware
// scan may jump there at once. Eight bytes are looked at a time, which is
// what makes the dozens of replacement steps over an English article cheap.
std::size_t NextStop(std::string_view text, std::size_t p, std::size_t end, char a, char b) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  const uint64_t pattern_a = kOnes * static_cast<unsigned char>(a);
  const uint64_t pattern_b = kOnes * static_cast<unsigned char>(b);
  const auto has_zero_byte = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  while (p + 8 <= end) {
    uint64_t word;
    std::memcpy(&word, text.data() + p, 8);
    if ((word & kHighs) || has_zero_byte(word ^ pattern_a) || has_zero_byte(word ^ pattern_b)) break;
    p += 8;
  }
  while (p < end && text[p] != a && text[p] != b && !IsLeadByte(text[p])) ++p;
  return p;
}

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

int64_t FindFirst(std::string_view text, std::string_view sought) {
  if (sought.empty()) return text.empty() ? -1 : 1;
  const std::size_t n = text.size(), m = sought.size();
  if (m > n) return -1;
  const char first = FoldByte(sought[0]);
  const char first_upper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 0x20) : first;
  for (std::size_t p = 0; p + m <= n; p = NextCandidate(text, p)) {
    p = NextStop(text, p, n - m + 1, first, first_upper);
    if (p + m > n) break;
    if (FoldByte(text[p]) == first && EqualsFolded(text.data() + p, sought.data(), m)) {
      return static_cast<int64_t>(p) + 1;
    }
  }
  return -1;
}

int64_t FindLast(std::string_view text, std::string_view sought) {
  if (sought.empty()) return text.empty() ? -1 : 1;
  const std::size_t n = text.size(), m = sought.size();
  if (m > n) return -1;
  int64_t last = -1;
  for (std::size_t p = 0; p + m <= n; p = NextCandidate(text, p)) {
    if (text[p] == sought[0] && std::memcmp(text.data() + p, sought.data(), m) == 0) {
      last = static_cast<int64_t>(p) + 1;
    }
  }
  return last;
}

Text LeftBytes(std::string_view text, int64_t n) {
  if (n <= 0) return Text();
  if (n >= ByteLength(text)) return Text(text);
  return Text(text.substr(0, static_cast<std::size_t>(n)));
}

Text RightBytes(std::string_view text, int64_t n) {
  if (n <= 0) return Text();
  if (n >= ByteLength(text)) return Text(text);
  return Text(text.substr(text.size() - static_cast<std::size_t>(n)));
}

bool ReplaceAllInto(std::string_view text, std::string_view old_text, std::string_view new_text,
                    Text* out) {
  if (text.empty() || old_text.empty()) return false;
  const std::size_t n = text.size(), m = old_text.size();
  bool replaced = false;
  std::size_t copied = 0;  // text[copied, p) is still to be appended unchanged
  std::size_t p = 0;
  while (p + m <= n) {
    p = NextStop(text, p, n - m + 1, old_text[0], old_text[0]);
    if (p + m > n) break;
    // The second byte first: a stop word's leading space is found at every
    // word, and a call to memcmp for each would cost more than the scan.
    if (text[p] == old_text[0] && (m == 1 || text[p + 1] == old_text[1]) &&
        std::memcmp(text.data() + p, old_text.data(), m) == 0) {
      if (!replaced) {
        out->clear();
        out->reserve(n);
        replaced = true;
      }
      out->append(text, copied, p - copied);
      out->append(new_text);
      p += m;
      copied = p;
    } else {
      p = NextCandidate(text, p);
    }
  }
  if (!replaced) return false;
  // The rest, a lone final lead byte included, is kept as it is.
  out->append(text, copied, n - copied);
  return true;
}

Text ReplaceAll(std::string_view text, std::string_view old_text, std::string_view new_text) {
  Text out;
  if (!ReplaceAllInto(text, old_text, new_text, &out)) return Text(text);
  return out;
}

double ParseNumber(std::string_view text) {
  const std::size_t n = text.size();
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
