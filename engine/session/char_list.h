// engine/session/char_list.h: CharArray, the characters of a text.
#ifndef QILVO_ENGINE_SESSION_CHAR_LIST_H_
#define QILVO_ENGINE_SESSION_CHAR_LIST_H_

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/text/text.h"

namespace qilvo::engine {

// The characters of a text, each a one- or two-byte view into the copy of
// the text the list was built from (a lone final lead byte is an entry of
// its own). Entry i is found in constant time from a block of 64 entries:
// where the block starts, and which of its entries take two bytes. That is
// a fifth of a byte an entry, so the list of a 100 MB article is small.
class CharList {
 public:
  // Rebuilds the list from `text`, character by character from byte 1.
  void Build(Text text);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string_view operator[](std::size_t i) const { return std::string_view(text_).substr(start(i), width(i)); }
  // The text the list was built from.
  const Text& text() const { return text_; }
  // Gives the text up: the entries keep their places (start, width), which
  // still say where each character stood, but no bytes.
  Text TakeText() { return std::move(text_); }
  // The 0-based byte where entry i starts, and its bytes.
  uint32_t start(std::size_t i) const {
    const unsigned r = static_cast<unsigned>(i & 63);
    return first_[i >> 6] + r + Ones(wide_[i >> 6] & ((uint64_t{1} << r) - 1));
  }
  unsigned width(std::size_t i) const { return 1 + static_cast<unsigned>((wide_[i >> 6] >> (i & 63)) & 1); }

 private:
  // Set bits of `x`, without the call the compiler makes for a processor it
  // cannot assume has an instruction for it.
  static uint32_t Ones(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<uint32_t>((x * 0x0101010101010101ull) >> 56);
  }

  Text text_;
  std::size_t count_ = 0;
  std::vector<uint32_t> first_;  // byte where each block's first entry starts
  std::vector<uint64_t> wide_;   // bit j: entry j of the block takes two bytes
};

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_SESSION_CHAR_LIST_H_
