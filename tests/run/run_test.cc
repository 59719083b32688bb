// Tests for the start command: the language test, what a run of neither
// language leaves alone, and the status line.
#include "engine/run/run.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/session/fields.h"
#include "engine/session/session.h"

namespace qilvo::engine {
namespace {

constexpr std::string_view kDe = "\xB5\xC4";  // 的

// 今天的天气很好，城市的市场发展很快。记者表示，新闻的数据很重要。我们的部门认为，
// 经济的增长还会继续。CR LF 居民的生活越来越好了！A  (125 bytes)
constexpr std::string_view kChineseArticle =
    "\xBD\xF1\xCC\xEC\xB5\xC4\xCC\xEC\xC6\xF8\xBA\xDC\xBA\xC3\xA3\xAC\xB3\xC7\xCA\xD0\xB5\xC4"
    "\xCA\xD0\xB3\xA1\xB7\xA2\xD5\xB9\xBA\xDC\xBF\xEC\xA1\xA3\xBC\xC7\xD5\xDF\xB1\xED\xCA\xBE"
    "\xA3\xAC\xD0\xC2\xCE\xC5\xB5\xC4\xCA\xFD\xBE\xDD\xBA\xDC\xD6\xD8\xD2\xAA\xA1\xA3\xCE\xD2"
    "\xC3\xC7\xB5\xC4\xB2\xBF\xC3\xC5\xC8\xCF\xCE\xAA\xA3\xAC\xBE\xAD\xBC\xC3\xB5\xC4\xD4\xF6"
    "\xB3\xA4\xBB\xB9\xBB\xE1\xBC\xCC\xD0\xF8\xA1\xA3\r\n\xBE\xD3\xC3\xF1\xB5\xC4\xC9\xFA\xBB"
    "\xEE\xD4\xBD\xC0\xB4\xD4\xBD\xBA\xC3\xC1\xCB\xA3\xA1" "A";

constexpr std::string_view kEnglishArticle =
    "The city council met on Monday to discuss the new budget for the city.\r\n"
    "The mayor said the budget would help local schools and roads in the city.\r\n"
    "Critics say the budget is too small for a growing city, and the council agreed.";

// The status line as the user reads it, built here from plain counts.
std::string Status(int64_t article, int64_t summary) {
  return "\xD4\xAD\xCE\xC4" + std::to_string(article) +         // 原文 N
         "\xD7\xD6\xA3\xAC\xD5\xAA\xD2\xAA" + std::to_string(summary) +  // 字，摘要 M
         "\xD7\xD6";                                             // 字
}

class RunTest : public ::testing::Test {
 protected:
  StringFields fields_;
  Session s_{fields_};
};

TEST(LanguageTest, Cases) {
  struct Case {
    const char* why;
    std::string_view text;
    Language want;
  };
  const Case kCases[] = {
      {"的 alone", kDe, Language::kChinese},
      {"的 in a mostly English text", "The council met \xB5\xC4 on Monday.", Language::kChinese},
      {"的 is tested before the", "the \xB5\xC4", Language::kChinese},
      {"Chinese without 的", "\xD6\xD0\xB9\xFA\xBE\xAD\xBC\xC3\xA1\xA3", Language::kNone},  // 中国经济。
      {"capitalised The at a sentence head", "The end", Language::kEnglish},
      {"capitals", "IN THE END", Language::kEnglish},
      {"mixed case", "tHe", Language::kEnglish},
      {"inside a longer word", "another day", Language::kEnglish},
      {"neither", "A quick brown fox jumps.", Language::kNone},
      {"empty", "", Language::kNone},
      {"letters apart", "th e", Language::kNone},
      // 〉摹: the bytes of 的 across two characters.
      {"的 bytes across two characters", "\xA1\xB5\xC4\xA1", Language::kNone},
      // 謙he: 謙 is D6 74, so "the" starts inside a character.
      {"the bytes starting inside a character", "\xD6the", Language::kNone},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(DetectLanguage(c.text), c.want);
    StringFields fields;
    fields.ContentBox = std::string(c.text);
    Session s(fields);
    EXPECT_EQ(StartSummary(s), c.want);
  }
}

// A run that recognises no language empties the summary box and leaves every
// other field, the tables and CharArray as the previous run left them.
TEST_F(RunTest, NeitherLanguageChangesNothingElse) {
  for (const std::string_view content : {std::string_view("A quick brown fox jumps."),
                                         std::string_view()}) {
    SCOPED_TRACE(std::string(content));
    fields_.ContentBox = std::string(content);
    fields_.TitleBox = "headline";
    fields_.SummaryBox = "summary of the previous run";
    fields_.StatusLabel = "previous status";
    fields_.KeywordLabel = "previous keywords";
    ClearRows(s_.SentenceTable);
    ClearRows(s_.KeywordTable);
    ClearRows(s_.PickTable);
    AppendRow(s_.SentenceTable, "previous sentence");
    AppendRow(s_.KeywordTable, "previous keyword");
    AppendRow(s_.PickTable, "previous pick");
    s_.CharArray.Build("abc");

    EXPECT_EQ(StartSummary(s_), Language::kNone);

    EXPECT_EQ(fields_.SummaryBox, "");
    EXPECT_EQ(s_.WorkText, content);
    EXPECT_EQ(fields_.ContentBox, content);
    EXPECT_EQ(fields_.TitleBox, "headline");
    EXPECT_EQ(fields_.StatusLabel, "previous status");
    EXPECT_EQ(fields_.KeywordLabel, "previous keywords");
    EXPECT_EQ(GetCell(s_.SentenceTable, 0, 0), "previous sentence");
    EXPECT_EQ(RowCount(s_.SentenceTable), 1);
    EXPECT_EQ(GetCell(s_.KeywordTable, 0, 0), "previous keyword");
    EXPECT_EQ(GetCell(s_.PickTable, 0, 0), "previous pick");
    EXPECT_EQ(s_.CharArray.size(), 3u);
  }
}

TEST(StatusLineTest, Cases) {
  struct Case {
    const char* why;
    int64_t article, summary;
    Language language;
    std::string want;
  };
  const Case kCases[] = {
      {"Chinese halves both counts", 4001, 401, Language::kChinese, Status(2000, 200)},
      {"English takes bytes as they are", 1234, 987, Language::kEnglish, Status(1234, 987)},
      {"zero is the digit 0", 0, 0, Language::kChinese, Status(0, 0)},
      {"seven bytes are three characters", 7, 1, Language::kChinese, Status(3, 0)},
      {"one byte of English", 1, 0, Language::kEnglish, Status(1, 0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(StatusLine(c.article, c.summary, c.language), c.want);
  }
}

// No sentence end: no row, an empty summary, and M = 0.
TEST_F(RunTest, NoSentencesGiveAnEmptySummary) {
  fields_.SummaryBox = "stale";
  fields_.ContentBox = "\xB5\xC4\xB5\xC4\xB5\xC4\xB5\xC4\xB5\xC4x";  // 的的的的的x, 11 bytes
  EXPECT_EQ(StartSummary(s_), Language::kChinese);
  EXPECT_EQ(fields_.SummaryBox, "");
  EXPECT_EQ(RowCount(s_.SentenceTable), 0);
  EXPECT_EQ(fields_.StatusLabel, Status(5, 0));

  fields_.SummaryBox = "stale";
  fields_.ContentBox = "the other theme";
  EXPECT_EQ(StartSummary(s_), Language::kEnglish);
  EXPECT_EQ(fields_.SummaryBox, "");
  EXPECT_EQ(fields_.StatusLabel, Status(15, 0));
}

TEST_F(RunTest, ChineseRunShowsHalvedCounts) {
  fields_.ContentBox = std::string(kChineseArticle);
  fields_.SummaryBox = "stale";
  EXPECT_EQ(StartSummary(s_), Language::kChinese);
  ASSERT_FALSE(fields_.SummaryBox.empty());
  EXPECT_EQ(fields_.StatusLabel, Status(125 / 2, ByteLength(fields_.SummaryBox) / 2));
}

TEST_F(RunTest, EnglishRunShowsByteCounts) {
  fields_.ContentBox = std::string(kEnglishArticle);
  EXPECT_EQ(StartSummary(s_), Language::kEnglish);
  ASSERT_FALSE(fields_.SummaryBox.empty());
  EXPECT_EQ(fields_.StatusLabel,
            Status(ByteLength(kEnglishArticle), ByteLength(fields_.SummaryBox)));
}

// Text typed into the content box while the run lets the window handle
// events is counted: the box is measured again at the end.
TEST_F(RunTest, StatusLineMeasuresTheContentBoxAgain) {
  int pumps = 0;
  s_.PumpEvents = [&] {
    ++pumps;
    fields_.ContentBox += "\xB5\xC4";  // the user types 的
  };

  fields_.ContentBox = std::string(kChineseArticle);
  EXPECT_EQ(StartSummary(s_), Language::kChinese);
  ASSERT_GT(pumps, 0);
  EXPECT_EQ(fields_.StatusLabel,
            Status((125 + 2 * pumps) / 2, ByteLength(fields_.SummaryBox) / 2));

  pumps = 0;
  fields_.ContentBox = std::string(kEnglishArticle);
  EXPECT_EQ(StartSummary(s_), Language::kEnglish);
  ASSERT_GT(pumps, 0);
  EXPECT_EQ(fields_.StatusLabel, Status(ByteLength(kEnglishArticle) + 2 * pumps,
                                        ByteLength(fields_.SummaryBox)));
}

// Every cut of the two articles, as article and as headline: a cut may end in
// half a character. Each run picks the language of its text and ends with a
// status line that matches the boxes.
TEST(RunSweepTest, EveryCutOfTheArticles) {
  for (const std::string_view article : {kChineseArticle, kEnglishArticle}) {
    for (int64_t n = 0; n <= ByteLength(article); ++n) {
      const Text cut = LeftBytes(article, n);
      SCOPED_TRACE(n);
      StringFields fields;
      fields.ContentBox = cut;
      fields.TitleBox = cut;
      Session s(fields);
      const Language language = StartSummary(s);
      ASSERT_EQ(language, DetectLanguage(cut));
      if (language == Language::kNone) continue;
      const int64_t halve = language == Language::kChinese ? 2 : 1;
      ASSERT_EQ(fields.StatusLabel,
                Status(n / halve, ByteLength(fields.SummaryBox) / halve));
    }
  }
}

}  // namespace
}  // namespace qilvo::engine
