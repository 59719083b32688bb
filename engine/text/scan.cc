#include "engine/text/scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "engine/text/case.h"

namespace qilvo::engine {
namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// The candidates among the 32 positions from `at`, as bits. `kEither`: a
// first byte may be `a` or `b`, a second `c` or `d`; without it a == b and
// c == d, and each byte is compared once.
template <bool kEither>
__attribute__((target("avx2"), always_inline)) inline uint32_t CandidateBits(const char* at, bool pair, __m256i va,
                                                                              __m256i vb, __m256i vc, __m256i vd) {
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  __m256i hit = _mm256_cmpeq_epi8(first, va);
  if constexpr (kEither) hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(first, vb));
  if (pair) {
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    __m256i both = _mm256_cmpeq_epi8(second, vc);
    if constexpr (kEither) both = _mm256_or_si256(both, _mm256_cmpeq_epi8(second, vd));
    hit = _mm256_and_si256(hit, both);
  }
  return static_cast<uint32_t>(_mm256_movemask_epi8(hit));
}

// NextCandidate where the processor has AVX2: 64 and then 32 positions at a
// time, and the last few in one window of 32 that ends at `end`, the
// positions before `p` left out. A scan that finds its candidate a few
// bytes on, as most do, costs a call and a window or two.
template <bool kEither>
__attribute__((target("avx2"))) std::size_t NextCandidateAvx2(std::string_view text, std::size_t p, std::size_t end,
                                                              char a, char b, bool pair, char c, char d) {
  const __m256i va = _mm256_set1_epi8(a), vb = _mm256_set1_epi8(b), vc = _mm256_set1_epi8(c),
                vd = _mm256_set1_epi8(d);
  const char* const data = text.data();
  // With `pair`, the text has a byte at `end` (NextCandidate's contract):
  // every window below that ends by `end` may read one byte more.
  while (p + 64 <= end) {
    const uint64_t mask = static_cast<uint64_t>(CandidateBits<kEither>(data + p, pair, va, vb, vc, vd)) |
                          static_cast<uint64_t>(CandidateBits<kEither>(data + p + 32, pair, va, vb, vc, vd)) << 32;
    if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctzll(mask));
    p += 64;
  }
  if (p + 32 <= end) {
    const uint32_t mask = CandidateBits<kEither>(data + p, pair, va, vb, vc, vd);
    if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
    p += 32;
  }
  if (p >= end) return end;
  if (end >= 32) {
    const std::size_t window = end - 32;  // p - window is 1 to 31
    const uint32_t mask = CandidateBits<kEither>(data + window, pair, va, vb, vc, vd) >> (p - window);
    return mask != 0 ? p + static_cast<std::size_t>(__builtin_ctz(mask)) : end;
  }
  for (; p < end; ++p) {
    if ((data[p] == a || data[p] == b) && (!pair || data[p + 1] == c || data[p + 1] == d)) return p;
  }
  return end;
}

bool HaveAvx2() {
  __builtin_cpu_init();  // this may run before the library's own start-up code
  return __builtin_cpu_supports("avx2") != 0;
}
#endif

}  // namespace

namespace {

// NextCandidate without AVX2: 16 positions at a time, then one by one.
std::size_t NextCandidateSse2(std::string_view text, std::size_t p, std::size_t end, char a, char b, bool pair,
                              char c, char d) {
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

}  // namespace

namespace scan_internal {

// The scans start as the plain ones, which need no start-up code, and are
// set to the AVX2 ones as the library starts where the processor has AVX2.
CandidateScan scan_same = NextCandidateSse2;
CandidateScan scan_either = NextCandidateSse2;

namespace {
#if defined(__x86_64__) && defined(__GNUC__)
const bool kScansChosen = [] {
  if (HaveAvx2()) {
    scan_same = NextCandidateAvx2<false>;
    scan_either = NextCandidateAvx2<true>;
  }
  return true;
}();
#endif
}  // namespace

}  // namespace scan_internal

bool IsCharStartAt(std::string_view text, std::size_t i) { return CharStarts(text, 0).IsStart(i); }

uint64_t PieceCursor::BlockMask() const {
  const char d = delimiter_[0];
  const char* const at = text_.data() + block_;
  uint64_t mask = 0;
#if defined(__SSE2__)
  if (block_ + 64 <= text_.size()) {
    const __m128i vd = _mm_set1_epi8(d);
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
      mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vd)))) << (16 * i);
    }
    return mask;
  }
#endif
  const std::size_t end = std::min<std::size_t>(64, text_.size() - block_);
  for (std::size_t i = 0; i < end; ++i) mask |= static_cast<uint64_t>(at[i] == d) << i;
  return mask;
}

bool PieceCursor::NextAfterText(std::string_view* piece) {
  const std::size_t n = text_.size(), m = delimiter_.size();
  if (m > 0 && m <= n) {
    const char second = m > 1 ? delimiter_[1] : '\0';
    for (std::size_t p = scan_;
         (p = NextCandidate(text_, p, n - m + 1, delimiter_[0], delimiter_[0], m > 1, second, second)) + m <= n;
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
  const char first_upper = UnfoldByte(first);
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
  const char second_upper = UnfoldByte(second);
  CharStarts starts(text, 0);
  for (std::size_t p = 0; (p = NextCandidate(text, p, n - m + 1, first, first_upper, m > 1, second, second_upper)) + m <= n;
       ++p) {
    if (EqualsFolded(text.data() + p, sought.data(), m) && starts.IsStart(p)) return static_cast<int64_t>(p) + 1;
  }
  return -1;
}

}  // namespace qilvo::engine
