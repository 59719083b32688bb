// The reference forms' own edge cases, where a test elsewhere relies on them
// being right: the word split the English oracle counts over.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "tests/oracle/oracle.h"

namespace qilvo::engine {
namespace {

constexpr std::string_view kStop = "\xA1\xA3";  // 。
constexpr std::string_view kDe = "\xB5\xC4";    // 的
// "〉摹": the bytes of 的 (B5 C4) stand across the two characters.
constexpr std::string_view kDeAcross = "\xA1\xB5\xC4\xA1";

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

}  // namespace
}  // namespace qilvo::engine
