// engine/text/scan.h: where characters start, and the search and the splits
// that try only those starts.
//
// Every scan here tries positions as Qilvo reads a text: from byte 1, two
// bytes on past a lead byte, one past any other, so a match starts only at
// a character start (its span may end inside a character). Byte rules and
// results are those of text.h: 1-based positions, -1 for "not found",
// total on any input, nothing read past the end.
//
// Reading character by character is what makes a naive scan slow, so the
// scans here do not: NextCandidate looks 16, 32 or 64 positions at a time
// for the first two bytes of what is sought, and only where they fit does
// CharStarts decide whether that position is a character start, which it
// answers from the last byte below 0x80 before it, found 8 or 32 bytes at a
// time. A scan is then one pass over its text, at memory speed where the
// sought text is rare.
//
// No state beyond the objects' own and the choice of NextCandidate's
// routine, made once as the library starts; any thread.
#ifndef QILVO_ENGINE_TEXT_SCAN_H_
#define QILVO_ENGINE_TEXT_SCAN_H_

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/text/text.h"

namespace qilvo::engine {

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
    // Right after a byte below 0x80 a character starts for sure (it ended
    // one, alone or as the second of two): the anchor may stay behind.
    if (p == 0 || !IsLeadByte(text_[p - 1])) return true;
    // Move the anchor behind the last byte below 0x80 in [scanned_, p),
    // sought from p backwards: it is seldom far off, and no byte is read
    // twice over the positions asked.
    std::size_t q = p;
    bool found = false;
#if defined(__SSE2__)
    while (!found && q >= scanned_ + 32) {
      const char* at = text_.data() + q - 32;
      const uint32_t high = static_cast<uint32_t>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)))) |
                            static_cast<uint32_t>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)))) << 16;
      if (high != 0xFFFFFFFFu) {
        anchor_ = q - 32 + (31 - static_cast<std::size_t>(__builtin_clz(~high))) + 1;
        found = true;
      } else {
        q -= 32;
      }
    }
#endif
    while (!found && q >= scanned_ + 8) {
      const uint64_t low = ~LoadEightBytes(text_.data() + q - 8) & 0x8080808080808080ull;  // bit 7 of each byte below 0x80
      if (low != 0) {
        anchor_ = q - 8 + (63 - static_cast<std::size_t>(__builtin_clzll(low))) / 8 + 1;
        found = true;
      } else {
        q -= 8;
      }
    }
    while (!found && q > scanned_) {
      if (!IsLeadByte(text_[q - 1])) {
        anchor_ = q;
        found = true;
      } else {
        --q;
      }
    }
    scanned_ = p;
    return ((p - anchor_) & 1) == 0;
  }

  // `q`, at or after every position asked before, is known to be a start.
  void Restart(std::size_t q) { anchor_ = scanned_ = q; }

 private:
  std::string_view text_;
  std::size_t anchor_;   // a character start; every byte in [anchor_, scanned_) is 0x80 or more
  std::size_t scanned_;
};

// True when 0-based `i`, below the length, is where a character starts:
// reckoned from byte 1, as every scan does.
bool IsCharStartAt(std::string_view text, std::size_t i);

// True when `s` read on its own is whole characters: no lead byte at its end
// waits for a byte after it. A match of such a text at a character start
// ends at one, so a scan may go on there as it would character by
// character.
inline bool IsWholeCharacters(std::string_view s) {
  std::size_t p = 0;
  while (p < s.size()) p += IsLeadByte(s[p]) ? 2 : 1;
  return p == s.size();
}

// First 0-based position q in [p, end) where a sought text may start: its
// byte is `a` or `b`, and with `pair`, the byte after it is `c` or `d` (the
// text must then have a byte after `end` - 1); `end` when there is none.
// Whether q is a character start is the caller's to ask. Thirty-two or
// sixteen positions are looked at a time, as the processor allows; looking
// at two bytes, not one, keeps a frequent first byte (a space, a full-width
// mark) from stopping the scan at every turn.
namespace scan_internal {
using CandidateScan = std::size_t (*)(std::string_view text, std::size_t p, std::size_t end, char a, char b, bool pair,
                                      char c, char d);
// The scan for a == b and c == d, and the one for any four bytes: the
// widest the processor has, chosen once as the library starts.
extern CandidateScan scan_same;
extern CandidateScan scan_either;
}  // namespace scan_internal

inline std::size_t NextCandidate(std::string_view text, std::size_t p, std::size_t end, char a, char b, bool pair,
                                 char c, char d) {
  return (a == b && c == d ? scan_internal::scan_same : scan_internal::scan_either)(text, p, end, a, b, pair, c, d);
}

// First start of `sought` in `text`, trying only character starts and
// comparing with ASCII letters folded (case.h). Empty `sought`: 1, or -1
// when `text` is empty.
int64_t FindFirst(std::string_view text, std::string_view sought);

// Walks the pieces of `text` between occurrences of `delimiter` (whole
// characters: a space, the sentence mark) at character starts, one at a
// time and holding nothing, as SplitAtCharStarts lists them.
//
// A delimiter of one byte (the space between words) is frequent, a few
// bytes apart: it is looked for 64 bytes at a time as a mask of the places
// that hold it, and each place is taken from the mask, so a short word costs
// a few instructions. A place right after a byte below 0x80 is a character
// start without asking; only one after a lead byte goes to CharStarts.
class PieceCursor {
 public:
  PieceCursor(std::string_view text, std::string_view delimiter)
      : text_(text),
        delimiter_(delimiter),
        one_byte_(delimiter.size() == 1 && !IsLeadByte(delimiter[0])),
        starts_(text, 0) {}
  // The next piece into *piece; false once every piece was given.
  bool Next(std::string_view* piece) {
    if (done_) return false;
    return one_byte_ ? NextAfterByte(piece) : NextAfterText(piece);
  }

 private:
  // Next, for a delimiter of one byte below 0x80 (inline: a word takes a
  // few instructions, and a call would cost as much again), and for others.
  bool NextAfterByte(std::string_view* piece);
  bool NextAfterText(std::string_view* piece);
  // The places of the delimiter byte in the 64 bytes from block_.
  uint64_t BlockMask() const;

  std::string_view text_, delimiter_;
  bool one_byte_;
  CharStarts starts_;
  std::size_t begin_ = 0, scan_ = 0;
  bool done_ = false;
  std::size_t block_ = 0;  // the block whose places `mask_` holds
  uint64_t mask_ = 0;      // places not yet taken
  bool masked_ = false;    // mask_ holds block_'s places
};

inline bool PieceCursor::NextAfterByte(std::string_view* piece) {
  const std::size_t n = text_.size();
  for (;;) {
    if (!masked_) {
      if (block_ >= n) break;
      mask_ = BlockMask();
      masked_ = true;
    }
    if (mask_ == 0) {
      block_ += 64;
      masked_ = false;
      continue;
    }
    const std::size_t p = block_ + static_cast<std::size_t>(__builtin_ctzll(mask_));
    mask_ &= mask_ - 1;
    // Right after the piece's start or a byte below 0x80: a start for sure.
    if (p != begin_ && IsLeadByte(text_[p - 1]) && !starts_.IsStart(p)) continue;
    *piece = std::string_view(text_.data() + begin_, p - begin_);
    begin_ = p + 1;
    starts_.Restart(begin_);
    return true;
  }
  *piece = std::string_view(text_.data() + begin_, n - begin_);
  done_ = true;
  return true;
}

// The pieces of `text` between occurrences of `delimiter` (whole characters:
// a space, the sentence mark) at character starts, as [begin, end) byte
// ranges in order, into *pieces (cleared first). Pieces may be empty; the
// piece after the last delimiter is always there, empty when the text ends
// with the delimiter or is empty. The text is scanned sixteen or more bytes
// at a time.
void SplitAtCharStarts(std::string_view text, std::string_view delimiter,
                       std::vector<std::pair<uint32_t, uint32_t>>* pieces);

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_TEXT_SCAN_H_
