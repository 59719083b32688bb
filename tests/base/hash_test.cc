// Tests for the engine's one hash: the byte-string hash reads every byte
// and no more, and a rolled window hashes as it would from scratch.
#include "engine/base/hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace qilvo::engine {
namespace {

// Every byte counts, whatever the length and wherever the byte lies: in a
// full unit of eight, in the short tail, or in the overlap of the last unit
// with the one before. Each text sits in a buffer of exactly its size, so a
// build with AddressSanitizer catches a read past the end.
TEST(HashTest, EveryByteOfAByteStringCounts) {
  for (std::size_t n = 0; n <= 25; ++n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i);
    const std::unique_ptr<char[]> buffer(new char[n]);
    std::memcpy(buffer.get(), text.data(), n);
    const uint64_t hash = HashBytes(std::string_view(buffer.get(), n));
    EXPECT_EQ(hash, HashBytes(text)) << n << " bytes";
    EXPECT_NE(hash, HashBytes(text + "a")) << n << " bytes and one more";
    for (std::size_t i = 0; i < n; ++i) {
      for (const char other : {'A', '\xB5'}) {
        std::string changed = text;
        changed[i] = other;
        EXPECT_NE(HashBytes(changed), hash) << "byte " << i << " of " << n;
      }
    }
  }
}

// A window rolled along a text (as the keyword passes do) hashes as the same
// units hashed from scratch, for every window size.
TEST(HashTest, RolledWindowIsHashedFromScratch) {
  const uint32_t kUnits[] = {0x61, 0x1B5C4, 0x20, 0x1A1A3, 0x61, 0x61, 0x1B5C4, 0x7A, 0x20, 0x1D6D0};
  constexpr int kCount = static_cast<int>(std::size(kUnits));
  for (int k = 1; k <= kCount; ++k) {
    const uint64_t leaving = RollingWeight(k);
    uint64_t rolled = 0;
    for (int i = 0; i < kCount; ++i) {
      rolled = HashStep(rolled, kUnits[i]);
      if (i >= k) rolled -= kUnits[i - k] * leaving;
      if (i + 1 < k) continue;
      uint64_t direct = 0;
      for (int j = i + 1 - k; j <= i; ++j) direct = HashStep(direct, kUnits[j]);
      EXPECT_EQ(rolled, direct) << "window of " << k << " ending at " << i;
    }
  }
}

}  // namespace
}  // namespace qilvo::engine
