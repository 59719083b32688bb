// The four replacement sequences of a run, as the stages apply them, against
// the same steps applied one after another by the literal walk in
// tests/oracle, on random texts built to hit the steps: their find texts,
// stop words in runs, spaces in runs, lead bytes before ASCII and at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/prepare/chinese_text.h"
#include "engine/prepare/english_text.h"
#include "engine/text/replace.h"
#include "tests/oracle/oracle.h"
#include "tests/testing/testing.h"

namespace qilvo::engine {
namespace {

using testing::Gbk;
using testing::Rng;
using testing::Show;

// Pieces: every find and replace text of the steps, a few words, and odd
// bytes.
std::vector<Text> Pieces(std::span<const ReplacePair> steps, std::vector<Text> more) {
  for (const ReplacePair& step : steps) {
    more.emplace_back(step.find);
    more.emplace_back(step.replace);
  }
  return more;
}

void ExpectSameAsStepByStep(void (*stage)(Session&), std::span<const ReplacePair> steps,
                            const std::vector<Text>& pieces, uint64_t seeds) {
  for (uint64_t seed = 1; seed <= seeds; ++seed) {
    Rng rng(seed);
    Text text;
    const std::size_t count = rng.Below(120);
    for (std::size_t i = 0; i < count; ++i) text += rng.Pick(pieces);
    if (rng.Below(4) == 0) text += "\xB5";  // a lone lead byte at the end
    testing::Harness h;
    h.s.WorkText = text;
    stage(h.s);
    const Text want = OracleApplySteps(text, steps);
    ASSERT_EQ(h.s.WorkText, want) << "seed " << seed << ", text " << Show(text);
  }
}

TEST(ReplacementDifferentialTest, English) {
  const std::vector<Text> pieces = Pieces(
      EnglishKeywordTextSteps(),
      {" ", " ", "  ", "the", "a", "of", "report", "Said", "It", "x", "\r\n", "'s ", "'t ", ",", ".", "\xB5", "\xB5 ",
       "\xD6\x41", Gbk("的")});
  ExpectSameAsStepByStep(NormaliseEnglishKeywordText, EnglishKeywordTextSteps(), pieces, 3000);
  ExpectSameAsStepByStep(MarkEnglishSentences, EnglishSentenceMarkSteps(),
                         Pieces(EnglishSentenceMarkSteps(), pieces), 2000);
}

TEST(ReplacementDifferentialTest, Chinese) {
  const std::vector<Text> pieces = Pieces(
      ChineseSentenceMarkSteps(),
      {Gbk("经济"), Gbk("的"), Gbk("中国"), " ", "a", "19", "2014", "\r\n", "\xB5", "\xA1", "\xA3", "\xD6\x41"});
  ExpectSameAsStepByStep(MarkChineseSentences, ChineseSentenceMarkSteps(), pieces, 2000);
  ExpectSameAsStepByStep(NormaliseChineseKeywordText, ChineseKeywordTextSteps(),
                         Pieces(ChineseKeywordTextSteps(), pieces), 2000);
}

}  // namespace
}  // namespace qilvo::engine
