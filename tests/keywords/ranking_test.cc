// Keyword ranking, the keyword line and the headline boost.
#include "engine/keywords/ranking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/keywords/keywords_testing.h"

namespace qilvo::engine {
namespace {

using testing::Gbk;
using testing::Harness;
using testing::KeywordRow;
using testing::Show;

// Existing rows are cleared first. Each keyword is then appended and its weight goes into column 1
// of the row index that AppendRow returns.
void Fill(Table& table, const std::vector<KeywordRow>& rows) {
  ClearRows(table);
  for (const KeywordRow& r : rows) SetCell(table, AppendRow(table, r[0]), 1, r[1]);
}

TEST(ShowKeywordLineTest, Forms) {
  const Text kLine = Gbk("关键词： ");
  struct Case {
    std::string why;
    std::vector<KeywordRow> rows;
    Text work_text;
    int64_t gate_row;
    Text want;
  };
  // "gdp" is in lower case so that the gate case below can find it in "GDP  " only by ignoring
  // letter case.
  const std::vector<KeywordRow> kFour = {{"aaa", "9"}, {"bbb", "8"}, {"gdp", "7"}, {"ddd", "6"}};
  // Gate row -1 means no gate check. With kFour (rows 0 to 3), gate 4 reads as empty and is found
  // in "text". Gate 0 is "aaa", which is absent from "text", so only the prefix is shown. Gate 2
  // is "gdp", found in "GDP  " when letter case is ignored.
  const Case kCases[] = {
      {"one keyword: it, then a space for each empty place", {{"K", "3"}}, "text", -1, kLine + "K   "},
      {"no keyword, some text: three spaces", {}, "text", -1, kLine + "   "},
      {"no keyword, no text: the empty gate is not found in the empty text", {}, "", -1, kLine},
      {"only the first three of four", kFour, "text", -1, kLine + "aaa bbb gdp "},
      {"gate row below the last row reads as empty and is found", kFour, "text", 4, kLine + "aaa bbb gdp "},
      {"gate row whose keyword is not in the text: the prefix alone", kFour, "text", 0, kLine},
      {"gate row whose keyword is in the text, letter case aside", kFour, "GDP  ", 2,
       kLine + "aaa bbb gdp "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Harness h;
    Fill(h.s.KeywordTable, c.rows);
    h.s.WorkText = c.work_text;
    ShowKeywordLine(h.s, c.gate_row);
    EXPECT_EQ(h.fields.KeywordLabel, c.want) << Show(h.fields.KeywordLabel);
  }
}

TEST(SortKeywordTableTest, ByIntegerWeightLargestFirstStable) {
  Harness h;
  Fill(h.s.KeywordTable, {{"a", "9"}, {"b", "10"}, {"c", "12.5"}, {"d", "9.9"}, {"e", "9"}});
  SortKeywordTable(h.s);
  EXPECT_EQ(testing::KeywordRows(h.s.KeywordTable),
            (std::vector<KeywordRow>{{"c", "12.5"}, {"b", "10"}, {"a", "9"}, {"d", "9.9"}, {"e", "9"}}));
}

// A keyword found in the normalised headline doubles once however often it occurs there, and the
// table is then re-sorted. In the last case, "rate" lies inside "separate" and "bank" inside
// "Banks", so both double.
TEST(BoostTitleKeywordsTest, Cases) {
  struct Case {
    std::string why;
    std::vector<KeywordRow> rows;
    Text title;
    std::vector<KeywordRow> want;
  };
  const Case kCases[] = {
      {"empty headline: nothing doubles", {{Gbk("中国"), "5"}}, "", {{Gbk("中国"), "5"}}},
      {"three times in the headline: doubled once", {{Gbk("中国"), "5"}}, Gbk("中国中国，中国"),
       {{Gbk("中国"), "10"}}},
      {"found only when ASCII letter case is ignored", {{"gdp", "3"}}, Gbk("GDP增长"), {{"gdp", "6"}}},
      {"a mark between its halves: not found", {{Gbk("中国"), "5"}}, Gbk("中，国"), {{Gbk("中国"), "5"}}},
      {"的 becomes a space: 中国的经济 holds no 中国经济", {{Gbk("中国经济"), "5"}}, Gbk("中国的经济"),
       {{Gbk("中国经济"), "5"}}},
      {"的 stays in 目的", {{Gbk("目的"), "2"}}, Gbk("目的地"), {{Gbk("目的"), "4"}}},
      {"weights 5 and 4, the second in the headline: 8 moves to the top",
       {{Gbk("中国"), "5"}, {Gbk("经济"), "4"}}, Gbk("经济增长"), {{Gbk("经济"), "8"}, {Gbk("中国"), "5"}}},
      {"an English stem inside a longer headline word", {{"rate", "3"}, {"bank", "4"}},
       "Banks separate, again", {{"bank", "8"}, {"rate", "6"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Harness h;
    Fill(h.s.KeywordTable, c.rows);
    h.fields.TitleBox = c.title;
    // These preset values show that WorkText is overwritten with the normalised headline while the
    // keyword line is left unchanged.
    h.fields.KeywordLabel = "line before the boost";
    h.s.WorkText = "the article";
    BoostTitleKeywords(h.s);
    EXPECT_EQ(testing::KeywordRows(h.s.KeywordTable), c.want);
    EXPECT_EQ(h.s.WorkText, NormaliseTitle(c.title)) << "WorkText holds the normalised headline";
    EXPECT_EQ(h.fields.KeywordLabel, "line before the boost") << "the keyword line is not redrawn";
  }
}

TEST(NormaliseTitleTest, MarksAndDe) {
  struct Case {
    const char* why;
    const char* title;  // UTF-8
    const char* want;
  };
  const Case kCases[] = {
      {"marks become spaces, double spaces are halved", "中国，经济：增长！", "中国 经济 增长 "},
      {"的 becomes a space except in 的确, 标的 and 目的", "的确是标的和目的的书", "的确是标的和目的 书"},
      {"a sentence mark in the headline becomes a space", "中国〓经济", "中国 经济"},
      {"改革 and 制度 are set apart", "改革制度", " 改革  制度 "},
      {"an English headline loses its commas", "Banks, rates and more", "Banks rates and more"},
      {"empty stays empty", "", ""},
  };
  // Both title and expectation are written in UTF-8 and converted with Gbk, so the cases stay
  // readable in the source.
  for (const Case& c : kCases) EXPECT_EQ(NormaliseTitle(Gbk(c.title)), Gbk(c.want)) << c.why;
}

}  // namespace
}  // namespace qilvo::engine
