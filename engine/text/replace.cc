#include "engine/text/replace.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/text/scan.h"

namespace qilvo::engine {
namespace {

// One character by itself: a byte below 0x80, or two bytes opening with one
// of 0x80 or more.
bool IsOneCharacter(std::string_view s) {
  return (s.size() == 1 && !IsLeadByte(s[0])) || (s.size() == 2 && IsLeadByte(s[0]));
}

// The n bytes at `a` and `b` are equal. The texts found are a few bytes
// long, and a library call would cost more than comparing them here.
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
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
         (p = NextCandidate(text, p, n - m + 1, old_text[0], old_text[0], m > 1, second, second)) + m <= n;) {
      if (SameBytes(text.data() + p, old_text.data(), m) && starts.IsStart(p)) {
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
      if (SameBytes(text.data() + p, old_text.data(), m)) {
        put(p, std::size_t{0}, p + m);
        p += m;
      } else {
        p += CharWidthAt(text, p);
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

// The most first bytes ForEachCharacterMatch looks for 16 at a time.
constexpr std::size_t kMaxFirstBytes = 4;

// Finds the next position whose byte is one of 1 to kMaxFirstBytes given
// bytes, the bytes set up once for the whole walk.
class ByteFinder {
 public:
  ByteFinder(const char* bytes, std::size_t count) : bytes_(bytes), count_(count) {
#if defined(__SSE2__)
    for (std::size_t i = 0; i < kMaxFirstBytes; ++i) want_[i] = _mm_set1_epi8(bytes[i < count ? i : 0]);
#endif
  }

  // First 0-based position from `p` whose byte is one of the bytes, or the
  // text's size.
  std::size_t Next(std::string_view text, std::size_t p) const {
    const std::size_t n = text.size();
#if defined(__SSE2__)
    for (; p + 16 <= n; p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + p));
      __m128i hit = _mm_cmpeq_epi8(v, want_[0]);
      for (std::size_t i = 1; i < kMaxFirstBytes; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, want_[i]));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; p < n; ++p) {
      for (std::size_t i = 0; i < count_; ++i) {
        if (text[p] == bytes_[i]) return p;
      }
    }
    return n;
  }

 private:
  const char* bytes_;
  std::size_t count_;
#if defined(__SSE2__)
  __m128i want_[kMaxFirstBytes];
#endif
};

// First 0-based position from `p` whose byte lies in [lo, lo + span], or the
// text's size.
std::size_t NextInRange(std::string_view text, std::size_t p, unsigned char lo, unsigned char span) {
  const std::size_t n = text.size();
#if defined(__SSE2__)
  // Unsigned b - lo <= span, as a signed comparison of bytes moved by 0x80.
  const __m128i low = _mm_set1_epi8(static_cast<char>(lo));
  const __m128i limit = _mm_set1_epi8(static_cast<char>(span ^ 0x80));
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  for (; p + 16 <= n; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + p));
    const __m128i moved = _mm_xor_si128(_mm_sub_epi8(v, low), flip);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(moved, limit))) ^ 0xFFFFu;
    if (mask != 0) return p + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; p < n; ++p) {
    if (static_cast<unsigned char>(static_cast<unsigned char>(text[p]) - lo) <= span) return p;
  }
  return n;
}

// With more first bytes than that, the text is passed over 16 bytes at a
// time when they lie within this many bytes of each other (the marks of
// English text, '!' to '?', do).
constexpr unsigned kMaxFirstByteSpan = 32;

// Calls put(at, k, resume) for each character of `text` that step k of
// `run` finds (see JoinsCharacterRun), in order.
template <typename Put>
void ForEachCharacterMatch(std::string_view text, std::span<const ReplacePair> run, Put put) {
  int8_t single[256];
  std::memset(single, -1, sizeof single);
  uint64_t by_lead[256] = {};
  // The first bytes the steps find. With a few of them, the text between
  // is passed over 16 bytes at a time; a byte found there is taken when it
  // starts a character (CharStarts), and the walk goes on character by
  // character only from the matches. With more first bytes lying close
  // together, the bytes between them that no step finds are candidates
  // too, and are passed by.
  char firsts[kMaxFirstBytes] = {};
  std::size_t first_count = 0;
  unsigned lowest = 256, highest = 0;
  for (std::size_t k = run.size(); k-- > 0;) {  // the first step that finds a character wins
    const auto b0 = static_cast<unsigned char>(run[k].find[0]);
    if (single[b0] < 0 && by_lead[b0] == 0) {  // a first byte not met before
      if (first_count < kMaxFirstBytes) firsts[first_count] = static_cast<char>(b0);
      ++first_count;
      lowest = std::min<unsigned>(lowest, b0);
      highest = std::max<unsigned>(highest, b0);
    }
    if (run[k].find.size() == 1) {
      single[b0] = static_cast<int8_t>(k);
    } else {
      by_lead[b0] |= uint64_t{1} << k;
    }
  }
  const std::size_t n = text.size();
  const bool few = first_count <= kMaxFirstBytes;
  if (few || (first_count > 0 && highest - lowest <= kMaxFirstByteSpan)) {
    const ByteFinder finder(firsts, few ? first_count : 1);
    const auto next = [&](std::size_t p) {
      return few ? finder.Next(text, p)
                 : NextInRange(text, p, static_cast<unsigned char>(lowest), static_cast<unsigned char>(highest - lowest));
    };
    CharStarts starts(text, 0);
    for (std::size_t p = 0; (p = next(p)) < n;) {
      if (!starts.IsStart(p)) {
        ++p;
        continue;
      }
      const auto b0 = static_cast<unsigned char>(text[p]);
      std::size_t width = 1;
      if (b0 < 0x80) {
        if (single[b0] >= 0) put(p, static_cast<std::size_t>(single[b0]), p + 1);
      } else if (p + 1 < n) {
        width = 2;
        for (uint64_t steps = by_lead[b0]; steps != 0; steps &= steps - 1) {
          const std::size_t k = static_cast<std::size_t>(__builtin_ctzll(steps));
          if (run[k].find[1] == text[p + 1]) {
            put(p, k, p + 2);
            break;
          }
        }
      }
      p += width;
      starts.Restart(p);
    }
    return;
  }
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

ReplacementPlan::ReplacementPlan(std::span<const ReplacePair> steps) : steps_(steps) {
  for (const ReplacePair& step : steps) {
    replacements_.push_back(step.replace);
    find_lengths_.push_back(step.find.size());
  }
  for (std::size_t first = 0; first < steps.size();) {
    // Steps that each find one character run as one pass.
    std::size_t last = first;
    if (JoinsCharacterRun(steps, first, first)) {
      while (last + 1 < steps.size() && JoinsCharacterRun(steps, first, last + 1)) ++last;
    }
    runs_.push_back({first, last - first + 1});
    first = last + 1;
  }
}

Text ReplacementPlan::Apply(Text text) const {
  Text spare;
  for (const Run& r : runs_) {
    const std::span<const ReplacePair> run = steps_.subspan(r.first, r.count);
    const std::span<const std::string_view> replacements(replacements_.data() + r.first, r.count);
    const std::span<const std::size_t> find_lengths(find_lengths_.data() + r.first, r.count);
    if (run.size() > 1) {
      Replace(text, replacements, find_lengths, spare,
              [&](std::string_view t, auto put) { ForEachCharacterMatch(t, run, put); });
    } else {
      Replace(text, replacements, find_lengths, spare,
              [&](std::string_view t, auto put) { ForEachMatch(t, run[0].find, put); });
    }
  }
  return text;
}

Text ApplyReplacements(Text text, std::span<const ReplacePair> steps) {
  return ReplacementPlan(steps).Apply(std::move(text));
}

}  // namespace qilvo::engine
