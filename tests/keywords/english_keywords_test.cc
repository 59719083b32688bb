// The rules of English keyword extraction: the suffix cuts, and counting on
// small word lists. Every case runs through the engine and through the
// literal form in tests/oracle; both must give the expected stem, or the
// expected table and keyword line, leave WorkText alone and show "0%".
#include "engine/keywords/english_keywords.h"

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

TEST(StripSuffixTest, Cases) {
  struct Case {
    const char* word;
    const char* stem;
  };
  const Case kCases[] = {
      {"report", "report"},     {"reports", "report"},   {"reporting", "report"},
      {"countries", "country"}, {"country", "country"},  {"business", "busi"},  // ness before s
      {"careless", "care"},     {"quickly", "quick"},    {"running", "runn"},
      {"endlessly", "endless"},  // one rule only: ly, then no less
      {"NEWS", "NEWS"},          // case counts: no upper-case suffix is cut
      {"Reports", "Report"},    {"its", "it"},
      // A word that is a suffix becomes empty.
      {"ness", ""}, {"less", ""}, {"ies", "y"}, {"ly", ""}, {"ing", ""}, {"s", ""},
      {"", ""},
      // A suffix only counts at the very end.
      {"sly", "s"}, {"singer", "singer"}, {"lessen", "lessen"},
      // A suffix must start a character: after a lead byte, "s" is its
      // second byte, and "ly" starts inside a character.
      {"\xB5s", "\xB5s"}, {"a\xB5ly", "a\xB5ly"}, {"\xB5\xC4ly", "\xB5\xC4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Show(c.word));
    Text scratch;
    EXPECT_EQ(StripSuffix(c.word, scratch), c.stem) << "engine";
    EXPECT_EQ(OracleStripSuffix(c.word), c.stem) << "oracle";
  }
}

struct Side {
  const char* name;
  void (*extract)(Session&);
};
constexpr Side kSides[] = {{"engine", ExtractEnglishKeywords}, {"oracle", OracleExtractEnglishKeywords}};

TEST(EnglishKeywordsTest, Counting) {
  const Text kLine = Gbk("关键词： ");
  struct Case {
    std::string why;
    Text work_text;
    std::vector<KeywordRow> rows;
    Text keyword_label;
  };
  const Case kCases[] = {
      {"report, reports and reporting count together", "report reports reporting x", {{"report", "3"}},
       kLine + "report   "},
      {"the third occurrence as the last word counts nothing", "report reports reporting", {},
       kLine + "   "},
      {"Report and report are counted apart",
       "Report report Report report Report report x", {{"Report", "3"}, {"report", "3"}},
       kLine + "Report report  "},
      {"a stem of two bytes is never a keyword", "its its its its its x", {}, kLine + "   "},
      {"bare suffixes become empty words, which never count", "less ness ly ing s less ness ly ing s "
       "less ness ly ing s x", {}, kLine + "   "},
      {"two spaces give an empty word, which never counts", "abc  abc  abc  x", {{"abc", "3"}},
       kLine + "abc   "},
      {"spaces only: empty words and nothing else", "     ", {}, kLine + "   "},
      {"sorted by weight; equal weights keep the order of first occurrence",
       "abc def ghi def ghi def ghi abc abc def x", {{"def", "4"}, {"abc", "3"}, {"ghi", "3"}},
       kLine + "def abc ghi "},
      {"only the first three keywords are shown",
       "aaa bbb ccc ddd aaa bbb ccc ddd aaa bbb ccc ddd ddd x",
       {{"ddd", "4"}, {"aaa", "3"}, {"bbb", "3"}, {"ccc", "3"}}, kLine + "ddd aaa bbb "},
      {"an empty text shows no keyword place at all", "", {}, kLine},
  };
  for (const Case& c : kCases) {
    for (const auto& [name, extract] : kSides) {
      SCOPED_TRACE(std::string(name) + ": " + c.why);
      Harness h;
      AppendRow(h.s.KeywordTable, "stale");  // a row of an earlier run
      h.s.WorkText = c.work_text;
      extract(h.s);
      EXPECT_EQ(testing::KeywordRows(h.s.KeywordTable), c.rows);
      EXPECT_EQ(h.fields.KeywordLabel, c.keyword_label) << testing::Show(h.fields.KeywordLabel);
      EXPECT_EQ(h.s.WorkText, c.work_text) << "WorkText must stay as it was";
      EXPECT_EQ(h.fields.status_writes, std::vector<Text>{"0%"});
    }
  }
}

}  // namespace
}  // namespace qilvo::engine
