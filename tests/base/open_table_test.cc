// Tests for the engine's one hash table: entries keep the numbers they were
// entered with, through growth and through hashes that collide.
#include "engine/base/open_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/hash.h"

namespace qilvo::engine {
namespace {

// Words kept as a user of the table keeps them: a vector in entry order, the
// table finding them by text under a hash the test chooses.
class Words {
  auto Is(const std::string& word) const {
    return [this, &word](uint32_t e) { return words_[e] == word; };
  }

 public:
  explicit Words(uint64_t (*hash)(std::string_view)) : hash_(hash) { table_.Reset(); }

  uint32_t Enter(const std::string& word) {
    const uint32_t e = table_.FindOrEnter(hash_(word), Is(word), [&](uint32_t e) { return hash_(words_[e]); });
    if (e == words_.size()) words_.push_back(word);
    return e;
  }
  uint32_t Find(const std::string& word) const { return table_.Find(hash_(word), Is(word)); }
  std::size_t size() const { return table_.size(); }
  void Reset() {
    table_.Reset();
    words_.clear();
  }

 private:
  uint64_t (*hash_)(std::string_view);
  OpenTable table_;
  std::vector<std::string> words_;
};

uint64_t ByteHash(std::string_view s) { return HashBytes(s); }
uint64_t OneHash(std::string_view) { return 42; }  // every word collides

TEST(OpenTableTest, EntriesAreNumberedInOrderAcrossGrowth) {
  struct Hash {
    const char* name;
    uint64_t (*hash)(std::string_view);
  };
  for (const auto& [name, hash] : {Hash{"byte hash", ByteHash}, Hash{"all collide", OneHash}}) {
    SCOPED_TRACE(name);
    Words words(hash);
    EXPECT_EQ(words.Find("w0"), OpenTable::kNone);
    // 300 words grow the table from 64 slots three times over.
    for (uint32_t i = 0; i < 300; ++i) {
      EXPECT_EQ(words.Enter("w" + std::to_string(i)), i);
      EXPECT_EQ(words.Enter("w" + std::to_string(i / 2)), i / 2) << "an earlier word is found, not entered";
    }
    EXPECT_EQ(words.size(), 300u);
    for (uint32_t i = 0; i < 300; ++i) EXPECT_EQ(words.Find("w" + std::to_string(i)), i);
    EXPECT_EQ(words.Find("w300"), OpenTable::kNone);
    EXPECT_EQ(words.Find(""), OpenTable::kNone);

    words.Reset();
    EXPECT_EQ(words.size(), 0u);
    EXPECT_EQ(words.Find("w1"), OpenTable::kNone);
    EXPECT_EQ(words.Enter("w299"), 0u);
  }
}

TEST(OpenTableTest, FindOnATableNeverReset) {
  const OpenTable table;
  EXPECT_EQ(table.Find(7, [](uint32_t) { return true; }), OpenTable::kNone);
}

}  // namespace
}  // namespace qilvo::engine
