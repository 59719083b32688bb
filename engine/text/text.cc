#include "engine/text/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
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


// First position q in [p, end) where a sought text may start: its byte is
// `a` or `b`, and with `pair`, the byte after it is `c` or `d` (the text must
// then have a byte after `end` - 1). Thirty-two or sixteen positions are
// looked at a time, as the processor allows; looking at two bytes, not one,
// keeps a frequent first byte (a space, a full-width mark) from stopping the
// scan at every turn.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) std::size_t NextCandidateAvx2(std::string_view text, std::size_t p, std::size_t end,
                                                              char a, char b, bool pair, char c, char d) {
  const __m256i va = _mm256_set1_epi8(a), vb = _mm256_set1_epi8(b), vc = _mm256_set1_epi8(c),
                vd = _mm256_set1_epi8(d);
  const char* const data = text.data();
  while (p + 32 <= end && (!pair || p + 33 <= text.size())) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
    __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi8(first, va), _mm256_cmpeq_epi8(first, vb));
    if (pair) {
      const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 1));
      hit = _mm256_and_si256(hit, _mm256_or_si256(_mm256_cmpeq_epi8(second, vc), _mm256_cmpeq_epi8(second, vd)));
    }
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
    if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
    p += 32;
  }
  return p;
}

const bool kHaveAvx2 = [] {
  __builtin_cpu_init();  // this may run before the library's own start-up code
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

std::size_t NextCandidate2(std::string_view text, std::size_t p, std::size_t end, char a, char b, bool pair, char c,
                           char d) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (kHaveAvx2 && p + 64 <= end) {
    p = NextCandidateAvx2(text, p, end, a, b, pair, c, d);
    if (p < end && (text[p] == a || text[p] == b) && (!pair || text[p + 1] == c || text[p + 1] == d)) return p;
  }
#endif
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c), vd = _mm_set1_epi8(d);
  const char* const data = text.data();
  // Both loads stay inside the text: q + 16 <= end and, with `pair`, the
  // byte at end is still text.
  while (p + 16 <= end && (!pair || p + 17 <= text.size())) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(first, va), _mm_cmpeq_epi8(first, vb));
    if (pair) {
      const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 1));
      hit = _mm_and_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(second, vc), _mm_cmpeq_epi8(second, vd)));
    }
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    if ((text[p] == a || text[p] == b) && (!pair || text[p + 1] == c || text[p + 1] == d)) return p;
  }
  return end;
}

// True when `s` read on its own is whole characters: no lead byte at its end
// waits for a byte after it. A match of such a text at a character start
// ends at one, so the scan may go on there as it would character by
// character.
bool IsWholeCharacters(std::string_view s) {
  std::size_t p = 0;
  while (p < s.size()) p += IsLeadByte(s[p]) ? 2 : 1;
  return p == s.size();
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

bool IsCharStartAt(std::string_view text, std::size_t i) { return CharStarts(text, 0).IsStart(i); }

bool PieceCursor::Next(std::string_view* piece) {
  if (done_) return false;
  const std::size_t n = text_.size(), m = delimiter_.size();
  if (m > 0 && m <= n) {
    const char second = m > 1 ? delimiter_[1] : '\0';
    for (std::size_t p = scan_;
         (p = NextCandidate2(text_, p, n - m + 1, delimiter_[0], delimiter_[0], m > 1, second, second)) + m <= n;
         ++p) {
      if (std::memcmp(text_.data() + p, delimiter_.data(), m) != 0 || !starts_.IsStart(p)) continue;
      *piece = text_.substr(begin_, p - begin_);
      begin_ = scan_ = p + m;
      starts_.Restart(begin_);  // the delimiter is whole characters
      return true;
    }
  }
  *piece = text_.substr(begin_);
  done_ = true;
  return true;
}

void SplitAtCharStarts(std::string_view text, std::string_view delimiter,
                       std::vector<std::pair<uint32_t, uint32_t>>* pieces) {
  pieces->clear();
  PieceCursor cursor(text, delimiter);
  for (std::string_view piece; cursor.Next(&piece);) {
    const auto begin = static_cast<uint32_t>(piece.data() - text.data());
    pieces->emplace_back(begin, begin + static_cast<uint32_t>(piece.size()));
  }
}

int64_t FindFirst(std::string_view text, std::string_view sought) {
  if (sought.empty()) return text.empty() ? -1 : 1;
  const std::size_t n = text.size(), m = sought.size();
  if (m > n) return -1;
  const char first = FoldByte(sought[0]);
  const char first_upper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 0x20) : first;
  if (n <= 32) {
    // A short text (a sentence's first bytes, a headline) is quicker read
    // character by character than set up for the wide scan.
    for (std::size_t p = 0; p + m <= n; p += IsLeadByte(text[p]) ? 2 : 1) {
      if (FoldByte(text[p]) == first && EqualsFolded(text.data() + p, sought.data(), m)) {
        return static_cast<int64_t>(p) + 1;
      }
    }
    return -1;
  }
  const char second = m > 1 ? FoldByte(sought[1]) : '\0';
  const char second_upper = (second >= 'a' && second <= 'z') ? static_cast<char>(second - 0x20) : second;
  CharStarts starts(text, 0);
  for (std::size_t p = 0; (p = NextCandidate2(text, p, n - m + 1, first, first_upper, m > 1, second, second_upper)) + m <= n;
       ++p) {
    if (EqualsFolded(text.data() + p, sought.data(), m) && starts.IsStart(p)) return static_cast<int64_t>(p) + 1;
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

namespace {

// One character by itself: a byte below 0x80, or two bytes opening with one
// of 0x80 or more.
bool IsOneCharacter(std::string_view s) {
  return (s.size() == 1 && !IsLeadByte(s[0])) || (s.size() == 2 && IsLeadByte(s[0]));
}

// Calls put(at, k, resume) for each match of `old_text` in `text`, as
// ReplaceAll finds them: at character starts, left to right, never
// overlapping; k is always 0 and the scan goes on at `resume`. `put` may
// write into the text behind `resume`: nothing before it is read again.
template <typename Put>
void ForEachMatch(std::string_view text, std::string_view old_text, Put put) {
  if (text.empty() || old_text.empty() || old_text.size() > text.size()) return;
  const std::size_t n = text.size(), m = old_text.size();
  if (IsWholeCharacters(old_text)) {
    // Every match ends at a character start, where the scan goes on: the
    // candidates are the text's own character starts throughout.
    CharStarts starts(text, 0);
    const char second = m > 1 ? old_text[1] : '\0';
    for (std::size_t p = 0;
         (p = NextCandidate2(text, p, n - m + 1, old_text[0], old_text[0], m > 1, second, second)) + m <= n;) {
      if (std::memcmp(text.data() + p, old_text.data(), m) == 0 && starts.IsStart(p)) {
        put(p, std::size_t{0}, p + m);
        p += m;
        starts.Restart(p);
      } else {
        ++p;
      }
    }
  } else {
    // A match ending inside a character: the scan goes on from there, so
    // its candidates are found character by character.
    for (std::size_t p = 0; p + m <= n;) {
      if (std::memcmp(text.data() + p, old_text.data(), m) == 0) {
        put(p, std::size_t{0}, p + m);
        p += m;
      } else {
        p = NextCandidate(text, p);
      }
    }
  }
}

// True when step `last` may join steps [first, last) in one pass: it finds a
// single character and puts whole characters in its place, and no
// replacement before it holds its find text. Each character then meets at
// most the first step that finds it, and nothing a step writes is found
// again, just as when the steps run one after another.
bool JoinsCharacterRun(std::span<const ReplacePair> steps, std::size_t first, std::size_t last) {
  const ReplacePair& step = steps[last];
  if (!IsOneCharacter(step.find) || !IsWholeCharacters(step.replace)) return false;
  for (std::size_t i = first; i < last; ++i) {
    if (steps[i].replace.find(step.find) != std::string_view::npos) return false;
  }
  return true;
}

// Calls put(at, k, resume) for each character of `text` that step k of
// `run` finds (see JoinsCharacterRun), in order.
template <typename Put>
void ForEachCharacterMatch(std::string_view text, std::span<const ReplacePair> run, Put put) {
  int8_t single[256];
  std::memset(single, -1, sizeof single);
  uint64_t by_lead[256] = {};
  for (std::size_t k = run.size(); k-- > 0;) {  // the first step that finds a character wins
    const auto b0 = static_cast<unsigned char>(run[k].find[0]);
    if (run[k].find.size() == 1) {
      single[b0] = static_cast<int8_t>(k);
    } else {
      by_lead[b0] |= uint64_t{1} << k;
    }
  }
  const std::size_t n = text.size();
  for (std::size_t p = 0; p < n;) {
    const auto b0 = static_cast<unsigned char>(text[p]);
    if (b0 < 0x80) {
      if (single[b0] >= 0) put(p, static_cast<std::size_t>(single[b0]), p + 1);
      ++p;
      continue;
    }
    if (p + 1 < n) {
      for (uint64_t steps = by_lead[b0]; steps != 0; steps &= steps - 1) {
        const std::size_t k = static_cast<std::size_t>(__builtin_ctzll(steps));
        if (run[k].find[1] == text[p + 1]) {
          put(p, k, p + 2);
          break;
        }
      }
    }
    p += 2;
  }
}

// Applies the replacements `for_each_match` reports (put(at, k, resume):
// replace [at, resume) by replacements[k]) to `text`, in place where it
// can be: when no replacement is longer than what it replaces, the text
// shrinks behind the scan as the matches are found; when none is shorter
// and the buffer has room, the matches are noted and the text grows from
// its end backwards. Otherwise the text is written afresh into a second
// buffer, `spare`, of its exact size. True when something was replaced.
template <typename ForEach>
bool Replace(Text& text, std::span<const std::string_view> replacements, std::span<const std::size_t> find_lengths,
             Text& spare, ForEach for_each_match) {
  bool shrinks = true, grows = true;
  for (std::size_t k = 0; k < replacements.size(); ++k) {
    shrinks &= replacements[k].size() <= find_lengths[k];
    grows &= replacements[k].size() >= find_lengths[k];
  }
  const std::size_t n = text.size();
  char* const data = text.data();
  if (shrinks) {
    std::size_t written = 0, read = 0;
    bool any = false;
    for_each_match(std::string_view(text), [&](std::size_t at, std::size_t k, std::size_t resume) {
      if (written != read) std::memmove(data + written, data + read, at - read);
      written += at - read;
      std::memcpy(data + written, replacements[k].data(), replacements[k].size());
      written += replacements[k].size();
      read = resume;
      any = true;
    });
    if (!any) return false;
    std::memmove(data + written, data + read, n - read);
    text.resize(written + n - read);
    return true;
  }
  struct Match {
    std::size_t at, resume, k;
  };
  std::vector<Match> matches;
  std::size_t growth = 0;  // of the replacements that grow
  for_each_match(std::string_view(text), [&](std::size_t at, std::size_t k, std::size_t resume) {
    matches.push_back({at, resume, k});
    if (replacements[k].size() > resume - at) growth += replacements[k].size() - (resume - at);
  });
  if (matches.empty()) return false;
  // Growing in place needs room: a string that has to grow doubles its
  // buffer, and a huge article would then hold twice its size from here on.
  // Without room the text is written afresh into a buffer of its exact size.
  if (grows && text.capacity() >= n + growth) {
    text.resize(n + growth);
    char* const grown = text.data();
    std::size_t read_end = n, write_end = n + growth;
    for (std::size_t i = matches.size(); i-- > 0;) {
      const Match& m = matches[i];
      const std::size_t kept = read_end - m.resume;
      std::memmove(grown + write_end - kept, grown + m.resume, kept);
      write_end -= kept;
      write_end -= replacements[m.k].size();
      std::memcpy(grown + write_end, replacements[m.k].data(), replacements[m.k].size());
      read_end = m.at;
    }
    return true;
  }
  if (spare.capacity() < n + growth) Text().swap(spare);  // so that reserve takes the exact size
  spare.clear();
  spare.reserve(n + growth);
  std::size_t read = 0;
  for (const Match& m : matches) {
    spare.append(text, read, m.at - read);
    spare.append(replacements[m.k]);
    read = m.resume;
  }
  spare.append(text, read, n - read);
  text.swap(spare);
  return true;
}

}  // namespace

Text ReplaceAll(std::string_view text, std::string_view old_text, std::string_view new_text) {
  Text out;
  out.reserve(text.size());
  std::size_t read = 0;
  ForEachMatch(text, old_text, [&](std::size_t at, std::size_t, std::size_t resume) {
    out.append(text, read, at - read);
    out.append(new_text);
    read = resume;
  });
  // The rest, a lone final lead byte included, is kept as it is.
  out.append(text, read, text.size() - read);
  return out;
}

Text ApplyReplacements(Text text, std::span<const ReplacePair> steps) {
  Text spare;
  std::vector<std::string_view> replacements;
  std::vector<std::size_t> find_lengths;
  for (std::size_t first = 0; first < steps.size();) {
    // Steps that each find one character run as one pass.
    std::size_t last = first;
    if (JoinsCharacterRun(steps, first, first)) {
      while (last + 1 < steps.size() && JoinsCharacterRun(steps, first, last + 1)) ++last;
    }
    const std::span<const ReplacePair> run = steps.subspan(first, last - first + 1);
    replacements.clear();
    find_lengths.clear();
    for (const ReplacePair& step : run) {
      replacements.push_back(step.replace);
      find_lengths.push_back(step.find.size());
    }
    if (run.size() > 1) {
      Replace(text, replacements, find_lengths, spare,
              [&](std::string_view t, auto put) { ForEachCharacterMatch(t, run, put); });
    } else {
      Replace(text, replacements, find_lengths, spare,
              [&](std::string_view t, auto put) { ForEachMatch(t, run[0].find, put); });
    }
    first = last + 1;
  }
  return text;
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
