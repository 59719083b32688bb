#include "engine/keywords/chinese_runs.h"

#include <cstdint>
#include <vector>

namespace qilvo::engine {

std::vector<Stretch> FindStretches(const CharList& chars, int length, const std::vector<Stretch>* within,
                                   std::vector<uint8_t>& counters) {
  const int64_t n = static_cast<int64_t>(chars.size());
  std::vector<Stretch> stretches;
  if (n < length) return stretches;
  int bits = 12;
  while ((int64_t{1} << bits) < 2 * n && bits < 27) ++bits;
  counters.assign(std::size_t{1} << bits, 0);
  const auto counter = [&](uint64_t hash) -> uint8_t& { return counters[Mix(hash) >> (64 - bits)]; };
  const auto each_piece = [&](auto fn) {
    if (within) {
      ForEachRunIn(chars, *within, length, n - length, nullptr, fn);
    } else {
      ForEachRun(chars, length, n - length, fn);
    }
  };
  each_piece([&](int64_t, uint32_t, uint32_t, uint64_t hash) {
    uint8_t& c = counter(hash);
    if (c < kKeywordMinCount) ++c;
  });
  int64_t last_good = -2;
  each_piece([&](int64_t p, uint32_t begin, uint32_t, uint64_t hash) {
    if (counter(hash) < kKeywordMinCount) return;
    if (p == last_good + 1) {
      ++stretches.back().chars;
    } else {
      stretches.push_back({static_cast<uint32_t>(p), begin, static_cast<uint32_t>(length)});
    }
    last_good = p;
  });
  return stretches;
}

}  // namespace qilvo::engine
