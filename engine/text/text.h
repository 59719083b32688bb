// engine/text/text.h: the byte-text operations every stage of a run uses.
//
// Text holds GBK/GB18030 bytes and never a zero byte. Scanning from the first
// byte of the text at hand, a byte >= 0x80 opens a two-byte character; a lone
// final one is a character by itself. Positions are 1-based, lengths are
// bytes, "not found" is -1. Every function is total: odd input gives "", -1
// or 0, never undefined behaviour, and nothing is read past the end.
// No state; any thread.
#ifndef QILVO_ENGINE_TEXT_TEXT_H_
#define QILVO_ENGINE_TEXT_TEXT_H_

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qilvo::engine {

using Text = std::string;

// True when `c` opens a two-byte character (byte value 0x80 or more).
// Takes care of the signed-char trap: compares as unsigned.
inline bool IsLeadByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Bytes of the character that starts at 0-based `i` of `text`: 2 for a lead
// byte with a byte after it, else 1.
inline std::size_t CharWidthAt(std::string_view text, std::size_t i) {
  return (IsLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
}

// Eight bytes from `p`, as one number (in the machine's byte order).
inline uint64_t LoadEightBytes(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// Tells which positions are character starts, asked in increasing order,
// without reading every character: the byte after any byte below 0x80 is a
// character start (that byte is a character by itself or the second byte of
// one), and from a character start on, a run of bytes of 0x80 or more
// parses as pairs. So a position p is a character start exactly when it
// lies an even distance past the last known start with only bytes of 0x80 or
// more between; the text is crossed 32 bytes at a time.
class CharStarts {
 public:
  CharStarts(std::string_view text, std::size_t start) : text_(text), anchor_(start), scanned_(start) {}

  // `p` at or after every position asked before.
  bool IsStart(std::size_t p) {
    // Move the anchor behind the last byte below 0x80 in [scanned_, p).
#if defined(__SSE2__)
    while (scanned_ + 32 <= p) {
      const char* at = text_.data() + scanned_;
      const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)))) |
                            static_cast<uint32_t>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)))) << 16;
      if (high != 0xFFFFFFFFu) anchor_ = scanned_ + (31 - static_cast<std::size_t>(__builtin_clz(~high))) + 1;
      scanned_ += 32;
    }
#endif
    while (scanned_ + 8 <= p) {
      const uint64_t low = ~LoadEightBytes(text_.data() + scanned_) & 0x8080808080808080ull;  // bit 7 of each byte below 0x80
      if (low != 0) anchor_ = scanned_ + (63 - static_cast<std::size_t>(__builtin_clzll(low))) / 8 + 1;
      scanned_ += 8;
    }
    for (; scanned_ < p; ++scanned_) {
      if (!IsLeadByte(text_[scanned_])) anchor_ = scanned_ + 1;
    }
    return ((p - anchor_) & 1) == 0;
  }

  // `q`, at or after every position asked before, is known to be a start.
  void Restart(std::size_t q) { anchor_ = scanned_ = q; }

 private:
  std::string_view text_;
  std::size_t anchor_;   // a character start; every byte in [anchor_, scanned_) is 0x80 or more
  std::size_t scanned_;
};

// True when 0-based `i` (at most the length) is where a character starts
// (or the end): reckoned from byte 1, as every scan does.
bool IsCharStartAt(std::string_view text, std::size_t i);

// Number of bytes.
inline int64_t ByteLength(std::string_view text) {
  return static_cast<int64_t>(text.size());
}

// The texts joined in the order given.
template <typename... Parts>
Text Concatenate(const Parts&... parts) {
  Text out;
  out.reserve((std::string_view(parts).size() + ... + 0));
  (out.append(std::string_view(parts)), ...);
  return out;
}

// Exactly the same bytes; letter case counts. Two empty texts are the same.
inline bool SameText(std::string_view a, std::string_view b) { return a == b; }

// First start of `sought` in `text`, trying only character starts and
// comparing with ASCII letters folded (A-Z as a-z, at every byte position).
// Empty `sought`: 1, or -1 when `text` is empty.
int64_t FindFirst(std::string_view text, std::string_view sought);

// Last start of `sought` in `text`, character starts only, byte for byte;
// overlaps count ("aa" in "aaa" -> 2). Empty `sought`: as FindFirst.
int64_t FindLast(std::string_view text, std::string_view sought);

// The first (last) n bytes, whatever the character boundaries; n <= 0 gives
// "", n at or above the length gives the whole text.
Text LeftBytes(std::string_view text, int64_t n);
Text RightBytes(std::string_view text, int64_t n);

// Every occurrence of `old_text` (byte for byte, at character starts, left to
// right, never overlapping, the new text never searched again) replaced by
// `new_text`. Empty text or empty `old_text`: the text unchanged. A lone
// final lead byte is kept.
Text ReplaceAll(std::string_view text, std::string_view old_text,
                std::string_view new_text);

// Walks the pieces of `text` between occurrences of `delimiter` (whole
// characters: a space, the sentence mark) at character starts, one at a
// time and holding nothing, as SplitAtCharStarts lists them.
class PieceCursor {
 public:
  PieceCursor(std::string_view text, std::string_view delimiter)
      : text_(text), delimiter_(delimiter), starts_(text, 0) {}
  // The next piece into *piece; false once every piece was given.
  bool Next(std::string_view* piece);

 private:
  std::string_view text_, delimiter_;
  CharStarts starts_;
  std::size_t begin_ = 0, scan_ = 0;
  bool done_ = false;
};

// The pieces of `text` between occurrences of `delimiter` (whole characters:
// a space, the sentence mark) at character starts, as [begin, end) byte
// ranges in order, into *pieces (cleared first). Pieces may be empty; the
// piece after the last delimiter is always there, empty when the text ends
// with the delimiter or is empty. The text is scanned sixteen or more bytes
// at a time.
void SplitAtCharStarts(std::string_view text, std::string_view delimiter,
                       std::vector<std::pair<uint32_t, uint32_t>>* pieces);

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

// One step of a fixed replacement sequence.
struct ReplacePair {
  std::string_view find;
  std::string_view replace;
};

// Applies ReplaceAll for each step in order, each to the result of the one
// before. The text is rewritten in place where the step allows it, a step
// that finds nothing copies nothing, and steps that each find one character
// run as one pass.
Text ApplyReplacements(Text text, std::span<const ReplacePair> steps);
template <std::size_t N>
Text ApplyReplacements(Text text, const ReplacePair (&steps)[N]) {
  return ApplyReplacements(std::move(text), std::span<const ReplacePair>(steps));
}

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_TEXT_TEXT_H_
