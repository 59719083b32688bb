// engine/encoding/encoding.cc: UTF-8 <-> GB18030 through ICU.
//
// Every code is ICU's "gb18030" converter's (gb18030.h), the same table
// edition both ways (GB18030-2005 in Debian 12's ICU 72), which gives every
// Unicode scalar value a code and reads every valid GB18030 sequence back to
// the value it came from. This file adds what the mapping does not give: a
// UTF-8 check that names the first bad byte, the NUL rule, the line-break
// rules, and a replacement character for each byte of
// engine text that does not start a valid sequence, so that showing a text
// can never fail and never swallows the bytes after a bad one.
#include "engine/encoding/encoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/encoding/gb18030.h"

namespace qilvo::engine {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";         // U+FFFD
constexpr std::string_view kReplacementGb18030 = "\x84\x31\xA4\x37";  // U+FFFD

BoundaryError ErrorAt(BoundaryError::Kind kind, std::size_t offset) {
  BoundaryError e;
  e.kind = kind;
  e.offset = offset;
  return e;
}

// Bytes from `i` on, in steps of sixteen, before the first chunk that holds
// a NUL or a byte of 0x80 or more: what a scan for those may skip.
std::size_t PlainRun(std::string_view s, std::size_t i) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= s.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    if (_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, zero))) != 0) break;
    i += 16;
  }
#endif
  return i;
}

// Checks that `s` is well-formed UTF-8 without a NUL byte. An ill-formed
// sequence is reported at its first byte: a stray continuation byte, a lead
// byte that cannot start a sequence (C0, C1, F5-FF), a sequence cut short by
// a wrong byte or by the end of the text, an overlong form, a surrogate, or
// a value above U+10FFFF.
BoundaryError FirstBadUtf8(std::string_view s) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    i = PlainRun(s, i);
    if (i == n) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == 0) return ErrorAt(BoundaryError::Kind::kNulByte, i);
      ++i;
      continue;
    }
    const BoundaryError bad = ErrorAt(BoundaryError::Kind::kInvalidUtf8, i);
    uint32_t cp;
    std::size_t len;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return bad;
    }
    if (n - i < len) return bad;
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned char b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return bad;
      cp = (cp << 6) | (b & 0x3F);
    }
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF) return bad;
    i += len;
  }
  return BoundaryError{};
}

// Makes every CR LF a lone LF, in place. Lone CRs and LFs stay.
void MakeCrLfLf(std::string& s) {
  const std::size_t first = s.find('\r');
  if (first == std::string::npos) return;
  std::size_t j = first;
  for (std::size_t i = first; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    s[j++] = s[i];
  }
  s.resize(j);
}

// Bytes of the ASCII run at the start of `s`.
std::size_t AsciiRun(std::string_view s) {
  std::size_t i = PlainRun(s, 0);
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// Writes the UTF-8 bytes of `cp` at `out`, which has room for four: how many.
std::size_t PutUtf8(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void AppendUtf8(uint32_t cp, std::string& out) {
  char bytes[4];
  out.append(bytes, PutUtf8(cp, bytes));
}

// Bytes from `i` on, in steps of sixteen, before the first chunk that holds
// a byte the conversion must look at: CR, LF, NUL or one of 0x80 or more.
std::size_t AsciiTextRun(std::string_view s, std::size_t i) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), nul = _mm_setzero_si128();
  while (i + 16 <= s.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, nul));
    if ((_mm_movemask_epi8(hit) | _mm_movemask_epi8(v)) != 0) break;
    i += 16;
  }
#endif
  return i;
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Reserves in `out` the room the GB18030 form of `utf8` will take, so that a
// huge text is neither held at half again its size nor copied as it grows:
// a three-byte sequence mostly takes two bytes, a two-byte one four, a line
// break may take one more.
void ReserveCounted(std::string_view utf8, std::string* out) {
  std::size_t three = 0, two = 0, at = 0;
#if defined(__SSE2__)
  const __m128i high4 = _mm_set1_epi8(static_cast<char>(0xF0)), high3 = _mm_set1_epi8(static_cast<char>(0xE0));
  const __m128i lead3 = _mm_set1_epi8(static_cast<char>(0xE0)), lead2 = _mm_set1_epi8(static_cast<char>(0xC0));
  for (; at + 16 <= utf8.size(); at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8.data() + at));
    three += static_cast<std::size_t>(
        __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, high4), lead3)))));
    two += static_cast<std::size_t>(
        __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, high3), lead2)))));
  }
#endif
  for (; at < utf8.size(); ++at) {
    const auto b = static_cast<unsigned char>(utf8[at]);
    three += (b & 0xF0) == 0xE0;
    two += (b & 0xE0) == 0xC0;
  }
  out->reserve(utf8.size() - three + 2 * two + utf8.size() / 32 + 16);
}

// From this size on, the room for a converted text is counted.
constexpr std::size_t kCountedFrom = 256 * 1024;

// UTF-8 to GB18030, character by character through ICU's mapping, every
// line break made CR LF on the way, checked as it goes: one pass, the
// output gathered a few kilobytes at a time. False at the first NUL byte or
// byte that is not well-formed UTF-8 (FirstBadUtf8 then names it), with
// *bad set; false with *bad left npos when ICU is missing.
bool Utf8ToGb18030CrLf(std::string_view utf8, std::string* out, std::size_t* bad) {
  *bad = std::string_view::npos;
  out->clear();
  // A text of news size gets room for the most it can take, two bytes for
  // each of its own, and is spared the count.
  if (utf8.size() <= kCountedFrom) {
    out->reserve(2 * utf8.size() + 16);
  } else {
    ReserveCounted(utf8, out);
  }
  constexpr std::size_t kChunk = 4096;
  char chunk[kChunk];
  std::size_t used = 0;
  const auto flush = [&] {
    out->append(chunk, used);
    used = 0;
  };
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '\r' || c == '\n') {
      if (used + 2 > kChunk) flush();
      chunk[used++] = '\r';
      chunk[used++] = '\n';
      i += (c == '\r' && i + 1 < n && utf8[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (c == 0) {
      *bad = i;
      return false;
    }
    if (c < 0x80) {
      // Plain ASCII up to the next byte to look at, whole.
      std::size_t q = AsciiTextRun(utf8, i);
      while (q < n) {
        const auto d = static_cast<unsigned char>(utf8[q]);
        if (d >= 0x80 || d == '\r' || d == '\n' || d == 0) break;
        ++q;
      }
      if (used + (q - i) > kChunk) {
        flush();
        out->append(utf8, i, q - i);
      } else {
        std::memcpy(chunk + used, utf8.data() + i, q - i);
        used += q - i;
      }
      i = q;
      continue;
    }
    if (c >= 0xE0 && c <= 0xEF) {
      // Most of a Chinese text: three-byte sequences in a row, each a
      // two-byte code known already, written without leaving this loop.
      const std::size_t from = i;
      while (i + 3 <= n && used + 2 <= kChunk) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        const auto b1 = static_cast<unsigned char>(utf8[i + 1]), b2 = static_cast<unsigned char>(utf8[i + 2]);
        if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) break;
        const uint32_t point = (b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
        if (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF)) break;
        const uint32_t packed = gb18030_internal::encoded_bmp[point].load(std::memory_order_relaxed);
        if (packed < 0x100 || packed > 0xFFFF) break;
        chunk[used] = static_cast<char>(packed & 0xFF);
        chunk[used + 1] = static_cast<char>(packed >> 8);
        used += 2;
        i += 3;
      }
      if (i != from) continue;  // the next byte may be of another kind
    }
    uint32_t cp;
    std::size_t length;
    if (c >= 0xE0 && c <= 0xEF) {  // most of Chinese text
      length = 3;
      if (n - i < 3 || !IsContinuation(utf8[i + 1]) || !IsContinuation(utf8[i + 2])) break;
      cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) break;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      if (n - i < 2 || !IsContinuation(utf8[i + 1])) break;
      cp = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (n - i < 4 || !IsContinuation(utf8[i + 1]) || !IsContinuation(utf8[i + 2]) ||
          !IsContinuation(utf8[i + 3])) {
        break;
      }
      cp = (c & 0x07u) << 18 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 12 |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu) << 6 | (static_cast<unsigned char>(utf8[i + 3]) & 0x3Fu);
      if (cp < 0x10000 || cp > 0x10FFFF) break;
    } else {
      break;
    }
    if (used + 4 > kChunk) flush();
    const int written = PutGb18030(cp, chunk + used);
    if (written == 0) return false;
    used += static_cast<std::size_t>(written);
    i += length;
  }
  if (i < n) {
    *bad = i;
    return false;
  }
  flush();
  return true;
}

}  // namespace

BoundaryError CheckUtf8(std::string_view text) { return FirstBadUtf8(text); }

std::string DecodeGb18030(std::string_view bytes, std::size_t* first_bad) {
  if (first_bad) *first_bad = std::string_view::npos;
  std::string utf8;
  utf8.reserve(bytes.size() + bytes.size() / 2);
  // The characters are gathered a few kilobytes at a time.
  constexpr std::size_t kChunk = 4096;
  char chunk[kChunk];
  std::size_t used = 0;
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      const std::size_t ascii = AsciiRun(bytes.substr(i));
      if (used + ascii > kChunk) {
        utf8.append(chunk, used);
        used = 0;
        utf8.append(bytes, i, ascii);
      } else {
        std::memcpy(chunk + used, bytes.data() + i, ascii);
        used += ascii;
      }
      i += ascii;
      continue;
    }
    if (used + 4 > kChunk) {
      utf8.append(chunk, used);
      used = 0;
    }
    uint32_t cp;
    const std::size_t length = ReadGb18030(bytes.data() + i, n - i, &cp);
    if (length == 0) {
      // One U+FFFD for the byte that starts no character; reading goes on
      // at the next byte, so nothing after it is lost.
      if (first_bad && *first_bad == std::string_view::npos) *first_bad = i;
      std::memcpy(chunk + used, kReplacementUtf8.data(), kReplacementUtf8.size());
      used += kReplacementUtf8.size();
      ++i;
    } else {
      used += PutUtf8(cp, chunk + used);
      i += length;
    }
  }
  utf8.append(chunk, used);
  return utf8;
}

void FromGb18030(std::string_view bytes, Text* out, std::size_t* first_bad) {
  if (first_bad) *first_bad = std::string_view::npos;
  out->clear();
  // Room for the text, and for each line break to double: replacements,
  // which are rare, may make it grow.
  const auto breaks = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n') +
                                               std::count(bytes.begin(), bytes.end(), '\r'));
  out->reserve(bytes.size() + breaks + 16);
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' || c == '\n') {
      out->append("\r\n", 2);
      i += (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (c < 0x80) {
      std::size_t q = AsciiTextRun(bytes, i);
      while (q < n) {
        const auto d = static_cast<unsigned char>(bytes[q]);
        if (d >= 0x80 || d == '\r' || d == '\n') break;
        ++q;
      }
      out->append(bytes, i, q - i);
      i = q;
      continue;
    }
    uint32_t cp;
    const std::size_t length = ReadGb18030(bytes.data() + i, n - i, &cp);
    if (length == 0) {
      if (first_bad && *first_bad == std::string_view::npos) *first_bad = i;
      out->append(kReplacementGb18030);
      ++i;
      continue;
    }
    // Codes of two and four bytes are characters from U+0080 up: never a
    // line break.
    char put[4];
    out->append(put, static_cast<std::size_t>(PutGb18030(cp, put)));
    i += length;
  }
}

BoundaryError FromUtf8(std::string_view utf8, Text* out) {
  out->clear();
  std::size_t bad;
  if (Utf8ToGb18030CrLf(utf8, out, &bad)) return BoundaryError{};
  out->clear();
  if (bad != std::string_view::npos) {
    const BoundaryError e = FirstBadUtf8(utf8);
    if (!e.ok()) return e;
  }
  BoundaryError e;
  e.kind = BoundaryError::Kind::kUnreadable;
  e.detail = "ICU's gb18030 converter is missing or failed";
  return e;
}

std::string ToUtf8(std::string_view text) {
  // ASCII, all of most keywords and of English text, is its own UTF-8.
  std::string utf8 = AsciiRun(text) == text.size() ? std::string(text) : DecodeGb18030(text);
  MakeCrLfLf(utf8);
  return utf8;
}

BoundaryError DecodeUtf16(std::string_view bytes, bool big_endian, std::string* out) {
  out->clear();
  out->reserve(bytes.size() + bytes.size() / 2);
  const auto unit_at = [&](std::size_t i) {
    const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<uint32_t>(big_endian ? (b0 << 8 | b1) : (b1 << 8 | b0));
  };
  const auto fail = [out](BoundaryError::Kind kind, std::size_t offset) {
    out->clear();
    return ErrorAt(kind, offset);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    uint32_t cp = unit_at(i);
    if (cp == 0) return fail(BoundaryError::Kind::kNulByte, i);
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(BoundaryError::Kind::kInvalidUtf16, i);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const uint32_t low = i + 3 < bytes.size() ? unit_at(i + 2) : 0;
      if (low < 0xDC00 || low > 0xDFFF) return fail(BoundaryError::Kind::kInvalidUtf16, i);
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    AppendUtf8(cp, *out);
  }
  if (i < bytes.size()) return fail(BoundaryError::Kind::kInvalidUtf16, i);  // an odd last byte
  return BoundaryError{};
}

std::string ToGbkOutput(std::string_view text) {
  std::string gbk(text);
  MakeCrLfLf(gbk);
  return gbk;
}

}  // namespace qilvo::engine
