// engine/keywords/chinese_runs.h: the runs of characters the Chinese keyword
// passes count, and the structures that keep that counting linear.
//
// A run is k characters in a row of the character list (CharArray), holding
// no space and no blanked entry. The passes never copy one: a run is its
// first entry, its bytes [begin, end) in the list's text and a hash rolled
// along the list (engine/base/hash.h): a polynomial over the characters'
// codes (one byte, or 0x10000 plus two bytes: every character its own
// code), kept up to date by adding the character that enters and taking out
// the one that leaves, so a run of 17 characters costs no more than a run
// of 2.
//
// Costs: walking the runs is one pass over the entries looked at; the
// stretches are found once per extraction, in three passes over the text;
// the repeat filter takes two bits a run counted, the run table one entry
// per distinct run entered (engine/base/open_table.h). Nothing here pumps
// events or touches the session. No state of its own; a structure is used by
// one thread at a time.
#ifndef QILVO_ENGINE_KEYWORDS_CHINESE_RUNS_H_
#define QILVO_ENGINE_KEYWORDS_CHINESE_RUNS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "engine/base/hash.h"
#include "engine/base/open_table.h"
#include "engine/session/char_list.h"

namespace qilvo::engine {

// A run repeated this many times is a keyword.
inline constexpr int64_t kKeywordMinCount = 3;

// A bit for each entry of the character list.
class EntryBits {
 public:
  void Reset(std::size_t n) { words_.assign(n / 64 + 1, 0); }
  bool Get(std::size_t i) const { return (words_[i >> 6] >> (i & 63)) & 1; }
  void Set(std::size_t i) { words_[i >> 6] |= uint64_t{1} << (i & 63); }
  // Calls fn(i) for each set bit i, in order.
  template <typename Fn>
  void ForEachSet(Fn fn) const {
    for (std::size_t w = 0; w < words_.size(); ++w) {
      for (uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
        fn(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
      }
    }
  }
  bool AnyIn(std::size_t begin, std::size_t end) const {
    for (std::size_t i = begin; i < end; ++i) {
      if (Get(i)) return true;
    }
    return false;
  }

 private:
  std::vector<uint64_t> words_;
};

// Calls fn(p, begin, end, hash) for each run of `k` characters of `chars`
// that starts at entry p <= `last` and holds no space, in order; [begin, end)
// are its bytes in chars.text().
template <typename Fn>
void ForEachRun(const CharList& chars, int k, int64_t last, Fn fn) {
  const std::string_view text = chars.text();
  const uint64_t leaving_weight = RollingWeight(k);
  uint32_t starts[32];
  uint32_t codes[32];
  uint64_t hash = 0;
  int64_t last_space = -1;
  std::size_t pos = 0;
  for (int64_t i = 0; pos < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    const bool wide = b0 >= 0x80 && pos + 1 < text.size();
    const uint32_t code = wide ? 0x10000u | (b0 << 8) | static_cast<unsigned char>(text[pos + 1]) : b0;
    if (code == ' ') last_space = i;
    starts[i & 31] = static_cast<uint32_t>(pos);
    codes[i & 31] = code;
    hash = HashStep(hash, code);
    if (i >= k) hash -= codes[(i - k) & 31] * leaving_weight;
    pos += wide ? 2 : 1;
    const int64_t p = i - k + 1;
    if (p < 0) continue;
    if (p > last) break;
    if (last_space < p) fn(p, starts[p & 31], static_cast<uint32_t>(pos), hash);
  }
}

// Stretches of the text that can hold a keyword. A run that occurs three
// times has each of its pieces of L characters occur three times too, so a
// keyword lies wholly within a stretch where every piece of L characters in
// a row may occur three times. Pieces are counted once, with saturating
// counters (a count may come out too high, never too low), at L = 2, 4 and
// 8; a pass over runs of k characters looks only inside the stretches of
// the largest L up to k. In news text long pieces seldom repeat, so the long
// passes have next to nothing to look at. Blanking a keyword only cuts the
// stretches, which the passes see by skipping blanked entries: what a
// blanked run leaves on either side keeps its pieces.
//
// The stretches of a level are a bit for each entry, set where a piece that
// may repeat starts; a stretch is a row of set bits and the L - 1 entries
// after them. That is an eighth of a byte an entry, however the text breaks
// into stretches.
class StretchSet {
 public:
  StretchSet() = default;
  StretchSet(std::size_t entries, int length) : length_(length), words_(entries / 64 + 1, 0) {}

  // The piece at entry p may repeat.
  void Mark(std::size_t p) { words_[p >> 6] |= uint64_t{1} << (p & 63); }

  // Calls fn(first, chars) for each stretch, in order, while fn returns
  // true: its first entry and how many characters it spans.
  template <typename Fn>
  void ForEach(Fn fn) const {
    const std::size_t count = words_.size();
    std::size_t w = 0;
    uint64_t bits = count > 0 ? words_[0] : 0;
    for (;;) {
      while (bits == 0) {
        if (++w == count) return;
        bits = words_[w];
      }
      const std::size_t first = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
      // The stretch ends at the first clear bit after its first.
      uint64_t clear = ~words_[w] & (~uint64_t{0} << (first & 63));
      while (clear == 0 && ++w < count) clear = ~words_[w];
      const std::size_t end = w < count ? w * 64 + static_cast<std::size_t>(__builtin_ctzll(clear)) : count * 64;
      if (!fn(static_cast<uint32_t>(first), static_cast<uint32_t>(end - first) + length_ - 1)) return;
      if (w == count) return;
      bits = words_[w] & (~uint64_t{0} << (end & 63));
    }
  }

 private:
  uint32_t length_ = 0;
  std::vector<uint64_t> words_;
};

inline constexpr int kStretchLevels[] = {2, 4, 8};
inline constexpr int kStretchLevelCount = static_cast<int>(std::size(kStretchLevels));

// The level whose stretches a pass over runs of `k` characters looks in: the
// largest L up to k.
inline int StretchLevelFor(int k) {
  int level = 0;
  while (level + 1 < kStretchLevelCount && kStretchLevels[level + 1] <= k) ++level;
  return level;
}

// Stretches of level `length` within those of the level below (`within`,
// or the whole text when it is null): pieces are counted only inside them,
// since a piece of a keyword lies inside a stretch of every lower level.
// `counters` is room the counting may reuse from one level to the next.
StretchSet FindStretches(const CharList& chars, int length, const StretchSet* within,
                         std::vector<uint8_t>& counters);

// Calls fn(p, begin, end, hash) for each run of `k` characters that starts
// at entry p <= `last` inside one of `stretches` and holds no entry marked
// in `gone` (a blanked run), in order.
template <typename Fn>
void ForEachRunIn(const CharList& chars, const StretchSet& stretches, int k, int64_t last,
                  const EntryBits* gone, Fn fn) {
  const std::string_view text = chars.text();
  const uint64_t leaving_weight = RollingWeight(k);
  uint32_t starts[32];
  uint32_t codes[32];
  stretches.ForEach([&](uint32_t first, uint32_t stretch_chars) {
    if (first > last) return false;
    if (static_cast<int>(stretch_chars) < k) return true;
    uint64_t hash = 0;
    int64_t last_gone = -1;  // within the stretch
    std::size_t pos = chars.start(first);
    for (int64_t j = 0; j < stretch_chars; ++j) {
      const auto b0 = static_cast<unsigned char>(text[pos]);
      const bool wide = b0 >= 0x80 && pos + 1 < text.size();
      const uint32_t code = wide ? 0x10000u | (b0 << 8) | static_cast<unsigned char>(text[pos + 1]) : b0;
      if (gone && gone->Get(first + j)) last_gone = j;
      starts[j & 31] = static_cast<uint32_t>(pos);
      codes[j & 31] = code;
      hash = HashStep(hash, code);
      if (j >= k) hash -= codes[(j - k) & 31] * leaving_weight;
      pos += wide ? 2 : 1;
      if (j + 1 < k) continue;
      const int64_t p = static_cast<int64_t>(first) + j - k + 1;
      if (p > last) return false;
      if (last_gone < j - k + 1) fn(p, starts[(j - k + 1) & 31], static_cast<uint32_t>(pos), hash);
    }
    return true;
  });
}

// Two-bit saturating counters indexed by a run's mixed hash: a run whose
// counter stays below three cannot be a keyword, so only the few runs that
// may repeat enter the exact table. On long runs nearly every run is unique,
// and this keeps the exact table, and the memory of a huge article, small.
class RepeatFilter {
 public:
  void Reset(std::size_t runs) {
    std::size_t size = 256;
    while (size < 2 * runs) size *= 2;
    counters_.assign(size / 4, 0);
    mask_ = size - 1;
  }
  void Add(uint64_t hash) {
    const std::size_t i = Mix(hash) & mask_;
    uint8_t& byte = counters_[i >> 2];
    const unsigned shift = (i & 3) * 2;
    if (((byte >> shift) & 3) < kKeywordMinCount) byte = static_cast<uint8_t>(byte + (1u << shift));
  }
  bool MayRepeat(uint64_t hash) const {
    const std::size_t i = Mix(hash) & mask_;
    return ((counters_[i >> 2] >> ((i & 3) * 2)) & 3) >= kKeywordMinCount;
  }

 private:
  std::vector<uint8_t> counters_;
  std::size_t mask_ = 0;
};

// The runs that may repeat, counted exactly: runs by hash in the open
// table, each hit checked byte for byte.
struct RunCount {
  uint64_t hash;
  uint32_t begin, length;  // bytes in the text
  uint32_t first;          // entry where it first stands
  uint32_t count;
  int32_t keyword;         // its place among this pass's keywords, -1 if none
};

class RunTable {
  // Whether a run of the table is the one at [begin, end). (Defined before
  // its callers, which need its type.)
  auto Is(uint64_t hash, uint32_t begin, uint32_t end) const {
    return [this, hash, begin, end](uint32_t run) {
      const RunCount& r = runs_[run];
      return r.hash == hash && r.length == end - begin &&
             std::memcmp(text_.data() + r.begin, text_.data() + begin, r.length) == 0;
    };
  }

 public:
  void Reset(std::string_view text) {
    text_ = text;
    index_.Reset();
    runs_.clear();
  }
  // The run at [begin, end), entered at entry `p` if it is new.
  RunCount& Enter(uint64_t hash, uint32_t begin, uint32_t end, uint32_t p) {
    const uint32_t r = index_.FindOrEnter(hash, Is(hash, begin, end),
                                          [this](uint32_t run) { return runs_[run].hash; });
    if (r == runs_.size()) runs_.push_back({hash, begin, end - begin, p, 0, -1});
    return runs_[r];
  }
  const RunCount* Find(uint64_t hash, uint32_t begin, uint32_t end) const {
    const uint32_t r = index_.Find(hash, Is(hash, begin, end));
    return r == OpenTable::kNone ? nullptr : &runs_[r];
  }
  std::vector<RunCount>& runs() { return runs_; }

 private:
  std::string_view text_;
  OpenTable index_;
  std::vector<RunCount> runs_;
};

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_KEYWORDS_CHINESE_RUNS_H_
