// The reference forms' own edge cases, where a test elsewhere relies on them
// being right: the word split the English oracle counts over, and the search
// from the end its suffix rule uses (the engine's suffix rule has the same
// table in tests/keywords).
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/oracle/oracle.h"

namespace qilvo::engine {
namespace {

constexpr std::string_view kStop = "\xA1\xA3";  // 。
constexpr std::string_view kDe = "\xB5\xC4";    // 的
// "〉摹": the bytes of 的 (B5 C4) stand across the two characters.
constexpr std::string_view kDeAcross = "\xA1\xB5\xC4\xA1";
// "謙he": 謙 is D6 74, so the bytes "the" start inside a character.
constexpr std::string_view kTheInsideChar = "\xD6the";

TEST(SplitOnTest, Cases) {
  using Members = std::vector<Text>;
  struct Case {
    const char* why;
    std::string_view text, delimiter;
    Members want;
  };
  const Case kCases[] = {
      {"empty text", "", " ", {}},
      {"empty text and delimiter", "", "", {}},
      {"empty delimiter", "a b", "", {"a b"}},
      {"no delimiter in text", "abc", ",", {"abc"}},
      {"one blank", " ", " ", {""}},
      {"two blanks make an empty member", "a  b", " ", {"a", "", "b"}},
      {"leading delimiter", " a", " ", {"", "a"}},
      {"no empty last member", "a b ", " ", {"a", "b"}},
      {"an empty member before the last delimiter", "a b  ", " ", {"a", "b", ""}},
      {"two-byte delimiter", "\xBC\xD7\xA1\xA3\xD2\xD2\xA1\xA3", kStop,  // 甲。乙。
       {"\xBC\xD7", "\xD2\xD2"}},
      {"的 only across a boundary", kDeAcross, kDe, {Text(kDeAcross)}},
      {"a trail byte that looks like the delimiter", "\xD6,a,b", ",", {"\xD6,a", "b"}},
      {"lone final lead byte", "a,\xB5", ",", {"a", "\xB5"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(SplitOn(c.text, c.delimiter), c.want);
  }
}

TEST(FindLastTest, Cases) {
  struct Case {
    const char* why;
    std::string_view text, sought;
    int64_t want;
  };
  const Case kCases[] = {
      {"last of several", "sings", "s", 5},
      {"overlaps count", "aaa", "aa", 2},
      {"no case folding", "NESS", "ness", -1},
      {"exact case", "ness NESS", "NESS", 6},
      {"empty sought in text", "abc", "", 1},
      {"empty sought in empty", "", "", -1},
      {"Chinese, last of two", "\xB5\xC4\xB5\xC4", kDe, 3},  // 的的
      {"的 only across a boundary", kDeAcross, kDe, -1},
      {"lone final lead byte is a character", "\xB5\xC4\xB5", "\xB5", 3},
      // B5 B5 is one character; the lone B5 after it has no second byte, and
      // the pair at byte 2 does not start a character.
      {"overlap blocked by a character", "\xB5\xB5\xB5", "\xB5\xB5", 1},
      {"ASCII bytes inside a character", kTheInsideChar, "t", -1},
      {"0xFF takes the byte after it (the signed-char trap)", "a\xFF" "a", "a", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(FindLast(c.text, c.sought), c.want);
  }
}

}  // namespace
}  // namespace qilvo::engine
