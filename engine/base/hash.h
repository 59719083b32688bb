// engine/base/hash.h: the engine's one hash, for its tables and filters.
//
// A hash here is a polynomial over a sequence of units, taken modulo 2^64:
// each unit multiplies what came before by kHashBase and adds itself
// (HashStep). The keyword passes take the characters of a text as units, so
// a window of k characters rolls along the text by adding the one that
// enters and taking out the one that leaves, at the same cost whatever k
// is. A byte string (HashBytes) takes its bytes eight at a time as units,
// after its length, so a long sentence costs a step per eight bytes. Mix
// then spreads such a hash over all 64 bits before a table or filter takes
// a slot from it: the polynomial's low bits depend on few bits of the units.
//
// Costs: HashStep and Mix are a multiply and a few shifts each; HashBytes
// is one step per eight bytes and a few for the last ones. Equal sequences
// hash equal; unequal ones collide rarely but can, so every user confirms a
// hit by comparing the units themselves. Nothing but speed depends on the
// values, which are the same on every run (though not across machines of
// another byte order). No state; any thread.
#ifndef QILVO_ENGINE_BASE_HASH_H_
#define QILVO_ENGINE_BASE_HASH_H_

#include <cstdint>
#include <cstring>
#include <string_view>

namespace qilvo::engine {

inline constexpr uint64_t kHashBase = 0x9E3779B97F4A7C15ull;

// The hash of a sequence one `unit` longer than the one `hash` is of.
constexpr uint64_t HashStep(uint64_t hash, uint64_t unit) { return hash * kHashBase + unit; }

// What the first unit of a window of `units` weighs in its hash: take
// HashStep(hash, entering) - leaving * RollingWeight(units) to move the
// window on by one.
constexpr uint64_t RollingWeight(int units) {
  uint64_t weight = 1;
  for (int i = 0; i < units; ++i) weight *= kHashBase;
  return weight;
}

// The byte-string hash: HashStep over the length and then the bytes, eight
// at a time (in the machine's byte order); the last unit is the last eight
// bytes, or, in a string shorter than eight, the bytes there are.
inline uint64_t HashBytes(std::string_view bytes) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  uint64_t hash = HashStep(0, n);
  uint64_t unit;
  if (n < 8) {
    unit = 0;
    for (std::size_t i = 0; i < n; ++i) unit |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return HashStep(hash, unit);
  }
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    std::memcpy(&unit, p + i, 8);
    hash = HashStep(hash, unit);
  }
  std::memcpy(&unit, p + n - 8, 8);
  return HashStep(hash, unit);
}

// `hash` with every bit of it felt in the high and the low bits, for picking
// a slot: a table takes the low bits, a filter may take the high ones.
constexpr uint64_t Mix(uint64_t hash) {
  hash ^= hash >> 31;
  hash *= 0xD6E8FEB86659FD93ull;
  return hash ^ (hash >> 32);
}

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_BASE_HASH_H_
