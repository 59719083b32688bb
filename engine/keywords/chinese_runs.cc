#include "engine/keywords/chinese_runs.h"

#include <cstdint>
#include <vector>

namespace qilvo::engine {
namespace {

// ForEachRun for runs of two characters: the same runs, in the same order,
// with the same hashes (HashStep over the two codes is what the rolled hash
// comes to), each from the character before it and its own, without the
// ring of codes the general walk keeps.
template <typename Fn>
void ForEachPair(const CharList& chars, int64_t last, Fn fn) {
  const std::string_view text = chars.text();
  uint32_t before_code = 0, before_start = 0;
  bool before_space = true;
  std::size_t pos = 0;
  for (int64_t i = 0; pos < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    const bool wide = b0 >= 0x80 && pos + 1 < text.size();
    const uint32_t code = wide ? 0x10000u | (b0 << 8) | static_cast<unsigned char>(text[pos + 1]) : b0;
    const auto start = static_cast<uint32_t>(pos);
    pos += wide ? 2 : 1;
    const bool space = code == ' ';
    if (i >= 1) {
      if (i - 1 > last) break;
      if (!before_space && !space) fn(i - 1, before_start, static_cast<uint32_t>(pos), HashStep(HashStep(0, before_code), code));
    }
    before_code = code;
    before_start = start;
    before_space = space;
  }
}

// Texts of up to this many characters have their pieces noted (8 bytes
// each) while the stretches are found.
constexpr int64_t kNotedPiecesUpTo = int64_t{1} << 18;

}  // namespace

StretchSet FindStretches(const CharList& chars, int length, const StretchSet* within,
                         std::vector<uint8_t>& counters) {
  const int64_t n = static_cast<int64_t>(chars.size());
  if (n < length) return StretchSet(0, length);
  StretchSet stretches(static_cast<std::size_t>(n), length);
  // Two-bit saturating counters, four to a byte.
  int bits = 12;
  while ((int64_t{1} << bits) < 2 * n && bits < 27) ++bits;
  counters.assign(std::size_t{1} << (bits - 2), 0);
  const auto slot_of = [&](uint64_t hash) { return static_cast<uint32_t>(Mix(hash) >> (64 - bits)); };
  const auto count_of = [&](uint32_t slot) { return (counters[slot >> 2] >> ((slot & 3) * 2)) & 3u; };
  const auto each_piece = [&](auto fn) {
    if (within) {
      ForEachRunIn(chars, *within, length, n - length, nullptr, fn);
    } else if (length == 2) {
      ForEachPair(chars, n - length, fn);
    } else {
      ForEachRun(chars, length, n - length, fn);
    }
  };
  // Up to a news-size text, the first sweep notes each piece and its
  // counter, and the second reads the notes instead of rolling the hash
  // along the text again; a larger text is swept twice, holding nothing.
  struct Noted {
    uint32_t p, slot;
  };
  std::vector<Noted> noted;
  const bool noting = n <= kNotedPiecesUpTo;
  if (noting) noted.reserve(static_cast<std::size_t>(n));
  each_piece([&](int64_t p, uint32_t, uint32_t, uint64_t hash) {
    const uint32_t slot = slot_of(hash);
    if (count_of(slot) < kKeywordMinCount) {
      counters[slot >> 2] = static_cast<uint8_t>(counters[slot >> 2] + (1u << ((slot & 3) * 2)));
    }
    if (noting) noted.push_back({static_cast<uint32_t>(p), slot});
  });
  if (noting) {
    for (const Noted& piece : noted) {
      if (count_of(piece.slot) >= kKeywordMinCount) stretches.Mark(piece.p);
    }
  } else {
    each_piece([&](int64_t p, uint32_t, uint32_t, uint64_t hash) {
      if (count_of(slot_of(hash)) >= kKeywordMinCount) stretches.Mark(static_cast<std::size_t>(p));
    });
  }
  return stretches;
}

}  // namespace qilvo::engine
