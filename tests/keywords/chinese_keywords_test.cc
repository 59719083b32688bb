// The rules of Chinese keyword extraction on small hand-made texts. Every
// case runs through the engine and through the literal form in tests/oracle,
// and both must give the expected table, blanked text and keyword line, so a
// fault in either one shows here.
#include "engine/keywords/chinese_keywords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/keywords/keywords_testing.h"
#include "tests/oracle/oracle.h"

namespace qilvo::engine {
namespace {

using testing::Gbk;
using testing::Harness;
using testing::KeywordRow;
using testing::Show;

// One hand-made input with everything the extraction must leave behind; why is the trace label.
struct Case {
  std::string why;
  Text work_text;                 // the keyword text on entry
  std::vector<KeywordRow> rows;   // KeywordTable afterwards
  Text blanked;                   // WorkText afterwards
  Text keyword_label;
};

// A named implementation under test; each Case is checked against every entry of kSides.
struct Side {
  const char* name;
  void (*extract)(Session&);
};
// Calls the engine with an explicit second argument of 0, next to the one-argument form in
// Extract.
void ExtractBehindFilter(Session& s) { ExtractChineseKeywords(s, 0); }
void Extract(Session& s) { ExtractChineseKeywords(s); }
constexpr Side kSides[] = {
    {"engine", Extract}, {"engine behind its repeat filter", ExtractBehindFilter}, {"oracle", OracleExtractChineseKeywords}};

// Each side gets a fresh Harness so nothing carries over between sides. CharArray is built from
// WorkText before extraction, and after it must equal the blanked WorkText, alongside the rows and
// keyword label.
void ExpectCase(const Case& c) {
  for (const auto& [name, extract] : kSides) {
    SCOPED_TRACE(std::string(name) + ": " + c.why);
    Harness h;
    h.s.WorkText = c.work_text;
    BuildCharArray(h.s);
    extract(h.s);
    EXPECT_EQ(testing::KeywordRows(h.s.KeywordTable), c.rows);
    EXPECT_EQ(h.s.WorkText, c.blanked) << Show(h.s.WorkText);
    EXPECT_EQ(h.fields.KeywordLabel, c.keyword_label) << Show(h.fields.KeywordLabel);
    EXPECT_EQ(h.s.CharArray.text(), h.s.WorkText) << "CharArray not rebuilt from the blanked text";
  }
}

// Builds the expected blanked stretches and the spaces that pad the keyword label.
Text Spaces(int n) { return Text(static_cast<std::size_t>(n), ' '); }

// Every expected keyword label starts with this GBK prefix.
const Text kLine = Gbk("关键词： ");

TEST(ChineseKeywordsTest, CandidatesAndCounting) {
  // In the expected labels, no keyword leaves the prefix plus three spaces, one keyword adds two
  // spaces fewer than none plus itself, and two keywords are joined by a space and followed by two
  // spaces.
  const Case kCases[] = {
      {"a run whose third occurrence is the last candidate counts 2",
       Gbk("中国 中国 中国 "), {}, Gbk("中国 中国 中国 "), kLine + Spaces(3)},
      {"the same run followed by one more candidate counts 3",
       Gbk("中国 中国 中国经济"), {{Gbk("中国"), "3"}}, Spaces(5) + Gbk("经济"), kLine + Gbk("中国") + Spaces(3)},
      {"one character more is no further candidate: 国经 would end on the last character",
       Gbk("中国 中国 中国经"), {}, Gbk("中国 中国 中国经"), kLine + Spaces(3)},
      {"a run ending on the last character is no candidate at all",
       Gbk("中国 中国 中国"), {}, Gbk("中国 中国 中国"), kLine + Spaces(3)},
      {"a run found only inside a longer keyword is gone when its pass comes",
       Gbk("中国经济 中国经济 中国经济xy"), {{Gbk("中国经济"), "3"}}, Spaces(5) + "xy",
       kLine + Gbk("中国经济") + Spaces(3)},
      {"overlapping keywords of one length are both entered; the first found is blanked first",
       Gbk("中国经济 中国经 中国经 国经济 国经济 xyzw"), {{Gbk("中国经"), "3"}, {Gbk("国经济"), "3"}},
       Spaces(1) + Gbk("济") + Spaces(9) + "xyzw", kLine + Gbk("中国经 国经济") + Spaces(2)},
      {"where they overlap, the keyword found first is blanked, also when the other starts earlier",
       Gbk("国经济 国经济 中国经济 中国经 中国经 xyzw"), {{Gbk("国经济"), "3"}, {Gbk("中国经"), "3"}},
       Spaces(4) + Gbk("中") + Spaces(6) + "xyzw", kLine + Gbk("国经济 中国经") + Spaces(2)},
      {"counting is byte for byte: Ab and AB twice each are no keyword",
       "Ab AB Ab AB x", {}, "Ab AB Ab AB x", kLine + Spaces(3)},
      {"single characters are never keywords", Gbk("中 中 中 中 中 x"), {}, Gbk("中 中 中 中 中 x"),
       kLine + Spaces(3)},
      {"eight equal characters: the run of four, the gate row 0 absent from the text",
       Gbk("中中中中中中中中"), {{Gbk("中中中中"), "3"}}, Spaces(2), kLine},
      {"empty text: no candidates, no rows", "", {}, "", kLine},
  };
  // Every case runs on all three sides.
  for (const Case& c : kCases) ExpectCase(c);
}

TEST(ChineseKeywordsTest, NestingMergeAndRemoval) {
  const Case kCases[] = {
      {"中国经济 3, 中国 5, 经济 4: the short ones take the long one's weight, the long one goes",
       Gbk("中国经济 中国经济 中国经济 中国 中国 中国 中国 中国 经济 经济 经济 经济 vwxyz"),
       {{Gbk("中国"), "8"}, {Gbk("经济"), "7"}}, Spaces(24) + "vwxyz", kLine + Gbk("中国 经济") + Spaces(2)},
      {"an earlier, shorter replacement breaks a later containment: 中国经济, 国经, 中国",
       Gbk("国经 国经 国经 中国 中国 中国 中国经济 中国经济 中国经济 vwxyz"),
       {{Gbk("国经"), "6"}, {Gbk("中国"), "3"}}, Spaces(18) + "vwxyz", kLine + Gbk("国经 中国") + Spaces(2)},
      {"the containment test ignores letter case, the replacement does not: gdp gains, GDP增长 stays",
       Gbk("GDP增长 GDP增长 GDP增长 gdp gdp gdp uvwxyz"), {{"gdp", "6"}, {Gbk("GDP增长"), "3"}},
       Spaces(12) + "uvwxyz", kLine + Gbk("gdp GDP增长") + Spaces(2)},
      {"rows holding 这个 are removed whatever their weight: 这个问题 3, 这个 4+3, 问题 3+3",
       Gbk("这个问题 这个问题 这个问题 这个 这个 这个 这个 问题 问题 问题 vwxyz"), {{Gbk("问题"), "6"}},
       Spaces(20) + "vwxyz", kLine + Gbk("问题") + Spaces(3)},
  };
  for (const Case& c : kCases) ExpectCase(c);
}

// The sixteen figures are k*100/16 truncated, e.g. k = 3 gives 18.75, shown as 18, and they must
// be written in full whether the text is empty or yields keywords.
TEST(ChineseKeywordsTest, ProgressFigures) {
  const std::vector<Text> kProgress = {"6%",  "12%", "18%", "25%", "31%", "37%", "43%", "50%",
                                       "56%", "62%", "68%", "75%", "81%", "87%", "93%", "100%"};
  for (const Text& text : {Text(), Gbk("中国经济 中国经济 中国经济 中国 中国 中国 xyz")}) {
    for (const auto& [name, extract] : kSides) {
      Harness h;
      h.s.WorkText = text;
      BuildCharArray(h.s);
      extract(h.s);
      EXPECT_EQ(h.fields.status_writes, kProgress) << name << " on " << Show(text);
    }
  }
}

// A leftover row with weight 99 must be gone after a run, leaving only the 中国 row this text
// produces.
TEST(ChineseKeywordsTest, StartsFromAnEmptyTable) {
  Harness h;
  AppendRow(h.s.KeywordTable, Gbk("旧词"));  // left by an earlier run
  // Puts 99 in column 1 so that a surviving old row would show in the row comparison.
  SetCell(h.s.KeywordTable, 0, 1, "99");
  h.s.WorkText = Gbk("中国 中国 中国经济");
  BuildCharArray(h.s);
  ExtractChineseKeywords(h.s);
  EXPECT_EQ(testing::KeywordRows(h.s.KeywordTable), (std::vector<KeywordRow>{{Gbk("中国"), "3"}}));
}

}  // namespace
}  // namespace qilvo::engine
