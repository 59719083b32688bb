// engine/base/open_table.h: the engine's one hash table, an open-addressing
// index over entries its user keeps.
//
// The entries themselves (runs of a text, word stems, keyword groups) live
// in a vector of the user's, numbered 0, 1, 2, ... in the order they were
// entered. The table holds only those numbers, one 4-byte slot each, in a
// power-of-two array probed linearly from Mix(hash) (engine/base/hash.h).
// The user says, per call, which entry is the one sought (a predicate over
// entry numbers) and, when the table grows, under which hash each entry
// went in; so the table never copies a key, and an entry that holds its
// hash is re-placed without being read again.
//
// Costs and limits:
//  - Find and FindOrEnter cost one Mix and, on average, under two probes
//    (one predicate call per full slot passed): the table keeps at most half
//    of its slots full.
//  - When an entry would fill more than half, the slots double (at least 64)
//    and every entry is placed again: amortised, a constant per entry. Reset
//    with the number of entries expected avoids the growing.
//  - Memory: 4 bytes a slot, between 8 and 16 bytes an entry; Reset keeps
//    the slots' memory for the next use.
//  - At most 2^32 - 2 entries. Entries are never removed, only all at once.
//
// Order: nothing walks the slots. The entries are the user's vector in the
// order they were entered, which is how the keyword stages get their
// keywords in order of first occurrence; nothing depends on the hash values
// but speed.
//
// Thread safety: none of its own. Find may run on several threads at once
// while nothing enters; everything else wants one thread at a time.
#ifndef QILVO_ENGINE_BASE_OPEN_TABLE_H_
#define QILVO_ENGINE_BASE_OPEN_TABLE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/hash.h"

namespace qilvo::engine {

class OpenTable {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;  // no entry

  // Empties the table, with room for `entries` before it grows.
  void Reset(std::size_t entries = 0) {
    std::size_t slots = kMinSlots;
    while (slots < 2 * entries) slots *= 2;
    slots_.assign(slots, kNone);
    entries_ = 0;
  }

  // Entries entered since the last Reset; the next one gets this number.
  std::size_t size() const { return entries_; }

  // The first entry entered under `hash` that is(entry) accepts, or kNone.
  template <typename Is>
  uint32_t Find(uint64_t hash, Is is) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Mix(hash) & mask;; i = (i + 1) & mask) {
      const uint32_t entry = slots_[i];
      if (entry == kNone || is(entry)) return entry;
    }
  }

  // As Find, but where no entry is accepted, enters entry number size()
  // under `hash` and returns that number: the caller then appends the entry
  // to its vector. hash_of(entry) gives the hash an earlier entry went in
  // under; it is asked of every entry when the table grows.
  template <typename Is, typename HashOf>
  uint32_t FindOrEnter(uint64_t hash, Is is, HashOf hash_of) {
    if (2 * (entries_ + 1) > slots_.size()) Grow(hash_of);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Mix(hash) & mask;; i = (i + 1) & mask) {
      uint32_t& entry = slots_[i];
      if (entry == kNone) {
        entry = static_cast<uint32_t>(entries_++);
        return entry;
      }
      if (is(entry)) return entry;
    }
  }

 private:
  static constexpr std::size_t kMinSlots = 64;

  template <typename HashOf>
  void Grow(HashOf hash_of) {
    slots_.assign(std::max(kMinSlots, 2 * slots_.size()), kNone);
    const std::size_t mask = slots_.size() - 1;
    for (uint32_t entry = 0; entry < entries_; ++entry) {
      std::size_t i = Mix(hash_of(entry)) & mask;
      while (slots_[i] != kNone) i = (i + 1) & mask;
      slots_[i] = entry;
    }
  }

  std::vector<uint32_t> slots_;  // entry numbers, kNone where empty
  std::size_t entries_ = 0;
};

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_BASE_OPEN_TABLE_H_
