// Tests for ReplaceAll and replacement sequences. GBK bytes are written as
// hex escapes with the glyph in a comment; random sequences of steps are
// checked against the literal ReplaceAll in tests/oracle, step after step.
#include "engine/text/replace.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/oracle/oracle.h"
#include "tests/testing/testing.h"

namespace qilvo::engine {
namespace {

constexpr std::string_view kDe = "\xB5\xC4";               // 的
constexpr std::string_view kStop = "\xA1\xA3";             // 。
constexpr std::string_view kTwoStops = "\xA1\xA3\xA1\xA3";  // 。。
// "〉摹": the bytes of 的 (B5 C4) stand across the two characters.
constexpr std::string_view kDeAcross = "\xA1\xB5\xC4\xA1";
// "謙he": 謙 is D6 74, so the bytes "the" start inside a character.
constexpr std::string_view kTheInsideChar = "\xD6the";

using testing::Hex;

TEST(ReplaceAllTest, Cases) {
  struct Case {
    const char* why;
    std::string_view text, old_text, new_text, want;
  };
  const std::string four_stops = std::string(kTwoStops) + std::string(kTwoStops);
  const std::string three_stops = std::string(kTwoStops) + std::string(kStop);
  const Case kCases[] = {
      {"no case folding", "abcABC", "a", "x", "xbcABC"},
      {"every occurrence", "a-b-c", "-", "+", "a+b+c"},
      {"empty new text deletes", "a-b-c", "-", "", "abc"},
      {"empty old text", "abc", "", "x", "abc"},
      {"empty text", "", "a", "x", ""},
      {"absent", "abc", "d", "x", "abc"},
      {"no overlaps", "aaa", "aa", "b", "ba"},
      {"new text not searched again", "aa", "a", "aa", "aaaa"},
      {"。。 over four leaves two", four_stops, kTwoStops, kStop, kTwoStops},
      {"。。 over three leaves two", three_stops, kTwoStops, kStop, kTwoStops},
      {"的 only across a boundary", kDeAcross, kDe, "x", kDeAcross},
      {"ASCII bytes inside a character", kTheInsideChar, "t", "T", kTheInsideChar},
      {"the rest after that character", kTheInsideChar, "h", "H", "\xD6tHe"},
      {"a match may end inside a character", "a\xB5\xC4" "b", "a\xB5", "", "\xC4" "b"},
      // A lone final lead byte.
      {"kept when a one-byte old text matches before it", "ab\xB5", "a", "x", "xb\xB5"},
      {"kept when it is too short for the old text", "ab\xB5", "\xB5\xC4", "x", "ab\xB5"},
      {"kept after a deletion", "ab\xB5", "b", "", "a\xB5"},
      {"replaced when it is the old text", "ab\xB5", "\xB5", "x", "abx"},
      // Bytes 0x80 and 0xFF open characters too (the signed-char trap).
      {"0xFF takes the byte after it", "\xFF" "aa", "a", "b", "\xFF" "ab"},
      {"0x80 takes the byte after it", "\x80" "aa", "a", "b", "\x80" "ab"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ReplaceAll(c.text, c.old_text, c.new_text), c.want);
  }
}

TEST(ReplaceAllTest, TwoPassesCollapseThreeStops) {
  const std::string three = std::string(kTwoStops) + std::string(kStop);  // 。。。
  EXPECT_EQ(ReplaceAll(ReplaceAll(three, kTwoStops, kStop), kTwoStops, kStop), kStop);
}

TEST(ApplyReplacementsTest, EachStepSeesThePreviousResult) {
  constexpr ReplacePair kSteps[] = {{"ab", "b"}, {"bb", "c"}, {"c", ""}};
  EXPECT_EQ(ApplyReplacements(Text("abb ab"), kSteps), " b");
}

// Sequences of steps, many of them finding one character (which run as one
// pass where nothing a step writes is found by a later one), against the
// literal ReplaceAll step after step.
TEST(ScanOracleTest, RandomStepSequences) {
  const std::string_view kPieces[] = {"a", "b", "A", " ", "\xB5\xC4", "\xA1\xA3", "\xA1\xFE", "ab", "\xB5", ""};
  std::mt19937 rng(99);
  const auto pick = [&] { return kPieces[rng() % std::size(kPieces)]; };
  for (int i = 0; i < 3000; ++i) {
    std::vector<ReplacePair> steps;
    const int count = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < count; ++k) steps.push_back({pick(), pick()});
    std::string text;
    const int length = static_cast<int>(rng() % 24);
    for (int k = 0; k < length; ++k) text += pick();
    std::string want = text;
    for (const ReplacePair& step : steps) want = OracleReplaceAll(want, step.find, step.replace);
    ASSERT_EQ(ApplyReplacements(text, steps), want) << "text [" << Hex(text) << "]";
  }
}

}  // namespace
}  // namespace qilvo::engine
