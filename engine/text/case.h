// engine/text/case.h: ASCII letter case, the one rule by which Qilvo compares
// texts without regard to case (FindFirst, the nesting merge of keywords).
//
// A byte from 'A' to 'Z' is taken as the same byte plus 0x20 ('a' to 'z'),
// at every byte position, the second byte of a two-byte character included;
// no other byte is folded, so full-width letters keep their case.
//
// Costs: a compare and an add a byte. No state; any thread.
#ifndef QILVO_ENGINE_TEXT_CASE_H_
#define QILVO_ENGINE_TEXT_CASE_H_

#include <cstddef>

#include "engine/text/text.h"

namespace qilvo::engine {

// `c` folded: 'A'-'Z' as 'a'-'z', every other byte as it is.
constexpr char FoldByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }

// The other byte that folds as a folded `c` does: 'a'-'z' give 'A'-'Z'; every
// other byte folds only from itself and is given back.
constexpr char UnfoldByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

// True when the n bytes at `a` and at `b` are equal once folded.
inline bool EqualsFolded(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (FoldByte(a[i]) != FoldByte(b[i])) return false;
  }
  return true;
}

// Folds every byte of `text`, in place.
inline void FoldCase(Text& text) {
  for (char& c : text) c = FoldByte(c);
}

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_TEXT_CASE_H_
